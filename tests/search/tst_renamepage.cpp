/*
 * Checks how CRenamePage builds its rename preview, mostly against a temporary folder that
 * initTestCase fills once with four files and one subfolder and that every test then shares
 * through m_dir. A typical test creates a page and lets startPage switch it to synchronous mode
 * and point it at that folder. It then sets the method, search, replace and target options before
 * Reload or addDroppedPaths fills the rows, and listing turns those rows into sorted "old>new"
 * strings for comparison. Other tests cover the per-method texts and histories saved through a
 * CIniFile, the undo-log header, name text that must stay literal, and the problems list a failing
 * regular expression leaves behind.
 */
#include "search/renamepage.h"

#include "core/filename.h"
#include "core/inifile.h"
#include "engine/undolog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each row "name>new name", sorted, so a table states the whole listing at a glance.
QStringList listing(CRenamePage &page)
{
    QStringList rows;
    for (int row = 0; row < page.rowCount(); ++row)
        rows.append(page.item(row)->m_strName + u'>' + page.newName(row));
    // QStringList::sort is case-sensitive by default, so upper-case names come first: "IMG_1.jpg"
    // sorts before "banana.jpg", which is the order the expected tables use.
    rows.sort();
    return rows;
}

// Creates an empty file at path, or truncates an existing one. A failed QVERIFY here returns only
// from this helper, so the calling test carries on.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

// Each test creates its own CRenamePage, so no page state passes from one test to the next; only
// the folder contents in m_dir are shared.
class tst_RenamePage : public QObject
{
    Q_OBJECT

private:
    // Shared fixture holding report.txt, notes.TXT, banana.jpg, IMG_1.jpg and the folder photos.
    // Tests that need different contents, or that add files, make their own QTemporaryDir instead.
    QTemporaryDir m_dir;

    // Shared setup for pages that list m_dir: synchronous mode is set before the folder, so the
    // rows a test reads come from the listing it has just asked for.
    void startPage(CRenamePage &page)
    {
        page.setSynchronous(true);
        page.setCurrentFolder(m_dir.path());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The mixed-case extensions (".txt" and ".TXT") let the tables show case-insensitive and
        // case-sensitive matching side by side.
        for (const char *name : {"report.txt", "notes.TXT", "banana.jpg", "IMG_1.jpg"})
            touch(m_dir.filePath(QString::fromLatin1(name)));
        // The single subfolder gives a fifth entry that shows up only when folders are targets.
        QVERIFY(QDir(m_dir.path()).mkdir("photos"));
    }

    // Each row gives the method, search, replace, case and complete-match switches, whether
    // folders rather than files are targeted, and the sorted listing that should result.
    void folderListing_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("replace");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<bool>("completeMatch");
        QTest::addColumn<bool>("folders");
        QTest::addColumn<QStringList>("rows");

