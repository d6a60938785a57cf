#pragma once

#include <QChar>
#include <QList>
#include <QString>

/// Questions on the terminal: the text goes to stderr, the answer is one line of stdin.
namespace Prompt {

struct Choice
{
    QChar key;
    QString label;
};

/// Asks text with "[y/N]"; true only for an answer starting with y. End of input is no.
bool yesNo(const QString &text);
/// Asks text and lists the choices; returns the key of the answer (an empty answer takes
/// fallback when it is set). End of input returns 'c' (cancel).
QChar choose(const QString &text, const QList<Choice> &choices, QChar fallback);

} // namespace Prompt
