#pragma once

#include <QByteArray>

class CRenameBase;

/// One row of the page's current list as `vexmoor-cli preview --format tsv` writes it: name,
/// new name and folder, tab-separated, with its line end. The window copies rows this way.
QByteArray previewTsvLine(CRenameBase &page, int row);
