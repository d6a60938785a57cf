/*
 * Turns a list's column layout into the text kept under one ini key and back again. format writes
 * each column's width and display position, then the optional extra number. parse reads that text
 * back and accepts it only when the count and order still fit the list. So LoadListColumns returns
 * nullopt, not a layout meant for a different set of columns.
 */
#include "listcolumnlayout.h"

QString ListColumnLayout::key(int controlId)
{
    return QStringLiteral("ListCtrl-%1-%2").arg(controlId).arg(0);
}

QString ListColumnLayout::format() const
{
    QString value;
    for (qsizetype i = 0; i < widths.size(); ++i)
        value += QStringLiteral("%1,%2,").arg(widths[i]).arg(i < order.size() ? order[i] : int(i));
    if (extra)
        value += QString::number(*extra);
    return value;
}

std::optional<ListColumnLayout> ListColumnLayout::parse(QStringView value, int columnCount)
{
    QList<int> numbers;
    for (QStringView token : value.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = token.trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        numbers.append(n);
    }
    // This check follows the tokenising, so a malformed number is rejected before the count is
    // looked at.
    if (columnCount <= 0)
        return std::nullopt;
    ListColumnLayout layout;
    // Exactly one number beyond two per column is taken as the extra; with 3 columns, 7 numbers
    // leave the last as extra and 6 to check.
    if (numbers.size() == 2 * columnCount + 1)
        layout.extra = numbers.takeLast();
    if (numbers.size() != 2 * columnCount)
        return std::nullopt;
    QList<bool> seen(columnCount, false);
    for (int i = 0; i < columnCount; ++i) {
        const int width = numbers[2 * i];
        const int position = numbers[2 * i + 1];
        // A bad order array would hide columns; a negative width is no width.
        if (width < 0 || position < 0 || position >= columnCount || seen[position])
            return std::nullopt;
        seen[position] = true;
        layout.widths.append(width);
        layout.order.append(position);
    }
    return layout;
}

Result<void> SaveListColumns(CIniFile &ini, const QString &section, int controlId,
                             const ListColumnLayout &layout)
{
    return ini.WriteString(section, ListColumnLayout::key(controlId), layout.format());
}

std::optional<ListColumnLayout> LoadListColumns(const CIniFile &ini, const QString &section,
                                                int controlId, int columnCount)
{
    return ListColumnLayout::parse(ini.GetString(section, ListColumnLayout::key(controlId)),
                                   columnCount);
}
