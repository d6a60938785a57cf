/*
 * Checks how "Typical=" lines are parsed into TypicalOperation, how buildTypicalRule fills
 * placeholders in the search and replace templates under each flag bit, how flags map to controls
 * and parameter names, and how TypicalCatalogue groups operations and maps ids to item data. The
 * helper operation builds an operation in group 1 named "op", and line builds a tab-separated
 * seven-field line with given flags, group and name. The build table shows regexp-mode escaping of
 * inserted text and which placeholders stay untouched. The catalogue tests either add lines one by
 * one or load an ini file with [Typical] and [Timestamp] sections.
 */
#include "search/typicaloperation.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Required before TypicalParameters can be used as a QTest data column and read back with QFETCH.
Q_DECLARE_METATYPE(TypicalParameters)

namespace {

// The fields are given in aggregate order: flags, group 1, method, an empty string, search,
// replace and the name "op".
TypicalOperation operation(quint32 flags, int method, const QString &search, const QString &replace)
{
    return TypicalOperation{flags, 1, method, QString(), search, replace, QStringLiteral("op")};
}

// For example line("0x11", 1) gives "Typical=0x11\t1\t1\t\ts\tr\tn": flags, group, method 1, an
// empty fourth field, search "s", replace "r" and the name.
QString line(const QString &flags, int group, const QString &name = QStringLiteral("n"))
{
    return QStringLiteral("Typical=%1\t%2\t1\t\ts\tr\t%3").arg(flags).arg(group).arg(name);
}

} // namespace

