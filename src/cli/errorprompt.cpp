/*
 * Asks what to do about an item that failed: the string-table text is filled with the folder,
 * source and destination names, the reason follows in brackets on its own line, and the key
 * Prompt::choose returns becomes an ErrorChoice.
 */
#include "errorprompt.h"
#include "prompt.h"

#include "core/stringtable.h"
#include "core/textformat.h"

ErrorChoice ErrorPrompt::askError(const ItemQuestion &q)
{
    const QString text =
        TextFormat::format(StringTable::text(108), {q.folder, q.sourceName, q.destinationName}) +
        QStringLiteral("\n(") + q.reason + u')';
    const QChar key = Prompt::choose(text,
                                     {{u'r', QStringLiteral("retry")},
                                      {u's', QStringLiteral("skip")},
                                      {u'a', QStringLiteral("skip all")},
                                      {u'c', QStringLiteral("cancel")}},
                                     QChar());
    switch (key.unicode()) {
    case u'r':
        return ErrorChoice::Retry;
    case u's':
        return ErrorChoice::Skip;
    case u'a':
        return ErrorChoice::SkipAll;
    // 'c' lands here, and choose also returns it at end of input.
    default:
        return ErrorChoice::Cancel;
    }
}
