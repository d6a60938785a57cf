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

namespace {

bool keepsName(const MarkedText &text, const QByteArray &bytes)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text.isLiteral(i))
            return false;
    }
    return FileName::encode(text.text()) == bytes;
}

} // namespace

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
    // Each match replaced by itself: the name comes back byte for byte, all of it literal.
    CRegExp identity = regExp;
    identity.SetFormat(QStringLiteral("\\0"));
    for (const QByteArray &bytes : std::as_const(names)) {
        const QString name = FileName::decode(bytes);
        QStringList captures;
        wildcard.match(name, &captures);
        wildcard.replace(prepared, name);
        const MarkedText whole = wildcard.replaceMarked(QStringLiteral("\\0"), name);
        if (!whole.isEmpty() && !keepsName(whole, bytes))
            __builtin_trap();
        regExp.SearchAny(name, CRegExp::MatchNotNull);
        regExp.MatchWhole(name, CRegExp::MatchNotNull);
        // A name that the expression cannot change keeps every byte.
        const QString replaced = regExp.Replace(name, CRegExp::MatchNotNull);
        if (!regExp.isValid() && FileName::encode(replaced) != bytes)
            __builtin_trap();
        translation.translateName(name);
        if (!keepsName(identity.ReplaceMarked(name, CRegExp::MatchNotNull), bytes))
            __builtin_trap();
    }
    return 0;
}
