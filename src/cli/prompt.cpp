/*
 * Terminal questions: show writes the question to stderr after flushing stdout, readLine reads one
 * line from stdin, and yesNo and choose build on these two.
 */
#include "prompt.h"

#include "core/filename.h"

#include <cstdio>
#include <cstring>

namespace Prompt {

namespace {

bool readLine(QString &answer)
{
    char line[256];
    if (!std::fgets(line, sizeof line, stdin))
        return false;
    // Trimmed and lowercased, so ' Yes ' reads as 'yes' and 'S' matches the key 's'.
    answer = QString::fromLocal8Bit(line).trimmed().toLower();
    return true;
}

void show(const QString &text)
{
    // Flushed first so that output already written to stdout appears before the question.
    std::fflush(stdout);
    const QByteArray bytes = FileName::encode(text);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

bool yesNo(const QString &text)
{
    show(text + QStringLiteral(" [y/N] "));
    QString answer;
    return readLine(answer) && answer.startsWith(u'y');
}

QChar choose(const QString &text, const QList<Choice> &choices, QChar fallback)
{
    QString menu;
    for (const Choice &c : choices) {
        if (!menu.isEmpty())
            menu += QStringLiteral(", ");
        menu += u'[' + QString(c.key) + u']' + u' ' + c.label;
    }
    // Asks again until a listed key answers, or the fallback when one is set; only the first
    // character counts.
    for (;;) {
        show(text + u'\n' + menu +
             (fallback.isNull() ? QString() : QStringLiteral(" (Enter: %1)").arg(fallback)) +
             QStringLiteral(": "));
        QString answer;
        if (!readLine(answer))
            return u'c';
        if (answer.isEmpty() && !fallback.isNull())
            return fallback;
        for (const Choice &c : choices) {
            if (!answer.isEmpty() && answer.at(0) == c.key)
                return c.key;
        }
    }
}

} // namespace Prompt