        QTest::newRow("wildcard lists matches, case-insensitive")
            << int(CRenamePage::WildCard) << "*.txt"
            << "\\u\\0" << false << false << false
            << QStringList{"notes.TXT>Notes.TXT", "report.txt>Report.txt"};
        QTest::newRow("wildcard meta-expressions reach the engine")
            << int(CRenamePage::WildCard) << "*.jpg"
            << "\\t-\\e" << false << false << false
            << QStringList{"IMG_1.jpg>IMG_1-.jpg", "banana.jpg>banana-.jpg"};
        // Only banana.jpg starts with "b". The two question marks become a two-digit counter,
        // which gives "x_00" for the first and only match.
        QTest::newRow("wildcard numbering")
            << int(CRenamePage::WildCard) << "b*"
            << "x_??" << false << false << false << QStringList{"banana.jpg>x_00"};
        // An empty search lists every file with its name unchanged. The photos folder is absent
        // because only files are targets here.
        QTest::newRow("empty search lists all, changes nothing")
            << int(CRenamePage::WildCard) << ""
            << "x" << false << false << false
            << QStringList{"IMG_1.jpg>IMG_1.jpg", "banana.jpg>banana.jpg", "notes.TXT>notes.TXT",
                           "report.txt>report.txt"};
        // Every occurrence is replaced, not only the first: "banana" holds "an" twice and becomes
        // "bANANa".
        QTest::newRow("regexp searches anywhere")
            << int(CRenamePage::RegExp) << "an"
            << "AN" << false << false << false << QStringList{"banana.jpg>bANANa.jpg"};
        // The groups are swapped around a literal dot: "report.txt" gives \1 "report" and \2
        // "txt", which becomes "txt.report".
        QTest::newRow("regexp complete match")
            << int(CRenamePage::RegExp) << "(.*)\\.(...)"
            << "\\2.\\1" << false << true << false
            << QStringList{"IMG_1.jpg>jpg.IMG_1", "banana.jpg>jpg.banana", "notes.TXT>TXT.notes",
                           "report.txt>txt.report"};
        // "an" matches inside "banana.jpg" but does not cover the whole name, so the
        // complete-match switch drops the row and the listing is empty.
        QTest::newRow("regexp complete match leaves out partial matches")
            << int(CRenamePage::RegExp) << "an"
            << "AN" << false << true << false << QStringList{};
        // With case sensitivity on, "TXT" matches notes.TXT only and leaves report.txt out.
        QTest::newRow("regexp case-sensitive")
            << int(CRenamePage::RegExp) << "TXT"
            << "doc" << true << false << false << QStringList{"notes.TXT>notes.doc"};
        // Each character in the range a-z maps to its counterpart in A-Z, so every name is
        // upper-cased, the extension included.
        QTest::newRow("translation lists everything")
            << int(CRenamePage::CharTrans) << "a-z"
            << "A-Z" << false << false << false
            << QStringList{"IMG_1.jpg>IMG_1.JPG", "banana.jpg>BANANA.JPG", "notes.TXT>NOTES.TXT",
                           "report.txt>REPORT.TXT"};
        // Only folders are targets, so "p*" matches photos alone. \1 is the part that the star
        // matched, "hotos", and \U upper-cases it to "HOTOS".
        QTest::newRow("folders as targets")
            << int(CRenamePage::WildCard) << "p*"
            << "\\U\\1" << false << false << true << QStringList{"photos>HOTOS"};
    }

    void folderListing()
    {
        QFETCH(int, method);
        QFETCH(QString, search);
        QFETCH(QString, replace);
        QFETCH(bool, caseSensitive);
        QFETCH(bool, completeMatch);
        QFETCH(bool, folders);
        QFETCH(QStringList, rows);

        CRenamePage page;
        startPage(page);
        page.setMethod(method);
        page.setSearchText(search);
        page.setReplaceText(replace);
        page.setCaseSensitive(caseSensitive);
        page.setViewOnlyCompleteMatch(completeMatch);
        // Exactly one of files or folders is targeted in each row.
        page.setTargetFilesState(!folders);
        page.setTargetFoldersState(folders);
        page.Reload(true);
        QCOMPARE(listing(page), rows);
    }

    // Paths dropped onto the page stay listed even when the search ("*.png") matches neither of
    // them; their proposed names equal their current names.
    void droppedObjectsStayListed()
    {
        CRenamePage page;
        startPage(page);
        page.setTargetMode(CRenameBase::TargetMode::File);
        page.setMethod(CRenamePage::WildCard);
        page.setSearchText("*.png");
        page.setReplaceText("x");
        page.addDroppedPaths({m_dir.filePath("report.txt"), m_dir.filePath("banana.jpg")});
        QCOMPARE(listing(page), (QStringList{"banana.jpg>banana.jpg", "report.txt>report.txt"}));
    }

    // Of the shared files only banana.jpg contains "a", hence one row at first. An unbalanced "("
    // must be reported without renaming anything.
    void invalidExpressionReportsAndChangesNothing()
    {
        CRenamePage page;
        startPage(page);
        page.setMethod(CRenamePage::RegExp);
        page.setSearchText("a");
        page.setReplaceText("b");
        page.Reload(true);
        QCOMPARE(page.rowCount(), 1);

        // "(" does not compile as a regular expression, so PrepareSearch returns nonzero, sets
        // searchError, and applyRuleToName hands the name back unchanged.
        page.OnSearchChanged("(");
        QVERIFY(page.PrepareSearch() != 0);
        QVERIFY(!page.searchError().isEmpty());
        QCOMPARE(page.applyRuleToName("banana"), QString("banana"));

        // An empty search is valid again: the error is cleared, all four files are listed, and
        // every new name equals the old one.
        page.OnSearchChanged("");
        QCOMPARE(page.PrepareSearch(), 0);
        QVERIFY(page.searchError().isEmpty());
        QCOMPARE(page.rowCount(), 4);
        for (int row = 0; row < page.rowCount(); ++row)
            QCOMPARE(page.newName(row), page.item(row)->m_strName);
    }

    // \1 is the part matched by the star, "anana", so "B\1" gives "Banana" with no extension
    // because the replace does not add one.
    void replaceChangeRecomputesNames()
    {
        CRenamePage page;
        startPage(page);
        page.SwitchMethod(CRenamePage::WildCard, false);
        page.OnSearchChanged("b*.jpg");
        page.OnReplaceChanged("B\\1");
        QCOMPARE(listing(page), QStringList{"banana.jpg>Banana"});
        // Changing only the replace text must recompute the names. "?" is a counter that starts at
        // 0, so the result is "anana0", while NewNameExpression keeps the "?" as typed.
        page.OnReplaceChanged("\\1?");
        QCOMPARE(listing(page), QStringList{"banana.jpg>anana0"});
        QVERIFY(page.NewNameExpression().contains(u'?'));
    }

    void pagesInOneThreadKeepTheirOwnRules()
    {
        // Each thread keeps the rule it last read: two pages read in turn, and a page made
        // where another one was, must each find their own.
        auto first = std::make_unique<CRenamePage>();
        CRenamePage second;
        for (CRenamePage *page : {first.get(), &second}) {
            startPage(*page);
            page->SwitchMethod(CRenamePage::WildCard, false);
            page->OnSearchChanged("b*.jpg");
        }
        // Replace texts are set on both pages before either is read, so each page has to use its
        // own rule when it is listed.
        first->OnReplaceChanged("A\\1");
        second.OnReplaceChanged("B\\1");
        QCOMPARE(listing(*first), QStringList{"banana.jpg>Aanana"});
        QCOMPARE(listing(second), QStringList{"banana.jpg>Banana"});
        first->OnReplaceChanged("C\\1");
        QCOMPARE(listing(second), QStringList{"banana.jpg>Banana"});
        QCOMPARE(listing(*first), QStringList{"banana.jpg>Canana"});
        // first is destroyed and third is made right afterwards, possibly at the same address, yet
        // third must not pick up first's rule.
        first.reset();
        auto third = std::make_unique<CRenamePage>();
        startPage(*third);
        third->SwitchMethod(CRenamePage::WildCard, false);
        third->OnSearchChanged("b*.jpg");
        third->OnReplaceChanged("D\\1");
        QCOMPARE(listing(*third), QStringList{"banana.jpg>Danana"});
        QCOMPARE(listing(second), QStringList{"banana.jpg>Banana"});
    }

    // NeedsRescan compares the current folder and search with the key it last saw: the first call
    // has no key yet and returns true, and an identical second call returns false.
    void needsRescanFollowsFolderAndSearch()
    {
        CRenamePage page;
        startPage(page);
        page.setMethod(CRenamePage::WildCard);
        page.Reload(true);
        QVERIFY(page.NeedsRescan());  // first key
        QVERIFY(!page.NeedsRescan()); // same folder and search
        // A new search text under WildCard changes the key and asks for a rescan.
        page.setSearchText("a*");
        QVERIFY(page.NeedsRescan());
        page.setMethod(CRenamePage::CharTrans);
        page.setSearchText("b");
        QVERIFY(!page.NeedsRescan()); // translation never rescans for its search
    }

    // A preset with another search rescans for the pattern methods (the new file shows up)
    // and only recomputes names for translation.
    void presetRescansOnlyPatternMethods_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("rescans");
        QTest::newRow("wildcard") << int(CRenamePage::WildCard) << true;
        QTest::newRow("regexp") << int(CRenamePage::RegExp) << true;
        QTest::newRow("translation") << int(CRenamePage::CharTrans) << false;
    }

    // Uses its own folder because it adds a file while the test runs. a.txt is listed first, and
    // b.txt is created afterwards so that only a rescan can show it.
    void presetRescansOnlyPatternMethods()
    {
        QFETCH(int, method);
        QFETCH(bool, rescans);
        QTemporaryDir dir;
        touch(dir.filePath("a.txt"));
        CRenamePage page;
        page.setSynchronous(true);
        page.setCurrentFolder(dir.path());
        page.setMethod(method);
        // "." and "*" each match any non-empty name in their own syntax, so the first listing has
        // exactly one row.
        page.setSearchText(method == CRenamePage::RegExp ? "." : "*");
        page.Reload(true);
        QCOMPARE(page.rowCount(), 1);
        touch(dir.filePath("b.txt"));
        const QString search = method == CRenamePage::RegExp ? "txt" : "*.txt";
        // The empty QString means no script language. CharTrans gets "a" as its search because
        // translation takes character lists, not patterns.
        page.ApplyPreset(method, QString(), method == CRenamePage::CharTrans ? "a" : search, "x",
                         false);
        QCOMPARE(page.rowCount(), rescans ? 2 : 1);
    }

    // A non-empty language in a preset turns scripting on and stores that language; an empty one
    // turns scripting off again.
    void presetLanguageSwitchesScripting()
    {
        CRenamePage page;
        startPage(page);
        page.ApplyPreset(CRenamePage::WildCard, "JScript", "*", "", false);
        QVERIFY(page.settings().useScript);
        QCOMPARE(page.settings().scriptLanguage, QString("JScript"));
        page.ApplyPreset(CRenamePage::WildCard, QString(), "*", "", false);
        QVERIFY(!page.settings().useScript);
    }

    // The settings file lives in a temporary home, so loadPageSettings starts from an empty file.
    // With nothing stored, the method read back is WildCard.
    void methodsKeepTheirOwnTexts()
    {
        QTemporaryDir home;
        CIniFile ini(home.filePath("Vexmoor.ini"));
        CRenamePage page;
        startPage(page);
        page.loadPageSettings(&ini);
        page.SwitchAdvanced(true, true);
        QCOMPARE(page.method(), int(CRenamePage::WildCard));

        page.OnSearchChanged("*.txt");
        page.OnReplaceChanged("say \"\\1\"");
        page.updateHistories();
        // RegExp has no stored texts yet, so switching to it shows an empty search rather than
        // WildCard's "*.txt".
        page.SwitchMethod(CRenamePage::RegExp, true);
        QCOMPARE(page.searchText(), QString());
        page.OnSearchChanged("(.*)");
        page.OnReplaceChanged("\\1_x");
        page.updateHistories();
        page.SwitchMethod(CRenamePage::WildCard, true);

        // Switching back restores WildCard's search and replace, and each method keeps a history
        // holding only its own entries.
        QCOMPARE(page.searchText(), QString("*.txt"));
        QCOMPARE(page.replaceText(), QString("say \"\\1\""));
        QCOMPARE(page.searchHistory(), QStringList{"*.txt"});
        QCOMPARE(page.replaceHistory(), QStringList{"say \"\\1\""});

        // A new page reads the same state back from the settings file.
        page.SaveMethodTexts(true);
        // The replace text contains quotes and a backslash, so this also checks that such text
        // survives the round trip through the settings file unchanged.
        CRenamePage again;
        again.setSynchronous(true);
        again.loadPageSettings(&ini);
        QVERIFY(again.advanced());
        QCOMPARE(again.method(), int(CRenamePage::WildCard));
        QCOMPARE(again.replaceText(), QString("say \"\\1\""));
        again.SwitchMethod(CRenamePage::RegExp, true);
        QCOMPARE(again.searchText(), QString("(.*)"));
        QCOMPARE(again.replaceHistory(), QStringList{"\\1_x"});
    }

    // No filter history is stored yet, so loading fills the history with defaultFilterList.
    void defaultFiltersOnlyWhenTheHistoryIsEmpty()
    {
        QTemporaryDir home;
        CIniFile ini(home.filePath("Vexmoor.ini"));
        CRenamePage page;
        page.loadPageSettings(&ini);
        QCOMPARE(page.filterHistory(), CRenamePage::defaultFilterList());
        page.setFilterText("raw;cr2");
        page.updateHistories();
        // The saved history is the new entry followed by the defaults already held, so the second
        // page reads "raw;cr2" first and one more entry than the defaults.
        page.SaveFilterHistory();
        CRenamePage again;
        again.loadPageSettings(&ini);
        QCOMPARE(again.filterHistory().first(), QString("raw;cr2"));
        QCOMPARE(again.filterHistory().size(), CRenamePage::defaultFilterList().size() + 1);
    }

    // Histories list the most recent entry first and hold no duplicates; search and replace
    // entries are compared case-sensitively, filters case-insensitively.
    void historyMovesEntriesToTheTop_data()
    {
        QTest::addColumn<QStringList>("texts"); // search texts run one after the other
        QTest::addColumn<QStringList>("search");
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QStringList>("filterHistory");
        QTest::newRow("repeated entry moves up")
            << QStringList{"a", "b", "a"} << QStringList{"a", "b"} << QStringList{}
            << QStringList{};
        QTest::newRow("entry on top stays") << QStringList{"a", "b", "b"} << QStringList{"b", "a"}
                                            << QStringList{} << QStringList{};
        QTest::newRow("upper-case rule kept beside lower-case one")
            << QStringList{"\\u\\1", "\\U\\1"} << QStringList{"\\U\\1", "\\u\\1"} << QStringList{}
            << QStringList{};
        // Search entries compare case-sensitively: after "a", "b", "A", "a" the history is "a",
        // "A", "b", with the repeated "a" moved back to the top.
        QTest::newRow("case-different rule goes on top")
            << QStringList{"a", "b", "A", "a"} << QStringList{"a", "A", "b"} << QStringList{}
            << QStringList{};
        // Filters compare case-insensitively: after "jpg", "png", "JPG", the later spelling
        // replaces the earlier one and ends up on top.
        QTest::newRow("filters still ignore case")
            << QStringList{} << QStringList{} << QStringList{"jpg", "png", "JPG"}
            << QStringList{"JPG", "png"};
    }

    void historyMovesEntriesToTheTop()
    {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, search);
        QFETCH(QStringList, filters);
        QFETCH(QStringList, filterHistory);
        CRenamePage page;
        // The same text goes into search and replace, so both histories must come out identical.
        for (const QString &text : texts) {
            page.setSearchText(text);
            page.setReplaceText(text);
            page.updateHistories();
        }
        QCOMPARE(page.searchHistory(), search);
        QCOMPARE(page.replaceHistory(), search);
        for (const QString &filter : filters) {
            page.setFilterText(filter);
            page.updateHistories();
        }
        // Only the leading entries are compared, so anything that follows them in the filter
        // history does not affect the result.
        QCOMPARE(page.filterHistory().mid(0, filterHistory.size()), filterHistory);
    }

    void historyKeepsTenEntries()
    {
        CRenamePage page;
        // Twenty distinct entries go in, and the history keeps only the newest kHistorySize of
        // them.
        for (int i = 0; i < 20; ++i) {
            page.setSearchText(QString::number(i));
            page.updateHistories();
        }
        QCOMPARE(page.searchHistory().size(), CRenamePage::kHistorySize);

        // Leading and trailing ";" separators are dropped when the filter text is stored in the
        // history.
        page.setFilterText(";jpg;png;");
        page.updateHistories();
        QCOMPARE(page.filterText(), QString("jpg;png"));
    }

    // writeLogHeader stores the folder, search and replace in the log's description, where
    // UndoLog::splitDescription reads them back, and it updates the histories as well.
    void logHeaderNamesTheRuleAndUpdatesHistories()
    {
        QTemporaryDir home;
        CRenamePage page;
        startPage(page);
        page.setSearchText("*.txt");
        page.setReplaceText("\\1_?");
        UndoLog log;
        QVERIFY(log.create(home.filePath("Rename.log")));
        QVERIFY(page.writeLogHeader(&log));
        QVERIFY(log.close());
        const Result<UndoLog::Contents> contents = UndoLog::read(home.filePath("Rename.log"));
        QVERIFY(contents);
        const UndoLog::Description description = UndoLog::splitDescription(contents->description);
        QCOMPARE(description.folder, m_dir.path());
        QCOMPARE(description.search, QString("*.txt"));
        QCOMPARE(description.replace, QString("\\1_?"));
        QCOMPARE(page.searchHistory(), QStringList{"*.txt"});
        QVERIFY(page.writeLogHeader(nullptr)); // unlogged modes still update the histories
        QCOMPARE(page.replaceHistory(), QStringList{"\\1_?"});
    }

    // Text taken from the current name is never read as a meta-expression, a numbering run
    // or a random digit: "?", "*", "\\" and "%" are legal in Linux names. In the expected
    // names "#" stands for a random digit; the file is dated 5 March 2024.
    void nameTextStaysLiteral_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("replace");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        const int wildcard = CRenamePage::WildCard;
        const int regExp = CRenamePage::RegExp;
        const int translation = CRenamePage::CharTrans;
        // bytes is a name built through FileName::decode from raw bytes, followed by a private-use
        // character; the last two rows check that it passes through renaming unchanged.
        const QString bytes = FileName::decode(QByteArray("a\x80?\xff", 4)) + QChar(0xE000);

        QTest::newRow("wildcard: ? of the name not numbered") << wildcard << "*.txt"
                                                              << "\\1.md"
                                                              << "Why?.txt"
                                                              << "Why?.md";
        QTest::newRow("wildcard: * of the name not randomised") << wildcard << "*.txt"
                                                                << "\\1.md"
                                                                << "a*b.txt"
                                                                << "a*b.md";
        QTest::newRow("wildcard: \\Y of the name not a date") << wildcard << "*.txt"
                                                              << "\\1.md"
                                                              << "p\\Yq.txt"
                                                              << "p\\Yq.md";
        QTest::newRow("regexp: untouched ? not numbered") << regExp << "\\.txt$"
                                                          << ".md"
                                                          << "Why?.txt"
                                                          << "Why?.md";
        QTest::newRow("regexp: untouched * not randomised") << regExp << "\\.txt$"
                                                            << ".md"
                                                            << "a*b.txt"
                                                            << "a*b.md";
        QTest::newRow("regexp: untouched \\Y not a date") << regExp << "\\.txt$"
                                                          << ".md"
                                                          << "p\\Yq.txt"
                                                          << "p\\Yq.md";
        QTest::newRow("translation: untouched ? not numbered") << translation << "W"
                                                               << "w"
                                                               << "Why?.txt"
                                                               << "why?.txt";
        QTest::newRow("translation: untouched * not randomised") << translation << "a"
                                                                 << "A"
                                                                 << "a*b.txt"
                                                                 << "A*b.txt";
        QTest::newRow("translation: untouched \\Y not a date") << translation << "p"
                                                               << "P"
                                                               << "p\\Yq.txt"
                                                               << "P\\Yq.txt";
        // A backslash that belongs to the name does not protect the next letter from translation:
        // "p\yq" becomes "p\Yq".
        QTest::newRow("translation: translated letter after a name's backslash")
            << translation << "y"
            << "Y"
            << "p\\yq.txt"
            << "p\\Yq.txt";
        // A "?" that comes from the replace list is the only one treated as a counter, so "x.txt"
        // becomes "0.txt".
        QTest::newRow("translation: a ? from the replace list is numbered") << translation << "x"
                                                                            << "?"
                                                                            << "x.txt"
                                                                            << "0.txt";
        QTest::newRow("captures holding ? and *") << wildcard << "*-*"
                                                  << "\\2_\\1"
                                                  << "a?-b*"
                                                  << "b*_a?";
        QTest::newRow("regexp groups holding \\ and %") << regExp << "(.*)-(.*)"
                                                        << "\\2_\\1"
                                                        << "100%-x\\t"
                                                        << "x\\t_100%";
        QTest::newRow("whole name \\0 holding \\m") << wildcard << "*"
                                                    << "\\0"
                                                    << "a\\m?"
                                                    << "a\\m?";
        QTest::newRow("captured \\u is no case escape") << wildcard << "*"
                                                        << "\\1"
                                                        << "a\\ub"
                                                        << "a\\ub";
        QTest::newRow("regexp: captured \\U is no case escape") << regExp << "(.*)\\.txt"
                                                                << "\\1"
                                                                << "a\\Ub.txt"
                                                                << "a\\Ub";
        QTest::newRow("\\u\\1 still upper-cases a capture") << wildcard << "*.txt"
                                                            << "\\u\\1.txt"
                                                            << "why?.txt"
                                                            << "Why?.txt";
        QTest::newRow("upper-cased capture stays literal") << regExp << "(.*)\\.txt"
                                                           << "\\U\\1"
                                                           << "p\\yq?.txt"
                                                           << "P\\YQ?";
        QTest::newRow("typed ?, * and \\Y expand beside literal ones")
            << wildcard << "*.txt"
            << "\\1_??_*_\\Y\\#m%.txt"
            << "W?y*\\Y%.txt"
            << "W?y*\\Y%_00_#_20243%.txt";
        // \1 is the captured "?" and is copied literally, the typed "?*\Y" expands to "0", a digit
        // and "2024", and the unmatched rest "*\Y" of the name stays as it was.
        QTest::newRow("regexp: typed ?, * and \\Y beside literal ones") << regExp << "^(.)"
                                                                        << "\\1?*\\Y"
                                                                        << "?*\\Y"
                                                                        << "?0#2024*\\Y";
        // In the replace text, "\\" is an escaped, literal backslash, and \1 is the whole name
        // "Y". The result is "\Y" as literal text, not the year.
        QTest::newRow("typed backslash before a captured letter") << wildcard << "*"
                                                                  << "\\\\\\1"
                                                                  << "Y"
                                                                  << "\\Y";
        QTest::newRow("escaped bytes and private use round-trip")
            << regExp << "\\.txt$"
            << ".md" << bytes + ".txt" << bytes + ".md";
        // \U upper-cases until \E: only the leading letter of bytes changes case, and the typed
        // "?" after \E still becomes "0".
        QTest::newRow("escaped bytes as a capture") << wildcard << "*.txt"
                                                    << "\\U\\1\\E?.md" << bytes + ".txt"
                                                    << "A" + bytes.mid(1) + "0.md";
    }

    // The file is created through POSIX open on the encoded name, because such a name may not be
    // valid UTF-8 and QFile cannot open it.
    void nameTextStaysLiteral()
    {
        QFETCH(int, method);
        QFETCH(QString, search);
        QFETCH(QString, replace);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        const QByteArray encoded = FileName::encode(path);
        const int fd = ::open(encoded.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        // QTemporaryDir cannot remove a name that is not UTF-8.
        const auto removeFile = qScopeGuard([&] { ::unlink(encoded.constData()); });
        // Setting the access and modification times to noon on 5 March 2024 gives the date escapes
        // a fixed file date, so "\Y" gives 2024 and "\#m" gives 3.
        const QDateTime updated(QDate(2024, 3, 5), QTime(12, 0));
        const timespec times[2] = {{updated.toSecsSinceEpoch(), 0},
                                   {updated.toSecsSinceEpoch(), 0}};
        QCOMPARE(::utimensat(AT_FDCWD, encoded.constData(), times, 0), 0);

        CRenamePage page;
        page.setSynchronous(true);
        page.setTargetMode(CRenameBase::TargetMode::File);
        page.setMethod(method);
        page.setSearchText(search);
        page.setReplaceText(replace);
        QCOMPARE(page.addDroppedPaths({path}), 1);
        const QString newName = page.newName(0);
        // Rows without "#" are compared as encoded bytes, so names holding escaped bytes must
        // match exactly.
        if (!expected.contains(u'#')) {
            QCOMPARE(FileName::encode(newName), FileName::encode(expected));
            return;
        }
        // QRegularExpression::escape turns each "#" into "\#", and replacing that with "\d"
        // accepts any single digit in that place.
        const QString pattern = QRegularExpression::escape(expected).replace("\\#", "\\d");
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(pattern))
                     .match(newName)
                     .hasMatch(),
                 qPrintable(newName));
    }

    // The search "*" lists the four files. Targeting folders as well adds photos, making five
    // rows, and dropping files leaves the folder alone with its name unchanged.
    void targetSwitchesRelist()
    {
        CRenamePage page;
        startPage(page);
        page.setSearchText("*");
        page.Reload(true);
        QCOMPARE(page.rowCount(), 4);
        page.SetTargetFolders(true);
        QCOMPARE(page.rowCount(), 5);
        QVERIFY(page.TargetsFolders());
        page.SetTargetFiles(false);
        QCOMPARE(listing(page), QStringList{"photos>photos"});
    }

    // A name of 200 "a" characters makes the pattern give up on that name. In every row "ab" still
    // matches and becomes "X".
    void expressionGivingUpIsAProblem_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<bool>("completeMatch");
        QTest::addColumn<QStringList>("rows");
        const QString many(200, u'a');
        // In a folder listing the long name is left out whether or not the complete-match test
        // runs.
        QTest::newRow("found name left out by the listing test")
            << false << false << QStringList{"ab>X"};
        QTest::newRow("found name left out by the complete-match test")
            << false << true << QStringList{"ab>X"};
        // A dropped path stays listed even when matching gave up, and it keeps its current name.
        QTest::newRow("dropped name keeps its name")
            << true << false << QStringList{many + u'>' + many, "ab>X"};
    }

    // Uses its own folder holding only the long name and "ab".
    void expressionGivingUpIsAProblem()
    {
        QFETCH(bool, dropped);
        QFETCH(bool, completeMatch);
        QFETCH(QStringList, rows);
        QTemporaryDir dir;
        const QString many = dir.filePath(QString(200, u'a'));
        touch(many);
        touch(dir.filePath("ab"));
        CRenamePage page;
        page.setSynchronous(true);
        page.setMethod(CRenamePage::RegExp);
        page.setSearchText("(a+)+b"); // backtracks beyond Boost's limit on many a's
        page.setReplaceText("X");
        page.setViewOnlyCompleteMatch(completeMatch);
        if (dropped) {
            page.setTargetMode(CRenameBase::TargetMode::File);
            page.addDroppedPaths({many, dir.filePath("ab")});
        } else {
            page.setCurrentFolder(dir.path());
            page.Reload(true);
        }
        QCOMPARE(listing(page), rows);
        // Exactly one problem is recorded: the long name's full path, with a reason saying the
        // match gave up.
        const QList<CRenameBase::Problem> problems = page.problems();
        QCOMPARE(problems.size(), 1);
        QCOMPARE(problems.first().path, many);
        QVERIFY2(problems.first().reason.contains("gave up"), qPrintable(problems.first().reason));

        // The next search that meets no such name has nothing to tell.
        page.setSearchText("b");
        if (dropped)
            page.addDroppedPaths({dir.filePath("ab")});
        else
            page.Reload(true);
        page.RefreshPreview();
        QVERIFY(page.problems().isEmpty());
    }
};

// The page needs no GUI application object. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_RenamePage)
#include "tst_renamepage.moc"
