/*
 * Tests the settings helpers that store combo-box history, list column layouts, window placement
 * and dialog fonts through CIniFile. Each test writes a fresh INI file inside one temporary
 * directory, loads or parses it back, and compares either the values it gets or the exact text
 * stored under a key. The parse helpers return std::optional, so a malformed string is checked by
 * asserting that no value comes back.
 */
#include "core/combohistory.h"
#include "core/dialogsettings.h"
#include "core/listcolumnlayout.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_SettingHelpers : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, and every INI file that path() names lies inside it.
    QTemporaryDir m_dir;
    int m_count = 0;
    // Each call raises the counter first, so every call names a new file (s1.ini, s2.ini, ...) and
    // no test sees keys that another test left behind.
    QString path() { return m_dir.filePath(QStringLiteral("s%1.ini").arg(++m_count)); }

private Q_SLOTS:
    void comboHistory_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QStringList>("loaded");
        QStringList twelve;
        for (int i = 0; i < 12; ++i)
            twelve.append(QStringLiteral("e%1").arg(i));
        // Twelve entries with a maximum of ten give back only the first ten, so saving drops
        // entries from the end.
        QTest::newRow("at most ten") << twelve << 10 << twelve.mid(0, 10);
        // A negative maximum sets no limit, and all twelve entries are kept.
        QTest::newRow("negative keeps all") << twelve << -1 << twelve;
        // An '=' inside an entry, even as its first character, must come back unchanged.
        QTest::newRow("equals sign in entry")
            << QStringList{"a=b", "=x"} << 10 << QStringList{"a=b", "=x"};
        // An entry that holds a line break is left out, while the entry after it is still saved.
        QTest::newRow("line break left out") << QStringList{"a\nb", "c"} << 10 << QStringList{"c"};
        QTest::newRow("empty history") << QStringList{} << 10 << QStringList{};
    }
    void comboHistory()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, maximum);
        QFETCH(QStringList, loaded);
        // A key in another section is written first and checked at the end, which shows that
        // saving the history leaves the rest of the file as it was.
        CIniFile ini(path());
        QVERIFY(ini.WriteString(QStringLiteral("Other"), QStringLiteral("K"), QStringLiteral("v")));
        QVERIFY(SaveComboHistory(ini, QStringLiteral("History"), entries, maximum));
        // The history is saved under "History" and loaded with "history", so section names must
        // match without regard to case.
        QCOMPARE(LoadComboHistory(ini, QStringLiteral("history")), loaded);
        QCOMPARE(ini.GetString(QStringLiteral("Other"), QStringLiteral("K")), QStringLiteral("v"));
    }

    void comboHistoryWrittenByHand()
    {
        const QString p = path();
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The expected result shows how lines are read: the value after the first '=' is taken and
        // trimmed, a line with no '=' is kept whole, and comment and empty lines are skipped. The
        // key names MRU and Other make no difference.
        f.write("[History]\r\nMRU= spaced \r\nbare line\r\nOther=x=y\r\n;comment\r\n\r\n");
        f.close();
        QCOMPARE(LoadComboHistory(CIniFile(p), QStringLiteral("History")),
                 QStringList({"spaced", "bare line", "x=y"}));
    }

    void columns_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QList<int>>("order");
        QTest::addColumn<int>("extra");
        // The value holds one width,order pair per column, each number followed by a comma;
        // "100,1,50,0," splits into widths {100, 50} and order {1, 0}.
        QTest::newRow("two columns")
            << "100,1,50,0," << 2 << true << QList<int>{100, 50} << QList<int>{1, 0} << -1;
        // A number after the last pair, with no comma after it, is read as the optional extra
        // value.
        QTest::newRow("with extra number")
            << "100,0,50,1,7" << 2 << true << QList<int>{100, 50} << QList<int>{0, 1} << 7;
        // The number of stored pairs must equal the expected column count, so two pairs read for
        // three columns reject the whole value.
        QTest::newRow("list gained a column")
            << "100,0,50,1," << 3 << false << QList<int>{} << QList<int>{} << -1;
        QTest::newRow("not a number")
            << "100,0,x,1," << 2 << false << QList<int>{} << QList<int>{} << -1;
        // The order must be a permutation of 0..columns-1, so a repeated 0 makes the value
        // invalid.
        QTest::newRow("order not a permutation")
            << "100,0,50,0," << 2 << false << QList<int>{} << QList<int>{} << -1;
        QTest::newRow("empty") << "" << 2 << false << QList<int>{} << QList<int>{} << -1;
    }
    void columns()
    {
        QFETCH(QString, value);
        QFETCH(int, columns);
        QFETCH(bool, valid);
        QFETCH(QList<int>, widths);
        QFETCH(QList<int>, order);
        QFETCH(int, extra);
        const auto layout = ListColumnLayout::parse(value, columns);
        QCOMPARE(layout.has_value(), valid);
        if (!layout)
            return;
        QCOMPARE(layout->widths, widths);
        QCOMPARE(layout->order, order);
        // A missing extra is compared as -1, the value the rows with no extra number expect.
        QCOMPARE(layout->extra.value_or(-1), extra);
    }

    void columnsRoundTrip()
    {
        CIniFile ini(path());
        ListColumnLayout layout;
        layout.widths = {120, 80, 60};
        layout.order = {2, 0, 1};
        QVERIFY(SaveListColumns(ini, QStringLiteral("Rename"), 1001, layout));
        // The key is ListCtrl-<id>-0, and the text interleaves each width with its order entry
        // (120,2 then 80,0 then 60,1), with a comma after every number.
        QCOMPARE(ini.GetString(QStringLiteral("Rename"), QStringLiteral("ListCtrl-1001-0")),
                 QStringLiteral("120,2,80,0,60,1,"));
        // Saving again with an extra value rewrites the same key, and loading must return both the
        // order and the extra.
        layout.extra = 5;
        QVERIFY(SaveListColumns(ini, QStringLiteral("Rename"), 1001, layout));
        const auto back = LoadListColumns(ini, QStringLiteral("Rename"), 1001, 3);
        QVERIFY(back);
        QCOMPARE(back->order, layout.order);
        QCOMPARE(back->extra, std::optional<int>(5));
        // Loading with four columns a layout saved for three fails, so a layout stored for another
        // column count is not applied.
        QVERIFY(!LoadListColumns(ini, QStringLiteral("Rename"), 1001, 4));
    }

    void windowPlacement_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("valid");
        // A placement must be exactly ten colon-separated integers; nine numbers, or a value that
        // is not a number, are rejected.
        QTest::newRow("ten numbers") << "0:1:-1:-1:-8:-8:10:20:610:420" << true;
        QTest::newRow("nine numbers") << "0:1:-1:-1:-8:-8:10:20:610" << false;
        QTest::newRow("garbage inside") << "0:1:x:-1:-8:-8:10:20:610:420" << false;
        QTest::newRow("empty") << "" << false;
    }
    void windowPlacement()
    {
        QFETCH(QString, value);
        QFETCH(bool, valid);
        const auto p = WindowPlacement::parse(value);
        QCOMPARE(p.has_value(), valid);
        if (p) {
            // Formatting a parsed placement must give back the same string, and the ninth number
            // is read back as right.
            QCOMPARE(p->format(), value);
            QCOMPARE(p->right, 610);
        }
    }

    void dialogFont()
    {
        CIniFile ini(path());
        // A section with no Font key yields no font.
        QVERIFY(!LoadDialogFont(ini, QStringLiteral("DialogEx")));
        DialogFont font;
        font.height = -12;
        font.weight = 700;
        font.charSet = 128;
        font.faceName = QStringLiteral("Noto Sans");
        QVERIFY(SaveDialogFont(ini, QStringLiteral("DialogEx"), font));
        // The font is stored as thirteen comma-separated numbers, and only the fields set here are
        // non-zero; the face name is not part of this string, yet it still loads back below.
        QCOMPARE(ini.GetString(QStringLiteral("DialogEx"), QStringLiteral("Font")),
                 QStringLiteral("-12,0,0,0,700,0,0,0,128,0,0,0,0"));
        const auto back = LoadDialogFont(ini, QStringLiteral("DialogEx"));
        QVERIFY(back);
        QCOMPARE(back->format(), font.format());
        QCOMPARE(back->faceName, font.faceName);
        // Twelve numbers instead of thirteen are rejected, whatever the second argument is.
        QVERIFY(!DialogFont::parse(u"-12,0,0,0,700,0,0,0,128,0,0,0", QStringLiteral("x")));
    }
};

QTEST_GUILESS_MAIN(tst_SettingHelpers)
#include "tst_settinghelpers.moc"
