/*
 * Keeps a dialog's window placement and font in its ini section as colon- or comma-separated
 * number lists. Each struct's format writes its fields in a fixed order, and parse reads them back
 * in that same order through scanNumbers. The Load and Save functions only map them to the keys
 * "WindowPos", "Font" and "FontFace".
 */
#include "dialogsettings.h"

#include <QList>

namespace {

/// Reads up to `count` integers separated by `separator` the way "%i" scans them (decimal,
/// "0x" hexadecimal, leading "0" octal); stops at the first token that is not a number.
QList<long> scanNumbers(QStringView value, QChar separator, int count)
{
    QList<long> numbers;
    // Extra tokens past count are ignored, and an empty value yields no numbers. Base 0 gives the
    // "%i" rules, so "0x1F" is 31 and "017" is 15.
    for (QStringView token : value.split(separator)) {
        if (numbers.size() == count)
            break;
        bool ok = false;
        const long n = token.trimmed().toLong(&ok, 0);
        if (!ok)
            break;
        numbers.append(n);
    }
    return numbers;
}

const QString kWindowPos = QStringLiteral("WindowPos");
const QString kFont = QStringLiteral("Font");
const QString kFontFace = QStringLiteral("FontFace");

} // namespace

QString WindowPlacement::format() const
{
    return QStringLiteral("%1:%2:%3:%4:%5:%6:%7:%8:%9:%10")
        .arg(flags)
        .arg(showCmd)
        .arg(minX)
        .arg(minY)
        .arg(maxX)
        .arg(maxY)
        .arg(left)
        .arg(top)
        .arg(right)
        .arg(bottom);
}

std::optional<WindowPlacement> WindowPlacement::parse(QStringView value)
{
    const QList<long> n = scanNumbers(value, u':', 10);
    // Fewer than ten numbers, as from a missing key's empty value, gives nullopt.
    if (n.size() < 10)
        return std::nullopt;
    WindowPlacement p;
    p.flags = int(n[0]);
    p.showCmd = int(n[1]);
    p.minX = int(n[2]);
    p.minY = int(n[3]);
    p.maxX = int(n[4]);
    p.maxY = int(n[5]);
    p.left = int(n[6]);
    p.top = int(n[7]);
    p.right = int(n[8]);
    p.bottom = int(n[9]);
    return p;
}

QString DialogFont::format() const
{
    QStringList parts;
    // The five long fields come first and the eight int fields after, the same 13 positions parse
    // reads back.
    for (long v : {height, width, escapement, orientation, weight})
        parts.append(QString::number(v));
    for (int v : {italic, underline, strikeOut, charSet, outPrecision, clipPrecision, quality,
                  pitchAndFamily})
        parts.append(QString::number(v));
    return parts.join(u',');
}

std::optional<DialogFont> DialogFont::parse(QStringView value, const QString &faceName)
{
    const QList<long> n = scanNumbers(value, u',', 13);
    // Both keys must be usable: 13 numbers and a non-empty face, else nullopt.
    if (n.size() < 13 || faceName.isEmpty())
        return std::nullopt;
    DialogFont f;
    f.height = n[0];
    f.width = n[1];
    f.escapement = n[2];
    f.orientation = n[3];
    f.weight = n[4];
    f.italic = int(n[5]);
    f.underline = int(n[6]);
    f.strikeOut = int(n[7]);
    f.charSet = int(n[8]);
    f.outPrecision = int(n[9]);
    f.clipPrecision = int(n[10]);
    f.quality = int(n[11]);
    f.pitchAndFamily = int(n[12]);
    f.faceName = faceName;
    return f;
}

std::optional<WindowPlacement> LoadWindowPlacement(const CIniFile &ini, const QString &section)
{
    return WindowPlacement::parse(ini.GetString(section, kWindowPos));
}

Result<void> SaveWindowPlacement(CIniFile &ini, const QString &section,
                                 const WindowPlacement &placement)
{
    return ini.WriteString(section, kWindowPos, placement.format());
}

std::optional<DialogFont> LoadDialogFont(const CIniFile &ini, const QString &section)
{
    return DialogFont::parse(ini.GetString(section, kFont), ini.GetString(section, kFontFace));
}

Result<void> SaveDialogFont(CIniFile &ini, const QString &section, const DialogFont &font)
{
    // Font is written first; when that write fails, FontFace is left as it was and the error is
    // returned.
    if (auto ok = ini.WriteString(section, kFont, font.format()); !ok)
        return ok;
    return ini.WriteString(section, kFontFace, font.faceName);
}
