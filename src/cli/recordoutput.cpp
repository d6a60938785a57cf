/*
 * Prints lists of records in one of three formats. Table and tsv cells go through plainText, and
 * JSON values through jsonValue. The table needs every cell first, because each column is as wide
 * as its widest cell in terminal columns. Tsv and JSON are written record by record straight to
 * stdout.
 */
#include "recordoutput.h"

#include "displaywidth.h"
#include "outputtext.h"

#include "core/filename.h"

#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace {

// Flat text for a table or tsv cell: lists and maps are joined with commas, maps as key=value in
// QVariantMap's key order, so {b: 2, a: 1} gives 'a=1,b=2'.
QString plainText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QStringList:
        return value.toStringList().join(u',');
    case QMetaType::QVariantMap: {
        QStringList parts;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            parts.append(it.key() + u'=' + it.value().toString());
        return parts.join(u',');
    }
    default:
        return value.toString();
    }
}

QByteArray jsonValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? "true" : "false";
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return QByteArray::number(value.toLongLong());
    case QMetaType::QStringList: {
        QByteArray out = "[";
        const QStringList list = value.toStringList();
        for (qsizetype i = 0; i < list.size(); ++i)
            out += (i ? ", " : "") + jsonString(list[i]);
        return out + "]";
    }
    case QMetaType::QVariantMap: {
        QByteArray out = "{";
        const QVariantMap map = value.toMap();
        bool first = true;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // Nested values go through jsonValue again, so a map inside a map stays an object.
            out += (first ? "" : ", ") + jsonString(it.key()) + ": " + jsonValue(it.value());
            first = false;
        }
        return out + "}";
    }
    // Every other type, doubles included, is written as a JSON string of its text.
    default:
        return jsonString(value.toString());
    }
}

QByteArray jsonObject(const Record &record)
{
    QByteArray out = "{";
    for (qsizetype i = 0; i < record.size(); ++i)
        out += (i ? ", " : "") + jsonString(record[i].first) + ": " + jsonValue(record[i].second);
    return out + "}";
}

void write(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
}

} // namespace

bool parseRecordFormat(const QString &text, RecordFormat &format, QString &error)
{
    if (text == u"table")
        format = RecordFormat::Table;
    else if (text == u"tsv")
        format = RecordFormat::Tsv;
    else if (text == u"json")
        format = RecordFormat::Json;
    else {
        error = QStringLiteral("--format must be one of: table, tsv, json");
        return false;
    }
    return true;
}

void printRecords(const QList<Record> &records, RecordFormat format, bool asObject)
{
    if (format == RecordFormat::Json) {
        if (asObject) {
            // An empty list still prints an object, '{}'.
            write((records.isEmpty() ? QByteArray("{}") : jsonObject(records.first())) + "\n");
            return;
        }
        write("[");
        // Records after the first start on a new line indented by one space; an empty list prints
        // '[]'.
        for (qsizetype i = 0; i < records.size(); ++i)
            write((i ? ",\n " : "") + jsonObject(records[i]));
        write("]\n");
        return;
    }
    if (format == RecordFormat::Tsv) {
        for (const Record &record : records) {
            QByteArray line;
            for (qsizetype i = 0; i < record.size(); ++i)
                line += (i ? "\t" : "") + tsvField(plainText(record[i].second));
            write(line + "\n");
        }
        return;
    }
    // An empty table prints nothing, not even the heading.
    if (records.isEmpty())
        return;
    const Record &first = records.first();
    QList<int> widths;
    // The first record's field names set the columns and start their widths.
    for (const auto &field : first)
        widths.append(displayWidth(field.first));
    QList<QStringList> cells;
    for (const Record &record : records) {
        QStringList row;
        for (qsizetype i = 0; i < record.size(); ++i) {
            row.append(tableText(plainText(record[i].second)));
            // Fields past the first record's columns widen no column.
            if (i < widths.size())
                widths[i] = std::max(widths[i], displayWidth(row.last()));
        }
        cells.append(row);
    }
    auto printRow = [&](const QStringList &row) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i) {
            line += row[i];
            // Pads each cell to its column's width plus a two-space gap, so with width 5 and the
            // cell 'ab', 5 - 2 + 2 = 5 spaces follow. The last cell is not padded, so lines carry
            // no trailing blanks.
            if (i + 1 < row.size())
                line += QString(widths[i] - displayWidth(row[i]) + 2, u' ');
        }
        write(FileName::encode(line) + "\n");
    };
    QStringList heading;
    for (const auto &field : first)
        heading.append(field.first);
    printRow(heading);
    for (const QStringList &row : std::as_const(cells))
        printRow(row);
}
