// Search texts, replace texts and names are typed or found by users: every engine must take
// any of them without crashing, hanging or losing the bytes of a name.
#include "core/filename.h"
#include "search/chartranslation.h"
#include "search/regexp.h"
#include "search/replaceexpression.h"
#include "search/wildcard.h"

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>

// Input: lines "search", "replace", then names; the bytes are decoded like file names.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> lines = input.split('\n');
    const QString search = FileName::decode(lines.value(0));
    const QString replace = FileName::decode(lines.value(1));
    QList<QByteArray> names = lines.mid(2);
    if (names.isEmpty())
        names.append(QByteArrayLiteral("report.txt"));

    const QString prepared = PrepareReplace(replace);
    ApplyCaseEscapes(replace);
    const Wildcard wildcard(search);
    CRegExp regExp;
    regExp.SetPattern(search, true);
    regExp.SetFormat(prepared);
    CharTranslation translation;
    translation.setSearch(search);
    translation.setReplace(replace);
    for (const QByteArray &bytes : std::as_const(names)) {
        const QString name = FileName::decode(bytes);
        QStringList captures;
        wildcard.match(name, &captures);
        wildcard.replace(prepared, name);
        regExp.SearchAny(name, CRegExp::MatchNotNull);
        regExp.MatchWhole(name, CRegExp::MatchNotNull);
        // A name that the expression cannot change keeps every byte.
        const QString replaced = regExp.Replace(name, CRegExp::MatchNotNull);
        if (!regExp.isValid() && FileName::encode(replaced) != bytes)
            __builtin_trap();
        translation.translateName(name);
    }
    return 0;
}