class tst_TypicalOperation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<int>("group");
        QTest::newRow("seven fields") << line("0x11", 1) << true << quint32(0x11) << 1;
        // Upper-case "0X" is accepted as well: the first two characters are skipped and the rest
        // is read as hexadecimal.
        QTest::newRow("flags read as hexadecimal after two characters")
            << line("0X7f", 6) << true << quint32(0x7f) << 6;
        QTest::newRow("extra fields are ignored")
            << line("0x01", 2) + "\textra" << true << quint32(1) << 2;
        // The name field is missing, leaving six fields.
        QTest::newRow("six fields are damaged")
            << "Typical=0x01\t1\t1\t\ts\tr" << false << quint32(0) << 0;
        // Groups 0 and 7 are rejected, while groups 1, 2 and 6 parse in the other rows.
        QTest::newRow("group 0 is damaged") << line("0x01", 0) << false << quint32(0) << 0;
        QTest::newRow("group 7 is damaged") << line("0x01", 7) << false << quint32(0) << 0;
        QTest::newRow("flags that are not hexadecimal are damaged")
            << line("0xzz", 1) << false << quint32(0) << 0;
        // The method field is 3; method 1 parses in every other row.
        QTest::newRow("method 3 is damaged")
            << "Typical=0x01\t1\t3\t\ts\tr\tn" << false << quint32(0) << 0;
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(quint32, flags);
        QFETCH(int, group);
        const Result<TypicalOperation> got = parseTypicalOperation(text);
        QCOMPARE(got.has_value(), valid);
        // Flags and group are checked only when the line should parse.
        if (valid) {
            QCOMPARE(got->flags, flags);
            QCOMPARE(got->group, group);
        }
    }

    void build_data()
    {
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("replace");
        QTest::addColumn<TypicalParameters>("values");
        QTest::addColumn<QString>("wantSearch");
        QTest::addColumn<QString>("wantReplace");
        TypicalParameters v;
        v.digits = 3;
        QTest::newRow("digit 3 makes three question marks") << quint32(0x02) << 1 << "^"
                                                            << "\\NUM" << v << "^"
                                                            << "???";
        TypicalParameters zero;
        zero.digits = 0;
        QTest::newRow("digit 0 still makes one question mark") << quint32(0x02) << 1 << "^"
                                                               << "\\NUM" << zero << "^"
                                                               << "?";
        TypicalParameters year;
        year.add = "2024";
        QTest::newRow("an added text starting with a digit cannot join a group reference")
            << quint32(0x01) << 1 << "^(a)"
            << "\\1\\ADD" << year << "^(a)"
            << "\\1\\u2024";
        TypicalParameters dots;
        dots.source = "a.b";
        dots.destination = "x.y";
        // Flag 0x04 fills \SRC and \DST. Under method 1 the dot is escaped in both, and under
        // method 0 (713) both are left as they are.
        QTest::newRow("regexp escapes the source") << quint32(0x04) << 1 << "\\SRC"
                                                   << "\\DST" << dots << "a\\.b"
                                                   << "x\\.y";
        QTest::newRow("wildcard leaves the source") << quint32(0x04) << 0 << "\\SRC"
                                                    << "\\DST" << dots << "a.b"
                                                    << "x.y";
        TypicalParameters colon;
        colon.source = "c:d";
        colon.destination = "e:f";
        QTest::newRow("a colon is escaped in the search but not in the replace (size)")
            << quint32(0x04) << 1 << "\\SRC"
            << "\\DST" << colon << "c\\:d"
            << "e:f";
        TypicalParameters specials;
        specials.source = "$.[]^|()*+{}?\\";
        // Of the fifteen characters in source, every one except the backslash and "?" gets a
        // backslash in front.
        QTest::newRow("thirteen characters escaped, backslash and ? not")
            << quint32(0x04) << 1 << "\\SRC"
            << "" << specials << "\\$\\.\\[\\]\\^\\|\\(\\)\\*\\+\\{\\}?\\"
            << "";
        TypicalParameters both;
        both.digits = 2;
        both.start = 5;
        QTest::newRow("\\NUM does not eat \\NUMVALUE") << quint32(0x42) << 1 << "x\\NUMVALUE"
                                                       << "\\NUM-\\NUMVALUE" << both << "x5"
                                                       << "??"
                                                          "-5";
        // Without 0x40, \NUMVALUE is left whole even though \NUM right before it is replaced.
        QTest::newRow("\\NUMVALUE stays whole without its flag") << quint32(0x02) << 1 << "a"
                                                                 << "\\NUM\\NUMVALUE" << both << "a"
                                                                 << "??\\NUMVALUE";
        TypicalParameters inserted;
        inserted.add = "\\POS\\NUM";
        inserted.position = 4;
        QTest::newRow("inserted text is not searched for placeholders")
            << quint32(0x13) << 0 << "^(.{\\POS})"
            << "\\1\\ADD\\NUM" << inserted << "^(.{4})"
            << "\\1\\POS\\NUM???";
        TypicalParameters fmt;
        fmt.timeFormat = "\\Y.\\m";
        // The timestamp format is escaped like other inserted text under method 1: "\Y.\m" becomes
        // "\Y\.\m".
        QTest::newRow("time format escaped by the regexp rule") << quint32(0x08) << 1 << "^"
                                                                << "\\TIMESTAMP_" << fmt << "^"
                                                                << "\\Y\\.\\m_";
        TypicalParameters positions;
        positions.position = 12;
        positions.digits = 7;
        // Flags 0x10 and 0x20 fill \POS with 12 and \DIGVALUE with 7 in both templates.
        QTest::newRow("positions and digit values in both templates")
            << quint32(0x30) << 1 << "^(.{\\POS}).{\\DIGVALUE}"
            << "\\1<\\POS,\\DIGVALUE>" << positions << "^(.{12}).{7}"
            << "\\1<12,7>";
        QTest::newRow("placeholders without their flag reach the rule unchanged")
            << quint32(0) << 1 << "\\SRC\\POS"
            << "\\ADD\\TIMESTAMP" << v << "\\SRC\\POS"
            << "\\ADD\\TIMESTAMP";
    }

    void build()
    {
        QFETCH(quint32, flags);
        QFETCH(int, method);
        QFETCH(QString, search);
        QFETCH(QString, replace);
        QFETCH(TypicalParameters, values);
        QFETCH(QString, wantSearch);
        QFETCH(QString, wantReplace);
        const TypicalRule rule =
            buildTypicalRule(operation(flags, method, search, replace), values);
        QCOMPARE(rule.search, wantSearch);
        QCOMPARE(rule.replace, wantReplace);
        QCOMPARE(rule.method, method);
        // force follows the TypicalNum bit, and the method passes through unchanged.
        QCOMPARE(rule.force, bool(flags & TypicalNum));
    }

    void controls_data()
    {
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<quint32>("controls");
        QTest::addColumn<QStringList>("parameters");
        QTest::newRow("none") << quint32(0) << quint32(0) << QStringList{};
        QTest::newRow("number shows start and digit")
            << quint32(0x02) << quint32(ControlStartNum | ControlDigit)
            << QStringList{"digits", "start"};
        QTest::newRow("digit value shows digit only")
            << quint32(0x20) << quint32(ControlDigit) << QStringList{"digits"};
        QTest::newRow("source and destination together")
            << quint32(0x04) << quint32(ControlSrcString | ControlDestString)
            << QStringList{"src-string", "dest-string"};
        // 0x58 sets 0x40, 0x10 and 0x08; the parameter names come out in the fixed order position,
        // time-format, start.
        QTest::newRow("timestamp, position, value")
            << quint32(0x58) << quint32(ControlTimeFormat | ControlPosition | ControlValue)
            << QStringList{"position", "time-format", "start"};
    }

    void controls()
    {
        QFETCH(quint32, flags);
        QFETCH(quint32, controls);
        QFETCH(QStringList, parameters);
        QCOMPARE(typicalControls(flags), controls);
        QCOMPARE(typicalParameterNames(flags), parameters);
    }

    // Item data is group x 100 + k: a 100th operation would select the next heading.
    void groupHoldsAtMost99()
    {
        // Adds 100 operations to group 1: the 100th is dropped, and group 2 still accepts a line.
        TypicalCatalogue catalogue;
        for (int k = 1; k <= 100; ++k)
            catalogue.addLine(line("0x00", 1, QString::number(k)));
        QVERIFY(catalogue.addLine(line("0x00", 2, "next")));
        QCOMPARE(catalogue.operations(1).size(), 99);
        // 199 is group 1, position 99. 200 would be group 2's heading, so no operation is returned
        // for it, and 201 is group 2's first operation.
        QCOMPARE(catalogue.operation(199)->name, QString("99"));
        QVERIFY(!catalogue.operation(200));
        QCOMPARE(catalogue.operation(201)->name, QString("next"));
    }

    void itemData_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("data");
        // "group.position" gives group x 100 + position, so "2.1" gives 201.
        QTest::newRow("group and position") << "2.1" << 201;
        // Names are matched exactly, including case: "Second" is the second operation of group 1,
        // giving 102.
        QTest::newRow("exact name") << "Second" << 102;
        QTest::newRow("a heading") << "3" << 300;
        QTest::newRow("a heading written with 0") << "1.0" << 100;
        // ";Hidden" is skipped, so group 1 has only two operations and position 3 gives 0.
        QTest::newRow("a position past the group") << "1.3" << 0;
        QTest::newRow("group 7") << "7.1" << 0;
        QTest::newRow("a name in another case is unknown") << "second" << 0;
        QTest::newRow("a skipped ';' name is unknown") << ";Hidden" << 0;
    }

    void itemData()
    {
        QFETCH(QString, id);
        QFETCH(int, data);
        TypicalCatalogue catalogue;
        catalogue.addLine(line("0x00", 1, "First"));
        catalogue.addLine(line("0x00", 1, "Second"));
        catalogue.addLine(line("0x00", 1, ";Hidden"));
        catalogue.addLine(line("0x00", 2, "Other"));
        QCOMPARE(catalogue.itemData(id), data);
    }

    // The line "Typical=broken" is skipped while the lines around it load, and the timestamp
    // formats keep the order of the file.
    void loadsOperationsAndFormats()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("Preset.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Typical]\nTypical=0x01\t1\t1\t\t^\t\\ADD\tAdd\nTypical=broken\n"
                   "Typical=0x00\t6\t1\t\tx\ty\tExt\n[Timestamp]\nTimestamp=\\Y\\m\\d\n"
                   "Timestamp=\\H=\\M\n");
        file.close();
        TypicalCatalogue catalogue;
        catalogue.load(file.fileName());
        QCOMPARE(catalogue.operations(1).size(), 1);
        QCOMPARE(catalogue.operations(6).first().name, QString("Ext"));
        QCOMPARE(catalogue.timeFormats(), QStringList({"\\Y\\m\\d", "\\H=\\M"}));
        // Loading a missing file clears whatever an earlier load put in.
        catalogue.load(dir.filePath("missing.ini"));
        QVERIFY(catalogue.operations(1).isEmpty());
        QVERIFY(catalogue.timeFormats().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_TypicalOperation)
#include "tst_typicaloperation.moc"
