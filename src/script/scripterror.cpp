/*
 * Formats an error as its source, then its line and column when positive, then its text.
 */
#include "scripterror.h"

QString ScriptError::toString() const
{
    QString s = source.isEmpty() ? QString::fromUtf16(kExpressionSource) : source;
    if (line > 0) {
        s += u':' + QString::number(line);
        if (column > 0)
            s += u':' + QString::number(column);
    }
    return s + QStringLiteral(": ") + text;
}
