#pragma once

#include "engine/markedtext.h"

#include <QString>

// Marked text in test tables: literal characters stand between « and », typed ones outside.

/// Writes text in the notation.
inline QString shown(const MarkedText &text)
{
    QString out;
    bool literal = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.isLiteral(i) != literal) {
            literal = !literal;
            out += literal ? u'«' : u'»';
        }
        out += text.at(i);
    }
    if (literal)
        out += u'»';
    return out;
}

/// Reads the notation.
inline MarkedText marked(const QString &notation)
{
    MarkedText text;
    bool literal = false;
    for (const QChar c : notation) {
        if (c == u'«' || c == u'»')
            literal = c == u'«';
        else
            text.append(c, literal);
    }
    return text;
}
