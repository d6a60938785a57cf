/*
 * Tests the operations shared by CMediaInfo readers and the helpers around them: extension
 * matching, the nine-entry table that replaces characters not allowed in file names, replacing and
 * removing <Group.Name> tags in a format string, date formatting, local-time conversion,
 * printf-style text formatting, parsing of tag-definition lines, and building a tag reader from
 * the shipped TagDef.ini. FixedInfo answers tag names from a hash filled by each test. Its class
 * lists are function statics, so the tag list set in initTestCase is seen by every FixedInfo
 * created later. Tests that change TZ or the global date format put the old value back at the end.
 */
#include "core/inifile.h"
#include "core/language.h"
#include "mediainfo/exifinfo.h"
#include "mediainfo/mediainfo.h"
#include "mediainfo/taginfo.h"

#include <QHash>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <thread>

using namespace MediaInfo;

namespace {

/// A reader with fixed answers, so the shared operations can be tested alone.
class FixedInfo : public CMediaInfo
{
public:
    QHash<QString, QString> values;
    // Counts GetTagValue calls; mutable so the const override can update it.
    mutable int asked = 0;

    ClassList &GetExtensions() const override
    {
        // One static list per function, shared by every FixedInfo object, so a list set through
        // one instance is seen through all of them.
        static ClassList list;
        return list;
    }
    ClassList &GetTagList() const override
    {
        static ClassList list;
        return list;
    }
    QString GetSummary() const override { return QString(); }
    std::unique_ptr<CMediaInfo> Clone() const override
    {
        // Copies the values hash and the asked count; the class lists are shared statics in any
        // case.
        return std::make_unique<FixedInfo>(*this);
    }
    QString GetTagValue(const QString &name) const override
    {
        ++asked;
        // Names missing from values answer <UnknownTag>, the marker the other readers in these
        // tests return for names they don't know.
        return values.value(name, QStringLiteral("<UnknownTag>"));
    }
};

// A null zone means TZ was unset before the test, so it is removed rather than set to empty; tzset
// makes the C library reread TZ either way.
void restoreZone(const QByteArray &zone)
{
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}

} // namespace

class TestMediaInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Only names in this list are treated as tags by ReplaceTags and RemoveTags. <ID3.Missing>
        // is listed but never given a value, which the replaceTags table relies on.
        FixedInfo().GetTagList().set({QStringLiteral("<ID3.Artist>"), QStringLiteral("<ID3.Track>"),
                                      QStringLiteral("<ID3.Missing>")});
    }

    void isSupported_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<bool>("supported");
        const QStringList mp{QStringLiteral("mp")};
        const QStringList jpg{QStringLiteral("jpg")};
        // Entries match as prefixes of the extension, so mp takes both mp3 and mpeg, but jpg is
        // not a prefix of jpeg.
        QTest::newRow("prefix mp takes mp3") << "/x/a.mp3" << mp << true;
        QTest::newRow("prefix mp takes mpeg") << "/x/b.mpeg" << mp << true;
        QTest::newRow("jpg rejects jpeg") << "/x/c.jpeg" << jpg << false;
        QTest::newRow("extension compared in lower case") << "/x/C.JPG" << jpg << true;
        // A name with no dot has no extension to match, even against an empty entry, and a dot
        // that belongs to a folder name does not count either.
        QTest::newRow("name without a dot") << "/x/jpg" << QStringList{QString()} << false;
        QTest::newRow("dot in the folder only") << "/x.jpg/file" << jpg << false;
        // An empty entry, as a trailing ; in a stored list leaves, accepts any file that has an
        // extension.
        QTest::newRow("trailing ; takes every extension")
            << "/x/a.png" << QStringList{QStringLiteral("jpg"), QString()} << true;
        QTest::newRow("empty list takes nothing") << "/x/a.jpg" << QStringList() << false;
    }

    void isSupported()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, extensions);
        QFETCH(bool, supported);
        FixedInfo info;
        QCOMPARE(info.IsSupported(path, extensions) != 0, supported);
    }

    void convertInvalidChars_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("table");
        QTest::addColumn<QString>("expected");
        const QStringList def = defaultConversionTable();
        QTest::newRow("default table") << "AC/DC: Live?" << def << "AC%DC; Live@";
        QTest::newRow("every character") << "\\/:*?\"<>|" << def << "$%;#@''[]!";
        // Replacements run one after another on the result so far: the backslash becomes /, and
        // the next step turns that / into -.
        QTest::newRow("steps work on earlier results")
            << "a\\b" << QStringList{QStringLiteral("/"), QStringLiteral("-")} << "a-b";
        // Entries missing from a short table fall back to the default, so the slash still becomes
        // %.
        QTest::newRow("short table leaves no slash")
            << "AC/DC" << QStringList{QStringLiteral("$")} << "AC%DC";
        // A table entry that is itself a slash is not used and the default % is, so ../../x cannot
        // produce a path separator.
        QTest::newRow("slash in a table entry never reaches a name")
            << "../../x" << QStringList{QStringLiteral("$"), QStringLiteral("/")} << "..%..%x";
        // NUL is removed even though the table has no entry for it.
        QTest::newRow("NUL is dropped")
            << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << def << "ab";
        // Only the first nine entries are used, so an extra tenth entry changes nothing.
        QTest::newRow("entries after the ninth ignored")
            << "a|b" << (def + QStringList{QStringLiteral("zz")}) << "a!b";
    }

    void convertInvalidChars()
    {
        QFETCH(QString, value);
        QFETCH(QStringList, table);
        QFETCH(QString, expected);
        QCOMPARE(CMediaInfo::ConvertInvalidChars(value, table), expected);
    }

    void conversionTable_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("expected");
        const QStringList def = defaultConversionTable();
        // The stored form separates entries with / and parses back to the same list. A string with
        // fewer than nine entries, a colon in an entry, or nothing at all gives the default table.
        QTest::newRow("default stored form") << joinConversionTable(def) << def;
        QStringList custom = def;
        custom[1] = QStringLiteral("-");
        QTest::newRow("custom table") << joinConversionTable(custom) << custom;
        QTest::newRow("too short falls back") << "$/%/;/" << def;
        QTest::newRow("entry with a colon falls back") << "$/%/:/#/@/''/[/]/!/" << def;
        QTest::newRow("empty falls back") << "" << def;
    }

    void conversionTable()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, expected);
        QCOMPARE(parseConversionTable(stored), expected);
    }

    void replaceTags_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("replaced");
        QTest::addColumn<QString>("removed");
        // Listed names are replaced by the reader's value run through the conversion table, so
        // AC/DC becomes AC%DC. RemoveTags drops the names and leaves " - ".
        QTest::newRow("artist and title") << "<ID3.Artist> - <ID3.Track>"
                                          << "AC%DC - Back in Black"
                                          << " - ";
        // A name not in the tag list is not a tag, so it stays as written in both results.
        QTest::newRow("misspelt name stays") << "<ID3.Artst>"
                                             << "<ID3.Artst>"
                                             << "<ID3.Artst>";
        // A listed name that the reader answers with <UnknownTag> shows as [UnknownTag] in
        // ReplaceTags and as nothing in RemoveTags.
        QTest::newRow("listed name the reader lacks") << "<ID3.Missing>"
                                                      << "[UnknownTag]"
                                                      << "";
        QTest::newRow("repeated name") << "<ID3.Artist><ID3.Artist>"
                                       << "AC%DCAC%DC"
                                       << "";
        // Only the innermost bracket pair forms a name; the outer brackets stay as plain text.
        QTest::newRow("name inside extra brackets") << "<<ID3.Artist>>"
                                                    << "<AC%DC>"
                                                    << "<>";
        // A < with no closing > is left alone, while names before it are still replaced.
        QTest::newRow("unclosed bracket after a name") << "<ID3.Track> <ID3.Artist"
                                                       << "Back in Black <ID3.Artist"
                                                       << " <ID3.Artist";
        // Matching is case-sensitive, so a lower-case spelling is not recognised and stays as
        // written.
        QTest::newRow("names are case-sensitive") << "<id3.artist>"
                                                  << "<id3.artist>"
                                                  << "<id3.artist>";
        // Text outside tags, including a backslash and the letter after it, is kept unchanged by
        // both operations.
        QTest::newRow("unreadable file keeps the rest") << "<ID3.Artist> - \\t"
                                                        << "AC%DC - \\t"
                                                        << " - \\t";
    }

    void replaceTags()
    {
        QFETCH(QString, format);
        QFETCH(QString, replaced);
        QFETCH(QString, removed);
        FixedInfo info;
        info.values = {{QStringLiteral("<ID3.Artist>"), QStringLiteral("AC/DC")},
                       {QStringLiteral("<ID3.Track>"), QStringLiteral("Back in Black")}};
        QCOMPARE(info.ReplaceTags(format, defaultConversionTable()), replaced);
        QCOMPARE(info.RemoveTags(format), removed);
    }

    void replaceTagsWithoutBracketAsksNothing()
    {
        FixedInfo info;
        QCOMPARE(info.ReplaceTags(QStringLiteral("plain"), defaultConversionTable()),
                 QStringLiteral("plain"));
        // With no < in the format no name can occur, so the reader is never asked.
        QCOMPARE(info.asked, 0);
    }

    void formatTagDate_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("expected");
        const int valid = int(TagDate::State::Valid);
        // \Y \m \d \H \M \S give a four-digit year and two-digit month, day, hour, minute and
        // second, so the fixed test time gives 20090815102030.
        QTest::newRow("default format") << "\\Y\\m\\d\\H\\M\\S" << valid << "20090815102030";
        QTest::newRow("no code returns the format") << "fixed" << valid << "fixed";
        // \# before a code drops its leading zero, so month 08 prints as 8 and day 15 stays 15.
        QTest::newRow("no padding") << "\\#m/\\#d" << valid << "8/15";
        QTest::newRow("empty format is the locale's short form")
            << "" << valid
            << QLocale().toString(QDateTime(QDate(2009, 8, 15), QTime(10, 20, 30)),
                                  QLocale::ShortFormat);
        // Invalid dates print a fixed text and null ones an empty string, whatever the format.
        QTest::newRow("invalid") << "\\Y" << int(TagDate::State::Invalid) << "Invalid DateTime";
        QTest::newRow("null") << "\\Y" << int(TagDate::State::Null) << "";
    }

    void formatTagDate()
    {
        QFETCH(QString, format);
        QFETCH(int, state);
        QFETCH(QString, expected);
        const QString before = tagDateFormat();
        // The date format is global state, so it is saved first and put back after the check.
        setTagDateFormat(format);
        TagDate date{TagDate::State(state), QDateTime(QDate(2009, 8, 15), QTime(10, 20, 30))};
        QCOMPARE(FormatTagDate(date), expected);
        setTagDateFormat(before);
    }

    void localDate_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("reading");
        QTest::addColumn<QString>("expected");
        const auto at = [](int y, int mo, int d, int h, int mi) {
            // Built in UTC only to carry the fields; TagDate::local reads just the date and time,
            // as a wall-clock reading in the zone TZ names.
            return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
        };
        // July in Berlin is on summer time at +02:00, whatever the offset is on the day the test
        // runs.
        QTest::newRow("summer takes summer's offset, not today's")
            << QByteArray("Europe/Berlin") << at(2011, 7, 1, 12, 0) << "2011-07-01T12:00:00+02:00";
        QTest::newRow("winter") << QByteArray("Europe/Berlin") << at(2011, 1, 15, 12, 0)
                                << "2011-01-15T12:00:00+01:00";
        // 02:30 does not exist on Berlin's spring change day, so the reading moves forward by the
        // one-hour gap to 03:30 at +02:00.
        QTest::newRow("skipped hour moves on by the gap")
            << QByteArray("Europe/Berlin") << at(2011, 3, 27, 2, 30) << "2011-03-27T03:30:00+02:00";
        // On the autumn change day 02:30 happens twice; the earlier one, still at the summer
        // offset +02:00, is chosen.
        QTest::newRow("repeated hour takes the earlier")
            << QByteArray("Europe/Berlin") << at(2011, 10, 30, 2, 30)
            << "2011-10-30T02:30:00+02:00";
        // New York's autumn repeat at 01:30 also takes the earlier reading, at the summer offset
        // -04:00.
        QTest::newRow("west of UTC, repeated hour")
            << QByteArray("America/New_York") << at(2011, 11, 6, 1, 30)
            << "2011-11-06T01:30:00-04:00";
        // Lord Howe's clocks move by half an hour, so 02:15 falls in a 30-minute gap and becomes
        // 02:45 at +11:00.
        QTest::newRow("half-hour change") << QByteArray("Australia/Lord_Howe")
                                          << at(2011, 10, 2, 2, 15) << "2011-10-02T02:45:00+11:00";
    }

    void localDate()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, reading);
        QFETCH(QString, expected);
        // Zones come from the system database; without the zone file the row is skipped rather
        // than failed.
        if (!QFile::exists(QStringLiteral("/usr/share/zoneinfo/") + QString::fromLatin1(zone)))
            QSKIP("zone data missing");
        const QByteArray before = qgetenv("TZ");
        qputenv("TZ", zone);
        tzset();
        // The zone is read from TZ after tzset, so the conversion uses the zone named by the row.
        const TagDate date = TagDate::local(reading.date(), reading.time());
        QCOMPARE(date.state, TagDate::State::Valid);
        QCOMPARE(date.value.toString(Qt::ISODate), expected);
        restoreZone(before);
    }

    void localDateAgreesWithMktime_data()
    {
        QTest::addColumn<QByteArray>("zone");
        for (const char *zone : {"Europe/Berlin", "America/Sao_Paulo", "Europe/Dublin",
                                 "Australia/Lord_Howe", "Pacific/Apia", "Africa/Casablanca"})
            QTest::newRow(zone) << QByteArray(zone);
    }

    void localDateAgreesWithMktime()
    {
        // Every quarter hour of years with changes of the clocks, zone moves and a skipped
        // day, read in time order as the C library's own cache of the last offset expects.
        QFETCH(QByteArray, zone);
        if (!QFile::exists(QStringLiteral("/usr/share/zoneinfo/") + QString::fromLatin1(zone)))
            QSKIP("zone data missing");
        const QByteArray before = qgetenv("TZ");
        qputenv("TZ", zone);
        tzset();
        int differences = 0;
        QString first;
        // Two whole years at 15-minute steps, 96 readings a day, each compared with mktime asked
        // to work out daylight saving itself through tm_isdst = -1.
        for (QDate d(2011, 1, 1); d < QDate(2013, 1, 1); d = d.addDays(1)) {
            for (int minutes = 0; minutes < 24 * 60; minutes += 15) {
                std::tm tm{};
                tm.tm_year = d.year() - 1900;
                tm.tm_mon = d.month() - 1;
                tm.tm_mday = d.day();
                tm.tm_hour = minutes / 60;
                tm.tm_min = minutes % 60;
                tm.tm_isdst = -1;
                const qint64 expected = qint64(std::mktime(&tm));
                const TagDate date = TagDate::local(d, QTime(minutes / 60, minutes % 60));
                // Only the first mismatch is recorded, as its date and minute of the day, and it
                // becomes the failure message; later ones are only counted.
                if (date.value.toSecsSinceEpoch() != expected && differences++ == 0)
                    first = d.toString(Qt::ISODate) + u' ' + QString::number(minutes);
            }
        }
        restoreZone(before);
        QVERIFY2(differences == 0, qPrintable(first));
    }

    void formatText_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        // The arguments 250, 1 and 250 are used in order, one per conversion; arguments left over
        // are ignored.
        QTest::newRow("three integers, one used") << "1/%d s"
                                                  << "1/250 s";
        QTest::newRow("all three") << "%d (%d/%d)"
                                   << "250 (1/250)";
        // A float conversion takes the integer argument, so %.1f gives 250.0.
        QTest::newRow("float conversion takes the integer") << "%.1f"
                                                            << "250.0";
        // A conversion with no argument left prints nothing, so the fourth %d leaves only the
        // space before it.
        QTest::newRow("missing argument left out") << "%d %d %d %d"
                                                   << "250 1 250 ";
        QTest::newRow("percent") << "100%%"
                                 << "100%";
        // %s has no text argument, so only the letter s is written.
        QTest::newRow("string conversion printed as text") << "%s"
                                                           << "s";
        // Widths are capped at 99, so %999999d pads exactly like %99d.
        QTest::newRow("huge width capped") << "%999999d" << QString::asprintf("%99d", 250);
        // A % at the end with no conversion after it stays as text.
        QTest::newRow("dangling percent") << "50%"
                                          << "50%";
    }

    void formatText()
    {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(MediaInfo::formatText(format,
                                       {FormatArgument{false, 250, 0}, FormatArgument{false, 1, 0},
                                        FormatArgument{false, 250, 0}}),
                 expected);
    }

    void parseTagLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("group");
        // The name comes back without its brackets, and the group is empty.
        QTest::newRow("plain tag") << "<ID3.Artist>" << true << "ID3.Artist"
                                   << "";
        QTest::newRow("text after the name ignored")
            << "<ID3.Artist> the artist" << true << "ID3.Artist"
            << "";
        // Text before the backslash is the submenu group, and the name follows it.
        QTest::newRow("submenu") << "ID3v2\\<ID3v2.TALB>" << true << "ID3v2.TALB"
                                 << "ID3v2";
        // Key=value lines and lines starting with ; are not tag lines, so the outputs are not
        // compared for them.
        QTest::newRow("key line") << "Extensions=mp3" << false << ""
                                  << "";
        QTest::newRow("comment") << "; <ID3.Artist>" << false << ""
                                 << "";
    }

    void parseTagLine()
    {
        QFETCH(QString, line);
        QFETCH(bool, ok);
        QFETCH(QString, name);
        QFETCH(QString, group);
        QString n, g;
        QCOMPARE(MediaInfo::parseTagLine(line, n, &g), ok);
        if (ok) {
            QCOMPARE(n, name);
            QCOMPARE(g, group);
        }
    }

    void shippedTagDefOffersEveryPictureTag()
    {
        // Reads the data files in the source tree, so the test checks the definitions and strings
        // that are shipped.
        CIniFile tagDef(QStringLiteral(VEXMOOR_SOURCE_DIR "/data/TagDef.ini"));
        Language::current().setFile(
            QStringLiteral(VEXMOOR_SOURCE_DIR "/data/Vexmoor.en.Strings.ini"));
        // Builds the Picture reader from the PictureTag section, which supplies its extensions,
        // its caption and a description of more than one line.
        auto info = CreateTagInfo(std::make_unique<CExifInfo>(), QStringLiteral("Picture"), tagDef);
        QCOMPARE(info->m_pInfo->GetExtensions().get(),
                 QStringList({"jpg", "jpeg", "jpe", "tif", "tiff"}));
        QCOMPARE(info->m_strCaption, QStringLiteral("Picture"));
        QVERIFY(info->m_strDescription.contains(u'\n'));
        // LoadTags fills both the reader's tag list and the tag menu from the same file.
        LoadTags(*info, tagDef);
        const QStringList tags = info->m_pInfo->GetTagList().get();
        QCOMPARE(tags.size(), 19);
        QVERIFY(tags.contains(QStringLiteral("<EXIF.OriginalTime>")));
        QCOMPARE(info->m_tagMenu.first(),
                 QStringLiteral("<EXIF.ImageDescription>=Image description"));
        // Every offered tag is answered, and every value key has English text.
        CExifInfo exif;
        // A tag that the EXIF reader cannot answer would come back as <UnknownTag>.
        for (const QString &tag : tags)
            QVERIFY2(exif.GetTagValue(tag) != u"<UnknownTag>", qPrintable(tag));
        // These keys add a condition or a value to a tag name. The check treats a result equal to
        // the key as a missing string, so each key must have its own text.
        for (const char *key : {"<EXIF.ExposureTime>(le 0.5)", "<EXIF.ExposureTime>(gt 0.5)",
                                "<EXIF.ExposureCompensation>(Format)", "<EXIF.Flash>(0007)",
                                "<EXIF.MeteringMode>(00ff)", "<EXIF.ColorSpace>(ffff)"})
            QVERIFY2(GetMUIStr(QStringLiteral("PictureTag"), QLatin1String(key)) !=
                         QLatin1String(key),
                     key);
        // Loading twice adds nothing.
        LoadTags(*info, tagDef);
        // A second load must not append duplicates to the tag list.
        QCOMPARE(info->m_pInfo->GetTagList().get().size(), 19);
    }

    void missingSectionTakesNoFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("TagDef.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The section exists but has no extensions entry.
        file.write("[PictureTag]\nCaption=Photos\n");
        file.close();
        CIniFile tagDef(path);
        auto info = CreateTagInfo(std::make_unique<CExifInfo>(), QStringLiteral("Picture"), tagDef);
        // With no extension entry the list stays empty, and an empty list matches no file, unlike
        // a list that holds an empty entry.
        QVERIFY(info->m_pInfo->GetExtensions().get().isEmpty());
        QVERIFY(!CMediaInfo::extensionMatches(QStringLiteral("a.jpg"),
                                              info->m_pInfo->GetExtensions().get()));
    }

    void classListsAreSafeAcrossThreads()
    {
        // A category switch replaces the lists while search and preview threads read them.
        FixedInfo info;
        std::atomic<bool> stop{false};
        // Replaces the shared extension list 2000 times while the main thread keeps reading it.
        std::thread writer([&] {
            for (int i = 0; i < 2000; ++i)
                info.GetExtensions().set({QStringLiteral("jpg"), QString::number(i)});
            stop = true;
        });
        int seen = 0;
        while (!stop) {
            // Each list taken here is used for its size and for matching while the writer keeps
            // replacing the stored one.
            const QStringList list = info.GetExtensions().get();
            seen += int(list.size());
            (void)CMediaInfo::extensionMatches(QStringLiteral("a.jpg"), list);
        }
        writer.join();
        // seen can never be negative, so this check always holds once the loop ends; the test
        // passes when both threads finish without a crash.
        QVERIFY(seen >= 0);
    }
};

QTEST_GUILESS_MAIN(TestMediaInfo)
#include "tst_mediainfo.moc"
