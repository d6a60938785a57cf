/*
 * Stores drop-down histories as whole ini sections of "MRU=" lines and reads them back in file
 * order.
 */
#include "combohistory.h"

QStringList LoadComboHistory(const CIniFile &ini, const QString &section)
{
    QStringList lines;
    ini.ReadSection(section, lines);
    QStringList entries;
    for (const QString &line : std::as_const(lines)) {
        const qsizetype eq = line.indexOf(u'=');
        entries.append(line.mid(eq + 1)); // a line without "=" is taken whole
    }
    return entries;
}

Result<void> SaveComboHistory(CIniFile &ini, const QString &section, const QStringList &entries,
                              int maximum)
{
    QStringList lines;
    for (const QString &entry : entries) {
        // The limit counts stored lines, so entries skipped below do not use up a place; zero
        // stores an empty section.
        if (maximum >= 0 && lines.size() >= maximum)
            break;
        if (entry.contains(u'\n') || entry.contains(u'\r') || entry.contains(QChar(0)))
            continue;
        lines.append(QStringLiteral("MRU=") + entry);
    }
    return ini.WriteSection(section, lines);
}
