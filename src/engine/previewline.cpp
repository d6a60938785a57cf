/*
 * Builds one row's tab-separated preview line: current name, new name, folder, each through
 * tsvField, ending in a newline.
 */
#include "previewline.h"

#include "renamebase.h"

#include "core/textformat.h"

QByteArray previewTsvLine(CRenameBase &page, int row)
{
    const CRenameItem *item = page.item(row);
    QByteArray line = TextFormat::tsvField(item->m_strName);
    line += '\t';
    line += TextFormat::tsvField(page.newName(row));
    line += '\t';
    line += TextFormat::tsvField(item->folderDisplay());
    line += '\n';
    return line;
}
