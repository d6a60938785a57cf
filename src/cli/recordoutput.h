#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

/// Output formats of the listing commands.
enum class RecordFormat { Table, Tsv, Json };

/// One row: named fields in column order. A field holds a QString, an int, a bool, a
/// QStringList (a JSON array) or a QVariantMap of texts (a JSON object).
using Record = QList<QPair<QString, QVariant>>;

/// Reads "--format KIND" (table, tsv, json); false with a message for anything else.
bool parseRecordFormat(const QString &text, RecordFormat &format, QString &error);

/// Prints the records: a table with a heading line, tsv lines without one, or a JSON array
/// of objects (asObject: the first record alone as an object).
void printRecords(const QList<Record> &records, RecordFormat format, bool asObject = false);
