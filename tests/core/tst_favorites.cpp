/*
 * Tests the favorites list. Adding a folder puts it first and drops any earlier copy of it, and
 * the list keeps at most 20 folders. Paths a single ini line cannot hold are refused by both add
 * and setFolders, which then leave the list as it was. A saved section keeps the oldest folder on
 * its first line and is read back newest first. Each menu text gets a digit mnemonic from its
 * position.
 */
#include "core/favorites.h"

#include "core/inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// Gives "/f<from>" up to "/f<to>", both ends included: numbered(1, 3) is /f1, /f2, /f3, and from >
// to gives an empty list.
QStringList numbered(int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list.append(QStringLiteral("/f%1").arg(i));
    return list;
}

} // namespace

class tst_Favorites : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function, so no test reads ini contents cached by an earlier one.
    void init() { CIniFile::clearCache(); }

    void add_data()
    {
        QTest::addColumn<QStringList>("start"); // newest first
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("new folder goes to the top")
            << QStringList{"/a", "/b"} << "/c" << QStringList{"/c", "/a", "/b"};
        // The added folder was already in the list, so the list keeps three entries rather than
        // four.
        QTest::newRow("a favorite again moves up without a duplicate")
            << QStringList{"/a", "/b", "/c"} << "/c" << QStringList{"/c", "/a", "/b"};
        QTest::newRow("a trailing slash is the same folder")
            << QStringList{"/a", "/b"} << "/b/" << QStringList{"/b", "/a"};
        QTest::newRow("the root stays the root") << QStringList{} << "/" << QStringList{"/"};
        // full holds 20 entries with /f1 newest; adding /new puts it first and drops /f20, the
        // oldest, so the list still holds 20.
        QStringList full = numbered(1, 20);
        QStringList after = QStringList{"/new"} + numbered(1, 19);
        QTest::newRow("the 21st drops the oldest") << full << "/new" << after;
    }

    void add()
    {
        QFETCH(QStringList, start);
        QFETCH(QString, path);
        QFETCH(QStringList, expected);
        Favorites favorites;
        // setFolders must take the start list before add can be checked against it.
        QVERIFY(favorites.setFolders(start));
        QVERIFY(favorites.add(path));
        QCOMPARE(favorites.folders(), expected);
    }

    // Opening the file for writing creates it, so normalise sees an existing file and gives its
    // folder; the second check drops the repeated trailing slashes.
    void aFileGivesItsFolder()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("a.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(Favorites::normalise(dir.filePath("a.txt")), dir.path());
        QCOMPARE(Favorites::normalise(dir.path() + "//"), dir.path());
    }

    void refusesWhatALineCannotHold_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("line break") << "/a\nb";
        QTest::newRow("carriage return") << "/a\rb";
        QTest::newRow("NUL") << QString("/a") + QChar(0);
        QTest::newRow("empty") << "";
    }

    // setFolders gets "/b" next to the bad path, and neither is taken, so the earlier list stays
    // exactly {"/a"}.
    void refusesWhatALineCannotHold()
    {
        QFETCH(QString, path);
        Favorites favorites;
        QVERIFY(favorites.setFolders({"/a"}));
        QVERIFY(!favorites.add(path));
        QCOMPARE(favorites.folders(), QStringList({"/a"}));
        QVERIFY(!favorites.setFolders({"/b", path}));
        QCOMPARE(favorites.folders(), QStringList({"/a"}));
    }

    // Stored oldest first, read back newest first; more than 20 lines keep the newest 20.
    void loadAndSave_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("loaded");
        QTest::newRow("last line is the newest")
            << QStringList{"Favorites=/old", "Favorites=/new"} << QStringList{"/new", "/old"};
        // 25 lines run /f1 (oldest) to /f25; the newest 20 are /f6 to /f25, reversed so /f25 comes
        // first.
        QStringList many;
        for (const QString &f : numbered(1, 25))
            many.append("Favorites=" + f);
        QStringList newest = numbered(6, 25);
        std::reverse(newest.begin(), newest.end());
        QTest::newRow("a longer section keeps the 20 newest") << many << newest;
        // Only the first '=' separates the key, so "/a=b" survives whole.
        QTest::newRow("a value with '=' keeps it")
            << QStringList{"Favorites=/a=b"} << QStringList{"/a=b"};
        // U+DCFF follows the form FileName::decode gives a byte that is not UTF-8, and it must
        // survive both the load and the save.
        QTest::newRow("bytes that are not UTF-8")
            << QStringList{"Favorites=/x" + QString(QChar(0xdcff))}
            << QStringList{"/x" + QString(QChar(0xdcff))};
    }

    void loadAndSave()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, loaded);
        QTemporaryDir dir;
        CIniFile ini(dir.filePath("Vexmoor.ini"));
        QVERIFY(ini.WriteSection("Favorites", lines));
        Favorites favorites;
        favorites.load(ini);
        QCOMPARE(favorites.folders(), loaded);
        QVERIFY(favorites.save(ini));
        // With the cache cleared, the second load reads what save wrote to disk and not a copy
        // held in memory.
        CIniFile::clearCache();
        Favorites again;
        again.load(ini);
        QCOMPARE(again.folders(), loaded);
        QStringList stored;
        ini.ReadSection("Favorites", stored);
        // Saving writes oldest first, so the newest folder is the last stored line.
        QCOMPARE(stored.last(), "Favorites=" + loaded.first());
    }

    void menuTexts_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("text");
        QTest::newRow("first") << 0 << "/a"
                               << "&1 /a";
        QTest::newRow("ninth") << 8 << "/a"
                               << "&9 /a";
        QTest::newRow("tenth has the mnemonic on the 0") << 9 << "/a"
                                                         << "1&0 /a";
        QTest::newRow("eleventh has none") << 10 << "/a"
                                           << "11 /a";
        QTest::newRow("an ampersand in the path shows") << 0 << "/home/me/R&D"
                                                        << "&1 /home/me/R&&D";
    }

    // k counts from zero: 0 to 8 give &1 to &9, 9 gives "1&0", 10 and above get no mnemonic, and a
    // literal '&' is doubled so it shows rather than marking a key.
    void menuTexts()
    {
        QFETCH(int, k);
        QFETCH(QString, folder);
        QFETCH(QString, text);
        QCOMPARE(Favorites::menuText(k, folder), text);
    }
};

QTEST_GUILESS_MAIN(tst_Favorites)
#include "tst_favorites.moc"
