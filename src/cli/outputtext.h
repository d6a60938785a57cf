#pragma once

#include <QByteArray>
#include <QString>

// How names and values are written in the machine-readable outputs, shared by the commands.

/// A field for tsv: the bytes as stored, with tab, line breaks and backslash escaped so that
/// every row stays one line.
QByteArray tsvField(const QString &text);
/// A JSON string; escaped bytes of names that are not UTF-8 appear as their \udcXX escapes.
QByteArray jsonString(const QString &text);
/// A text for the table: tabs and line breaks shown as escapes.
QString tableText(const QString &text);
