#pragma once

#include <QByteArray>
#include <QString>

// Field encodings shared by the commands' tsv and json output.

/// A name for tsv: the bytes as stored, with tab, line breaks and backslash escaped so that
/// every row stays one line.
QByteArray tsvField(const QString &text);
/// A JSON string; escaped bytes of names that are not UTF-8 appear as their \udcXX escapes.
QByteArray jsonString(const QString &text);
