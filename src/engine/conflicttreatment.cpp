/*
 * Builds numbered names for name conflicts and keeps one run's conflict state. beginRun resets the
 * state and picks the numbering; preset and choose remember a treatment and may switch asking off.
 * numberedTarget counts from the start number, or from the number remembered for that collided
 * target, by the effective step. It builds each candidate with numberText and numberedName and
 * tests it through the caller's callbacks. After a free name is found, the next number is stored
 * for that target, so later items colliding with it resume there.
 */
#include "conflicttreatment.h"

#include <climits>

namespace {

// Pads n with zeros to the given width, never truncating: padded(-5, 3) gives "-05", and
// padded(1234, 2) gives "1234".
QString padded(int n, int digits)
{
    // The value is widened before qAbs because the absolute value of INT_MIN does not fit in an
    // int.
    const QString magnitude = QString::number(qAbs(qint64(n)));
    const QString sign = n < 0 ? QStringLiteral("-") : QString();
    // As printf's "%0kd": the width includes the sign.
    const qsizetype zeros = digits - sign.size() - magnitude.size();
    return sign + QString(qMax<qsizetype>(0, zeros), u'0') + magnitude;
}

} // namespace

int NumberingSettings::passCount() const
{
    int runs = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format.at(i) == u'?' && (i == 0 || format.at(i - 1) != u'?'))
            ++runs;
    }
    return runs == 0 ? 1 : runs + 1;
}

void ConflictTreatment::beginRun(const NumberingSettings &page, bool autoNumberingMode,
                                 const NumberingSettings &programWide)
{
    m_nextNumber.clear();
    if (autoNumberingMode) {
        m_remembered = ConflictChoice::AutoNumbering;
        m_askAgainOff = true;
        m_numbering = programWide;
    } else {
        m_remembered.reset();
        m_askAgainOff = false;
        m_numbering = page;
    }
}

void ConflictTreatment::preset(ConflictChoice choice)
{
    m_remembered = choice;
    m_askAgainOff = true;
}

void ConflictTreatment::choose(ConflictChoice choice, const NumberingSettings &numbering)
{
    m_remembered = choice;
    switch (choice) {
    case ConflictChoice::SkipAll:
    case ConflictChoice::OverwriteAll:
        m_askAgainOff = true;
        break;
    case ConflictChoice::AutoNumbering:
        m_askAgainOff = true;
        m_numbering = numbering;
        break;
    default:
        break;
    }
}

QString ConflictTreatment::numberText(const QString &format, int n)
{
    if (!format.contains(u'?')) {
        const qsizetype dot = format.lastIndexOf(u'.');
        const QString number = QString::number(n);
        // Examples: format "_" with n=3 gives "_3", and "x.y" gives "x3.y".
        return dot < 0 ? format + number : format.left(dot) + number + format.mid(dot);
    }
    QString text;
    for (qsizetype i = 0; i < format.size();) {
        if (format.at(i) != u'?') {
            text.append(format.at(i++));
            continue;
        }
        qsizetype k = 0;
        while (i + k < format.size() && format.at(i + k) == u'?')
            ++k;
        text.append(padded(n, int(k)));
        i += k;
    }
    return text;
}

QString ConflictTreatment::numberedName(const QString &newName, const QString &numberText,
                                        bool atEnd)
{
    // With no '/', slash is -1, so folder is empty and rest is the whole name.
    const qsizetype slash = newName.lastIndexOf(u'/');
    const QString folder = newName.left(slash + 1);
    const QString rest = newName.mid(slash + 1);
    const qsizetype dot = rest.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : rest.mid(dot);
    const QString title = dot < 0 ? rest : rest.left(dot);
    // Example: "sub/a.txt" with "(2)" gives "sub/a(2).txt" at the end and "sub/(2)a.txt" at the
    // start; for ".bashrc" the title is empty.
    return atEnd ? folder + title + numberText + extension
                 : folder + numberText + title + extension;
}

QString ConflictTreatment::numberedTarget(const QString &collidedTarget, const QString &newName,
                                          const std::function<QString(const QString &)> &targetFor,
                                          const std::function<bool(const QString &)> &exists,
                                          QString *chosenName)
{
    qint64 n = m_numbering.start;
    if (const auto it = m_nextNumber.constFind(collidedTarget); it != m_nextNumber.constEnd()) {
        n = it.value();
        // The entry is taken out and written back only on success, so after a failed search the
        // next call starts again from start.
        m_nextNumber.erase(it);
    }
    const int step = m_numbering.effectiveStep();
    // n is 64-bit, so n += step cannot overflow before the range check below stops the loop.
    for (int tries = 0; tries < 1000000; ++tries, n += step) {
        if (n > INT_MAX || n < INT_MIN)
            break;
        const QString name =
            numberedName(newName, numberText(m_numbering.format, int(n)), m_numbering.atEnd);
        const QString target = targetFor(name);
        // A name that maps to no target is passed over like a taken one.
        if (target.isEmpty() || exists(target))
            continue;
        m_nextNumber.insert(collidedTarget,
                            int(qBound(qint64(INT_MIN), n + step, qint64(INT_MAX))));
        if (chosenName)
            *chosenName = name;
        return target;
    }
    return QString();
}
