// The ini reader on any bytes: parse, look up, change, write and read back, and translate
// texts through a language file made of the same bytes.
#include "core/inidocument.h"
#include "core/language.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    IniDocument doc = IniDocument::fromBytes(bytes);

    const QStringList names = doc.sectionNames();
    QStringList keys;
    for (const QString &name : names.mid(0, 8)) {
        const auto entries = doc.section(name);
        if (!entries)
            std::abort(); // a listed section must be found
        for (const QString &entry : entries->mid(0, 8)) {
            const QString key = entry.section(u'=', 0, 0);
            keys.append(key);
            doc.value(name, key);
        }
    }

    // A value set under valid names always reads back, also after a round trip to bytes.
    const QString section = names.isEmpty() ? QStringLiteral("S") : names.first();
    if (!section.contains(u'\n') && !section.contains(u'\r') && !section.contains(QChar(0))) {
        doc.setValue(section, QStringLiteral("FuzzKey"), QStringLiteral("v\u00e9"));
        if (doc.value(section, QStringLiteral("fuzzkey")) != QStringLiteral("v\u00e9"))
            std::abort();
        const IniDocument again = IniDocument::fromBytes(doc.toBytes());
        if (doc.encoding() != IniDocument::Encoding::Legacy &&
            again.value(section, QStringLiteral("FUZZKEY")) != QStringLiteral("v\u00e9"))
            std::abort();
        doc.replaceSection(section, {QStringLiteral("MRU=a"), QStringLiteral("MRU=b")});
        doc.removeKey(section, QStringLiteral("MRU"));
        doc.removeSection(section);
    }

    // The same bytes as a language file: the lookup with its references must end.
    static const QString path =
        QDir::tempPath() + QStringLiteral("/vexmoor-fuzz-ini-%1.ini").arg(::getpid());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
        file.close();
        CIniFile::clearCache();
        const Language language(path);
        language.GetMUIStr(QStringLiteral("Resource"), QStringLiteral("%%Name%% x:"));
        for (const QString &key : keys.mid(0, 4)) {
            language.GetMUIStr(QStringLiteral("Resource"), key);
            language.GetMUIStr(QStringLiteral("Resource"), u'<' + key + QStringLiteral(">:"));
        }
        language.FormatMUIStr(QStringLiteral("Resource"), QStringLiteral("%5d %s"), 7);
    }
    return 0;
}
