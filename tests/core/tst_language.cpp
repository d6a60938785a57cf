/*
 * Tests Language lookups against a German strings file written once in initTestCase, and checks
 * the built-in English texts from StringTable. Lookups cover case, a trailing colon, angle
 * brackets, escaped control characters, %%Name%% references with a cycle and a fan-out that must
 * still end, and formatting with a number. choose() rows check how a language is picked from a
 * setting or a locale. The last tests read the English file from the source tree and scan every
 * StringTable text.
 */
#include "core/folders.h"
#include "core/language.h"
#include "core/stringtable.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_Language : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;

private Q_SLOTS:
    // Runs once before every test: it points Folders at the temporary folder, then writes the
    // German file there.
    void initTestCase()
    {
        Folders::setHome(m_dir.path());
        m_path = m_dir.filePath(QStringLiteral("Vexmoor.de.Strings.ini"));
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // UTF-8 with its mark; "\\n", "\\t" and "\\\\" put a literal backslash sequence into the
        // file, the escaped form the lookups must match and undo.
        f.write("\xEF\xBB\xBF[Language]\nShortName=de\nName=Deutsch\n"
                "[Resource]\n"
                "Name=Name (de)\n"
                "Folder=Ordner\n"
                "Colon:=never used\n"
                "Tag=Etikett\n"
                "<Own>=Eigen\n"
                "Own=not used\n"
                "Line\\nBreak=Zeile\\nUmbruch\n"
                "Tab\\there=Tab\\tda\n"
                "Back\\\\slash=Rück\\\\strich\n"
                "Ref=Im %%Folder%% liegen\n"
                "Outer=A %%Inner%% B\n"
                "Inner=innen\n"
                "F0=%%F0%%%%F1%%%%F2%%%%F3%%%%F4%%%%F5%%%%F6%%%%F7%%\n"
                "F1=%%F0%%%%F1%%%%F2%%%%F3%%%%F4%%%%F5%%%%F6%%%%F7%%\n"
                "F2=%%F0%%%%F1%%%%F2%%%%F3%%%%F4%%%%F5%%%%F6%%%%F7%%\n"
                "F3=%%F0%%%%F1%%%%F2%%%%F3%%%%F4%%%%F5%%%%F6%%%%F7%%\n"
                "F4=%%F0%%%%F1%%%%F2%%%%F3%%%%F4%%%%F5%%%%F6%%%%F7%%\n"
                "F5=%%F0%%%%F1%%%%F2%%%%F3%%%%F4%%%%F5%%%%F6%%%%F7%%\n"
                "F6=%%F0%%%%F1%%%%F2%%%%F3%%%%F4%%%%F5%%%%F6%%%%F7%%\n"
                "F7=%%F0%%%%F1%%%%F2%%%%F3%%%%F4%%%%F5%%%%F6%%%%F7%%\n"
                "CycleA=%%CycleB%%\n"
                "CycleB=%%CycleA%%\n"
                "Displayed:    3 Objects=Drei\n"
                "Selected: %5d Objects=Gewählt: %5d\n"
                "[PictureTag]\n"
                "Model=Modell\n");
    }

    // Rows expecting "*" only check that the lookup returns at all.
    void getMUIStr_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("translated") << "Resource"
                                    << "Name"
                                    << "Name (de)";
        QTest::newRow("key without case") << "resource"
                                          << "FOLDER"
                                          << "Ordner";
        QTest::newRow("missing falls back") << "Resource"
                                            << "Unknown"
                                            << "Unknown";
        QTest::newRow("empty stays empty") << "Resource"
                                           << ""
                                           << "";
        // The colon is removed for the lookup and added back to the translation, which is also why
        // the entry "Colon:" is never found.
        QTest::newRow("colon looked up without it") << "Resource"
                                                    << "Folder:"
                                                    << "Ordner:";
        QTest::newRow("entry with colon never used") << "Resource"
                                                     << "Colon:"
                                                     << "Colon:";
        // With no entry for "<Tag>", the text inside the brackets is looked up and the brackets
        // are put back; an entry for the bracketed form itself, like "<Own>", comes first.
        QTest::newRow("brackets use inner entry") << "Resource"
                                                  << "<Tag>"
                                                  << "<Etikett>";
        QTest::newRow("brackets own entry first") << "Resource"
                                                  << "<Own>"
                                                  << "Eigen";
        QTest::newRow("brackets and colon") << "Resource"
                                            << "<Tag>:"
                                            << "<Etikett>:";
        QTest::newRow("brackets missing") << "Resource"
                                          << "<Nope>"
                                          << "<Nope>";
        // The real line break in the text is matched against the escaped key, and the
        // translation's escape is turned back into a line break.
        QTest::newRow("line break escaped") << "Resource"
                                            << "Line\nBreak"
                                            << "Zeile\nUmbruch";
        QTest::newRow("tab escaped") << "Resource"
                                     << "Tab\there"
                                     << "Tab\tda";
        QTest::newRow("backslash escaped") << "Resource"
                                           << "Back\\slash"
                                           << "Rück\\strich";
        // Text with no entry comes back as it was, its backslash-n not turned into a line break.
        QTest::newRow("untranslated backslash-n kept") << "Resource"
                                                       << "a\\nb"
                                                       << "a\\nb";
        QTest::newRow("reference in translation") << "Resource"
                                                  << "Ref"
                                                  << "Im Ordner liegen";
        QTest::newRow("reference in text") << "Resource"
                                           << "x %%Folder%% y %%Folder%%"
                                           << "x Ordner y Ordner";
        QTest::newRow("nested reference") << "Resource"
                                          << "Outer"
                                          << "A innen B";
        // A single %% with no closing marker ends the scan, and the text stays as it is.
        QTest::newRow("single marker ends scan") << "Resource"
                                                 << "100%% sure"
                                                 << "100%% sure";
        // CycleA and CycleB refer to each other, and F0 to F7 each refer to all eight, which
        // without a stop would grow 8-fold at each level.
        QTest::newRow("reference cycle stops") << "Resource"
                                               << "CycleA"
                                               << "*";
        QTest::newRow("reference fan-out stops") << "Resource"
                                                 << "F0"
                                                 << "*";
        QTest::newRow("other section") << "PictureTag"
                                       << "Model"
                                       << "Modell";
    }
    void getMUIStr()
    {
        QFETCH(QString, section);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const Language language(m_path);
        const QString got = language.GetMUIStr(section, text);
        if (expected != u"*") // "*": only that the lookup ends
            QCOMPARE(got, expected);
    }

    void noFileGivesEnglish()
    {
        // Without a file, LoadMUIStr gives English text by id and GetMUIStr returns its input
        // unchanged, colon included.
        const Language language;
        QCOMPARE(language.LoadMUIStr(106), QStringLiteral("Vexmoor"));
        QCOMPARE(language.GetMUIStr(QStringLiteral("Resource"), QStringLiteral("Folder:")),
                 QStringLiteral("Folder:"));
    }

    void formatMUIStr()
    {
        const Language language(m_path);
        const QString resource = QStringLiteral("Resource");
        // "%4d" with 3 gives "Displayed:    3 Objects", matching that finished text as the key;
        // the next row is keyed by its template, and its translation formats 42 at width 5 as
        // three spaces and 42.
        QCOMPARE(language.FormatMUIStr(resource, QStringLiteral("Displayed: %4d Objects"), 3),
                 QStringLiteral("Drei"));
        QCOMPARE(language.FormatMUIStr(resource, QStringLiteral("Selected: %5d Objects"), 42),
                 QStringLiteral("Gewählt:    42"));
        // The placeholders do not fit the single integer given, and each comes out as <?>.
        QCOMPARE(language.FormatMUIStr(resource, QStringLiteral("%s %d"), 1),
                 QStringLiteral("<?> <?>"));
    }

    void choose_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("shortName");
        // A setting wins over the locale; an empty setting takes de from de_AT; a setting with no
        // file, or one holding a path, gives en even with a German locale.
        QTest::newRow("setting") << "de"
                                 << "fr_FR"
                                 << "de";
        QTest::newRow("locale language") << ""
                                         << "de_AT"
                                         << "de";
        QTest::newRow("missing file falls back to en") << "xx"
                                                       << "de_DE"
                                                       << "en";
        QTest::newRow("path in setting refused") << "../de"
                                                 << "de_DE"
                                                 << "en";
    }
    void choose()
    {
        QFETCH(QString, setting);
        QFETCH(QString, locale);
        QFETCH(QString, shortName);
        Language language;
        language.choose(setting, locale);
        QCOMPARE(language.shortName(), shortName);
    }

    void shippedEnglishFile()
    {
        // VEXMOOR_SOURCE_DIR is joined to the rest of the path by string-literal concatenation, so
        // the build must define it as a string literal.
        CIniFile en(QStringLiteral(VEXMOOR_SOURCE_DIR "/data/Vexmoor.en.Strings.ini"));
        QCOMPARE(en.GetString(QStringLiteral("Language"), QStringLiteral("ShortName")),
                 QStringLiteral("en"));
        QCOMPARE(en.GetString(QStringLiteral("Language"), QStringLiteral("Name")),
                 QStringLiteral("English"));
    }

    void stringTable()
    {
        QCOMPARE(StringTable::text(106), QStringLiteral("Vexmoor"));
        QCOMPARE(StringTable::text(186), QStringLiteral("Displayed: %5d Objects"));
        // An id with no text gives an empty string, and the table lists more than 100 ids.
        QVERIFY(StringTable::text(1).isEmpty());
        QVERIFY(StringTable::ids().size() > 100);
    }

    // The texts name this desktop's own programs, not another system's.
    void textsNameNoOtherSystemsProgram_data()
    {
        QTest::addColumn<QString>("word");
        QTest::newRow("empty dropped-files list named another system's file manager")
            << QStringLiteral("Explorer");
    }

    void textsNameNoOtherSystemsProgram()
    {
        QFETCH(QString, word);
        // Every text is scanned, and a failure names the id of the text that holds the word.
        for (const int id : StringTable::ids())
            QVERIFY2(!StringTable::text(id).contains(word), qPrintable(QString::number(id)));
        QCOMPARE(StringTable::text(250),
                 QStringLiteral("Drop Files or Folders Here from the File Manager"));
    }
};

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_Language)
#include "tst_language.moc"
