/*
 * Checks CRenameBase, the base of the rename pages, together with the FolderScan helper that reads
 * folders. TestPage returns a fixed rule or the current name, can refuse to list chosen names, and
 * adds rows by hand through add(). The names() helper turns the rows into relative paths in
 * display order for comparison. The cases cover item fields, numbering and meta-expression
 * expansion, filters and natural ordering, sorting and grouping, and reading real folders with odd
 * names, permissions, large or deep trees and dropped paths. Column layouts and the settings round
 * trip are checked too, and each case uses a temporary folder of its own.
 */
#include "core/filename.h"
#include "core/folders.h"
#include "core/inifile.h"
#include "engine/folderscan.h"
#include "engine/renamebase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

/// A page whose rule returns a fixed expression (or the name when none is set).
class TestPage : public CRenameBase
{
public:
    TestPage()
        : CRenameBase(QStringLiteral("Rename"))
    {
    }
    // A null rule keeps each row's name; any other value, including an empty one, is used as the
    // new name expression.
    QString rule;
    // Returned by TargetsFolders. When true, folder rows are renamed too (folderItemKeepsName) and
    // folders appear among the gathered rows.
    bool folders = false;
    QStringList unlisted; ///< names AddItem does not list
    QString GetHintText() override { return {}; }
    CRenameItem *AddItem(TargetMode list, CRenameItem *parent, const QString &baseFolder,
                         const QString &subPath, const QString &name, bool isFolder, quint64 size,
                         FileTime created, FileTime updated) override
    {
        // Returning null refuses the row; pathsBelowUnlistedFolders shows that objects found below
        // a refused folder are still listed.
        if (unlisted.contains(name))
            return nullptr;
        return CRenameBase::AddItem(list, parent, baseFolder, subPath, name, isFolder, size,
                                    created, updated);
    }
    void ApplyPreset(int, const QString &, const QString &, const QString &, bool) override {}
    QString ApplyRule(const CRenameItem *item) override
    {
        return rule.isNull() ? item->m_strName : rule;
    }
    MarkedText ApplyRuleMarked(const CRenameItem *item) override
    {
        return rule.isNull() ? MarkedText::literal(item->m_strName) : MarkedText::typed(rule);
    }
    int TargetsFolders() override { return folders; }
    QString NewNameExpression() const override { return rule; }
    /// Adds a file-mode row by hand.
    CRenameItem *add(const QString &name, const QString &base = QStringLiteral("/data"),
                     const QString &sub = QString(), CRenameItem *parent = nullptr,
                     bool folder = false, quint64 size = 0)
    {
        // Always passes TargetMode::File with empty times. The row goes through the overridden
        // AddItem, so names in unlisted are refused here as well.
        return AddItem(TargetMode::File, parent, base, sub, name, folder, size, FileTime(),
                       FileTime());
    }
};

// Creates an empty file from the raw encoded path; a failed QVERIFY here returns only from this
// helper.
void touch(const QString &path)
{
    const int fd = ::open(FileName::encode(path).constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
}

// Each row is given as its relative path followed by its name, in display order; for example,
// s.jpg one folder down reads "sub/s.jpg".
QStringList names(TestPage &page)
{
    QStringList out;
    for (int i = 0; i < page.rowCount(); ++i)
        out << page.item(i)->relativePath() + page.item(i)->m_strName;
    return out;
}

} // namespace

class tst_RenameBase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    /// Scripts and settings are looked up in a folder of the test's own.
    void initTestCase() { Folders::setHome(m_home.path()); }
    void titleAndExtension_data();
    void titleAndExtension();
    void rareFields_data();
    void rareFields();
    void folderMatesKeepTheirPlace_data();
    void folderMatesKeepTheirPlace();
    void numbering_data();
    void numbering();
    void metaExpressions_data();
    void metaExpressions();
    void itemMetaTextStaysLiteral_data();
    void itemMetaTextStaysLiteral();
    void groupLabelKeepsNameText();
    void naturalCompare_data();
    void naturalCompare();
    void parseFilter_data();
    void parseFilter();
    void matchesFilter_data();
    void matchesFilter();
    void stopFlagEndsTheReadingOfAFolder_data();
    void stopFlagEndsTheReadingOfAFolder();
    void folderItemKeepsName();
    void unmatchedNameKeepsWildcardCharacters();
    void groupNumberingRestarts();
    void groupsWithoutSort_data();
    void groupsWithoutSort();
    void sortBySizeFoldersFirst();
    void seededShuffleAndDigitsRepeat();
    void typedNameSurvivesUntilRecompute();
    void deleteRowReparentsChildren();
    void pathsBelowUnlistedFolders_data();
    void pathsBelowUnlistedFolders();
    void columnLayout();
    void gatherOrderAndDepth();
    void gatherBadNames();
    void gatherHidesDosSystemBit();
    void gatherOrderIsUpperNameOrder();
    void gatherOrderIgnoresFolderOrder_data();
    void gatherOrderIgnoresFolderOrder();
    void unreadableObjectsAreProblems_data();
    void unreadableObjectsAreProblems();
    void gatherAsyncBatches();
    void droppedPaths();
    void emptyFolderAndDeepTree();
    void groupByDateLabels();
    void dateDigitsAsTheCLibraryWritesThem_data();
    void dateDigitsAsTheCLibraryWritesThem();
    void statusOnDemandGivesListedValues();
    void settingsRoundTrip();
    void saveSettingsTellsAFailedWrite_data();
    void saveSettingsTellsAFailedWrite();
    void keptRowsOutliveThePage();

private:
    // Home folder for the whole run, removed together with its contents when the test object is
    // destroyed.
    QTemporaryDir m_home;
};

void tst_RenameBase::titleAndExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("ext");
    QTest::newRow("no dot") << "README"
                            << "README"
                            << "";
    // The extension starts at the last dot, even when that dot is the first character, so
    // ".profile" has an empty title.
    QTest::newRow("leading only dot") << ".profile"
                                      << ""
                                      << ".profile";
    QTest::newRow("two dots") << "a.b.c"
                              << "a.b"
                              << ".c";
    // A trailing dot on its own is the whole extension.
    QTest::newRow("trailing dot") << "a."
                                  << "a"
                                  << ".";
    QTest::newRow("upper ext") << "IMG.JPG"
                               << "IMG"
                               << ".JPG";
}

void tst_RenameBase::titleAndExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, ext);
    CRenameItem item;
    item.m_strName = name;
    // extensionLower is compared with the lower-cased expectation, so "IMG.JPG" gives ".jpg".
    QCOMPARE(item.title(), title);
    QCOMPARE(item.extension(), ext);
    QCOMPARE(item.extensionLower(), ext.toLower());
}

// Most rows leave these fields alone: an item keeps them out of its own record, so a getter must
// answer the default (done name = name, destination = base folder) until a setter stores more.
void tst_RenameBase::rareFields_data()
{
    QTest::addColumn<QString>("doneName");
    QTest::addColumn<QString>("destFolder");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("scriptError");
    QTest::addColumn<QString>("expectDone");
    QTest::addColumn<QString>("expectDest");
    QTest::newRow("nothing set reads the defaults")
        << QString() << QString() << QString() << QString() << "a.txt"
        << "/base";
    QTest::newRow("done name of its own is kept")
        << "b.txt" << QString() << QString() << QString() << "b.txt"
        << "/base";
    QTest::newRow("destination of its own is kept")
        << QString() << "/other" << QString() << QString() << "a.txt"
        << "/other";
    QTest::newRow("group alone leaves the names at their defaults")
        << QString() << QString() << "2024" << QString() << "a.txt"
        << "/base";
    QTest::newRow("script error alone leaves the names at their defaults")
        << QString() << QString() << QString() << "Script.js:1:1: x"
        << "a.txt"
        << "/base";
}

void tst_RenameBase::folderMatesKeepTheirPlace_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("a changed base folder reached the item's folder mates") << 0;
    QTest::newRow("a changed sub path reached the item's folder mates") << 1;
    QTest::newRow("a changed parent reached the item's folder mates") << 2;
    QTest::newRow("a new place reached the item's folder mates") << 3;
}

void tst_RenameBase::folderMatesKeepTheirPlace()
{
    QFETCH(int, change);
    CRenameItem parent;
    CRenameItem other;
    CRenameItem a;
    CRenameItem b;
    // a and b get the same base, sub path and parent. After the switch changes a, b must still
    // hold exactly what was set here.
    a.setPlace(QStringLiteral("/base"), QStringLiteral("p/x/"), &parent);
    b.setPlace(QStringLiteral("/base"), QStringLiteral("p/x/"), &parent);
    switch (change) {
    case 0:
        a.setBaseFolder(QStringLiteral("/moved"));
        QCOMPARE(a.baseFolder(), QStringLiteral("/moved"));
        break;
    case 1:
        a.setSubPath(QStringLiteral("q/"));
        QCOMPARE(a.subPath(), QStringLiteral("q/"));
        break;
    case 2:
        a.setParent(&other);
        QCOMPARE(a.parent(), &other);
        break;
    case 3:
        // A null parent with an empty sub path leaves the folder as the base plus a slash, so
        // "/else" becomes "/else/".
        a.setPlace(QStringLiteral("/else"), QString(), nullptr);
        QCOMPARE(a.folder(), QStringLiteral("/else/"));
        break;
    }
    QCOMPARE(b.baseFolder(), QStringLiteral("/base"));
    QCOMPARE(b.subPath(), QStringLiteral("p/x/"));
    QCOMPARE(b.parent(), &parent);
    // An item made after the change takes the place asked for, not the changed one.
    CRenameItem c;
    c.setPlace(QStringLiteral("/base"), QStringLiteral("p/x/"), &parent);
    QCOMPARE(c.baseFolder(), QStringLiteral("/base"));
    QCOMPARE(c.subPath(), QStringLiteral("p/x/"));
    QCOMPARE(c.parent(), &parent);
}

void tst_RenameBase::rareFields()
{
    QFETCH(QString, doneName);
    QFETCH(QString, destFolder);
    QFETCH(QString, group);
    QFETCH(QString, scriptError);
    QFETCH(QString, expectDone);
    QFETCH(QString, expectDest);
    // On 64-bit builds an item may take at most 104 bytes; the condition is always true on other
    // builds.
    static_assert(sizeof(void *) != 8 || sizeof(CRenameItem) <= 104,
                  "the fields every row fills stay in one small record");
    CRenameItem item;
    item.m_strName = QStringLiteral("a.txt");
    item.setBaseFolder(QStringLiteral("/base"));
    // A null string in the data means the field is left unset, which differs from setting it to an
    // empty string.
    if (!doneName.isNull())
        item.setDoneName(doneName);
    if (!destFolder.isNull())
        item.setDestFolder(destFolder);
    // Group and script error are set in every row, even when empty, and must still leave the done
    // name and destination at their defaults.
    item.setGroup(group);
    item.setScriptError(scriptError);
    QCOMPARE(item.doneName(), expectDone);
    QCOMPARE(item.destFolder(), expectDest);
    QCOMPARE(item.group(), group);
    QCOMPARE(item.scriptError(), scriptError);
    // None of the setters above may add extra texts or children.
    QVERIFY(item.extraTexts().isEmpty());
    QVERIFY(item.children().isEmpty());

    // Storing the default again makes the field follow the name and the base folder once more.
    item.setDoneName(item.m_strName);
    item.setDestFolder(item.baseFolder());
    item.m_strName = QStringLiteral("c.txt");
    item.setBaseFolder(QStringLiteral("/moved"));
    QCOMPARE(item.doneName(), QStringLiteral("c.txt"));
    QCOMPARE(item.destFolder(), QStringLiteral("/moved"));

    // Adding the same child twice and removing it once leaves one entry, so the children list
    // keeps duplicates.
    CRenameItem child;
    item.addChild(&child);
    item.addChild(&child);
    item.removeChild(&child);
    QCOMPARE(item.children().size(), 1);
}

void tst_RenameBase::numbering_data()
{
    QTest::addColumn<QString>("expr");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("expected");
    // Type 0 is decimal, 1 is hex and 2 is letters, as the rows show. The value is base plus
    // number times the step of 1, so base 1 at row 2 gives 3.
    QTest::newRow("first row") << "IMG_???" << 0 << 1 << 0 << "IMG_001";
    QTest::newRow("third row") << "IMG_???" << 0 << 1 << 2 << "IMG_003";
    QTest::newRow("hex start 9") << "IMG_???" << 1 << 9 << 0 << "IMG_009";
    // Base 9 plus row 1 is 10, written as a in hex and padded to the run's three places.
    QTest::newRow("hex a") << "IMG_???" << 1 << 9 << 1 << "IMG_00a";
    // A value wider than its run is never cut: 123 fills a run of two places.
    QTest::newRow("field widens") << "??" << 0 << 123 << 0 << "123";
    // Letters count from a for 0, so in two places 25 is az and 26 is ba.
    QTest::newRow("alpha 0") << "??" << 2 << 0 << 0 << "aa";
    QTest::newRow("alpha 25") << "??" << 2 << 0 << 25 << "az";
    QTest::newRow("alpha 26") << "??" << 2 << 0 << 26 << "ba";
    QTest::newRow("alpha shortest run everywhere") << "???"
                                                      "-?"
                                                   << 2 << 1 << 0 << "bbb-b";
    // Decimal pads each run to its own width, so 1 becomes 001 in the three-place run and 1 in the
    // one-place run.
    QTest::newRow("decimal runs own width") << "???"
                                               "-?"
                                            << 0 << 1 << 0 << "001-1";
    // Every run gets the same value, 5, padded to its own width: 5, then 05.
    QTest::newRow("same value all runs") << "a?b??" << 0 << 5 << 0 << "a5b05";
    QTest::newRow("many runs") << "?-?"
                                  "?-?"
                               << 1 << 10 << 0 << "a-0a-a";
    // A percent sign is not a numbering character, so it stays as written.
    QTest::newRow("percent kept") << "100%_?" << 0 << 2 << 0 << "100%_2";
    // The minus sign counts inside the width, so -1 in three places is -01.
    QTest::newRow("negative") << "???" << 0 << -1 << 0 << "-01";
    QTest::newRow("zero padded") << "???" << 0 << 0 << 0 << "000";
    // -12 is wider than its single place and is written in full.
    QTest::newRow("negative wider than the run") << "?" << 0 << -12 << 0 << "-12";
    // The largest int plus row 1 must print 2147483648, so the sum does not wrap around.
    QTest::newRow("past the int range") << "?" << 0 << 2147483647 << 1 << "2147483648";
    // An unknown type 7 leaves the ? runs untouched.
    QTest::newRow("unknown type stays") << "x??" << 7 << 1 << 0 << "x??";
}

void tst_RenameBase::numbering()
{
    QFETCH(QString, expr);
    QFETCH(int, type);
    QFETCH(int, base);
    QFETCH(int, number);
    QFETCH(QString, expected);
    TestPage page;
    page.setNumbering(base, 1, type);
    CRenameItem item;
    QCOMPARE(page.ApplyNumbering(&item, expr, number), expected);
    // Number -1 leaves every run as typed, whatever the numbering settings are.
    QCOMPARE(page.ApplyNumbering(&item, expr, -1), expr); // -1 leaves the runs
}

void tst_RenameBase::metaExpressions_data()
{
    QTest::addColumn<QString>("expr");
    QTest::addColumn<bool>("script");
    QTest::addColumn<QString>("expected");
    // With the update time set below, \t, \Y, \m, \d and \e give the title, the four-digit year,
    // the two-digit month and day, and the extension with its dot.
    QTest::newRow("title date ext") << "\\t_\\Y\\m\\d\\e" << false << "photo_20240305.jpg";
    // The # form drops leading zeros: month 3, day 5 and hour 7 are written as single digits.
    QTest::newRow("no leading zero") << "\\#m-\\#d-\\#H" << false << "3-5-7";
    // \f is the name of the item's own folder (2024 from sub path "2024/") and \F is the name of
    // the folder above it (data).
    QTest::newRow("folder names") << "\\F_\\f" << false << "data_2024";
    // \P writes the full folder path with every slash turned into %, since a slash cannot stand
    // inside a file name.
    QTest::newRow("path escaped") << "\\P" << false << "%data%2024%";
    // With the script step on, the rule is code, so the quoted path reaches the result with its
    // slashes.
    QTest::newRow("path with script") << "'\\P'" << true << "/data/2024/";
    // \: is the size in plain digits and \; is the size as the system locale writes it, so the
    // expected text is built with QLocale at run time.
    QTest::newRow("sizes") << "\\:|\\;" << false
                           << QStringLiteral("1234567|%1").arg(QLocale::system().toString(1234567));
    QTest::newRow("empty is current name") << "" << false << "photo.jpg";
    QTest::newRow("unknown escape kept") << "\\q\\\\t" << false << "\\q\\photo";
    // Each * becomes a random digit, so the ## marker makes the case check only for two digits.
    QTest::newRow("random digits") << "**" << false << "##";
}

void tst_RenameBase::metaExpressions()
{
    QFETCH(QString, expr);
    QFETCH(bool, script);
    QFETCH(QString, expected);
    TestPage page;
    page.setSynchronous(true);
    page.rule = expr;
    page.SetScriptLanguage(QStringLiteral("JScript"));
    page.SetUseScript(script);
    CRenameItem *item = page.add(QStringLiteral("photo.jpg"), QStringLiteral("/data"),
                                 QStringLiteral("2024/"), nullptr, false, 1234567);
    // The update time that the date meta-expressions read.
    item->m_dtUpdated = FileTime::fromDateTime(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
    const QString name = page.GetNewName(item, 0);
    if (expected == u"##") {
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d$")).match(name).hasMatch());
        return;
    }
    QCOMPARE(name, expected);
}

// What the item meta-expressions put in comes from names and folders: it is never expanded,
// numbered or randomised afterwards.
void tst_RenameBase::itemMetaTextStaysLiteral_data()
{
    QTest::addColumn<QString>("expr");
    QTest::addColumn<bool>("script");
    QTest::addColumn<QString>("expected");
    QTest::newRow("title holding ? and \\Y") << "\\t_??" << false << "t?\\Y*_07";
    // The extension .j*%g keeps its * and %, since * would otherwise become a random digit.
    QTest::newRow("extension holding * and %") << "x\\e" << false << "x.j*%g";
    QTest::newRow("folder names holding \\m and ?") << "\\F-\\f" << false << "a?b-\\m*";
    QTest::newRow("path holding \\d") << "\\P" << false << "%a?b%\\m*%";
    // The script step gets code: the JScript string literal reads "\\m" as "m".
    QTest::newRow("path with script") << "'\\P'" << true << "/a?b/m*/";
    QTest::newRow("date meta beside title") << "\\Y\\t" << false << "2024t?\\Y*";
}

void tst_RenameBase::itemMetaTextStaysLiteral()
{
    QFETCH(QString, expr);
    QFETCH(bool, script);
    QFETCH(QString, expected);
    TestPage page;
    page.setSynchronous(true);
    page.SetScriptLanguage(QStringLiteral("JScript"));
    page.SetUseScript(script);
    page.setNumbering(7, 1, CRenameBase::NumberDecimal);
    page.rule = expr;
    // The name, the base folder and the sub path all hold characters that the expander would
    // otherwise act on.
    CRenameItem *item =
        page.add(QStringLiteral("t?\\Y*.j*%g"), QStringLiteral("/a?b"), QStringLiteral("\\m*/"));
    item->m_dtUpdated = FileTime::fromDateTime(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
    QCOMPARE(page.GetNewName(item, 0), expected);
}

void tst_RenameBase::groupLabelKeepsNameText()
{
    TestPage page;
    CRenameItem *item = page.add(QStringLiteral("p\\Yq.txt"), QStringLiteral("/x\\d"));
    item->m_dtUpdated = FileTime::fromDateTime(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
    // FormatItemText builds the group label the same way: title and folder are copied as text, and
    // only \Y is expanded.
    QCOMPARE(page.FormatItemText(item, QStringLiteral("\\t \\f \\Y")),
             QStringLiteral("p\\Yq x\\d 2024"));
}

void tst_RenameBase::naturalCompare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    QTest::newRow("numbers by value") << "img2"
                                      << "img10" << -1;
    QTest::newRow("leading numbers") << "10x"
                                     << "9x" << 1;
    QTest::newRow("case ignored") << "ABC"
                                  << "abc" << 0;
    // The digits after the dot are compared as a fraction, 0.5 against 0.25, so v1.5 sorts after
    // v1.25.
    QTest::newRow("decimal fraction") << "v1.5"
                                      << "v1.25" << 1;
    // Only the first number is compared by value; after the equal 1s, y10 against y2 compares as
    // text, where 1 comes before 2.
    QTest::newRow("only first number") << "x1y10"
                                       << "x1y2" << -1;
    QTest::newRow("plain text") << "apple"
                                << "banana" << -1;
    // Runs of 400 and 401 nines are far beyond any integer type, yet the longer run must still
    // compare as the larger.
    QTest::newRow("huge numbers") << QString(400, u'9') << QString(401, u'9') << -1;
}

void tst_RenameBase::naturalCompare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    QCOMPARE(CRenameBase::naturalCompare(a, b), order);
    // Swapping the arguments must negate the result, so every row checks both orders.
    QCOMPARE(CRenameBase::naturalCompare(b, a), -order);
}

void tst_RenameBase::parseFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("list");
    QTest::newRow("extensions") << "jpg;png" << QStringList{"*.jpg", "*.png"};
    // A piece that holds a dot but no wildcard matches anywhere in the name.
    QTest::newRow("dotted piece") << "a.b" << QStringList{"*a.b*"};
    // An empty filter lists everything as *.*.
    QTest::newRow("empty") << "" << QStringList{"*.*"};
    // A colon separates pieces just like a semicolon, and pieces that already hold wildcards pass
    // through unchanged.
    QTest::newRow("colon and wildcards") << "*.txt:IMG_*.*" << QStringList{"*.txt", "IMG_*.*"};
    // Empty pieces between or around separators are dropped.
    QTest::newRow("stray separators") << ";;jpg;" << QStringList{"*.jpg"};
}

void tst_RenameBase::parseFilter()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, list);
    QCOMPARE(CRenameBase::parseFilter(filter), list);
}

// A folder of a million entries takes seconds to read: a stop must not wait for its end.
void tst_RenameBase::stopFlagEndsTheReadingOfAFolder_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("a stop waited for the whole big folder") << true;
    QTest::newRow("no stop cut the reading short") << false;
}

void tst_RenameBase::stopFlagEndsTheReadingOfAFolder()
{
    QFETCH(bool, stop);
    QTemporaryDir dir;
    constexpr int kEntries = 3000;
    for (int i = 0; i < kEntries; ++i) {
        const int fd = ::open(QFile::encodeName(dir.filePath(QString::number(i))).constData(),
                              O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    // The flag is set before the folder is even opened. With it set, the read must end with
    // ECANCELED; with it clear, all 3000 entries must be read.
    const std::atomic<bool> flag{stop};
    FolderScan scan;
    scan.setStopFlag(&flag);
    QVERIFY(scan.open(QFile::encodeName(dir.path()), false));
    const Result<void> read = scan.readEntries();
    if (stop) {
        QVERIFY(!read);
        QCOMPARE(read.error().code, ECANCELED);
    } else {
        QVERIFY(read);
        QCOMPARE(int(scan.entries().size()), kEntries);
    }
}

void tst_RenameBase::matchesFilter_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("match");
    QTest::newRow("case-insensitive") << "*.jpg"
                                      << "A.JPG" << true;
    // *.* also matches a name that has no dot.
    QTest::newRow("star dot star no dot") << "*.*"
                                          << "README" << true;
    QTest::newRow("question mark") << "a?c"
                                   << "abc" << true;
    QTest::newRow("too short") << "a?c"
                               << "ac" << false;
    // *. matches a name without an extension.
    QTest::newRow("star dot matches no ext") << "*."
                                             << "README" << true;
    // Sixty stars before x, tried against 5000 letters a, must end with false without the time the
    // backtracking would otherwise take.
    QTest::newRow("many stars no blowup")
        << QString(60, u'*') + u'x' << QString(5000, u'a') << false;
    // A star may match nothing, so .jpg on its own matches *.jpg.
    QTest::newRow("suffix is the whole name") << "*.jpg"
                                              << ".jpg" << true;
    QTest::newRow("suffix longer than the name") << "*.jpeg"
                                                 << "a.jpg" << false;
    QTest::newRow("suffix only near the end") << "*.jpg"
                                              << "a.jpg.txt" << false;
    // Case is ignored beyond ASCII too: é matches É.
    QTest::newRow("suffix of non-ASCII letters ignores case") << "*.\u00e9t\u00e9"
                                                              << "x.\u00c9T\u00c9" << true;
    // A suffix needs no dot and ignores case: *tiff matches scan.TIFF.
    QTest::newRow("suffix without a dot") << "*tiff"
                                          << "scan.TIFF" << true;
}

void tst_RenameBase::matchesFilter()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, match);
    QCOMPARE(FolderScan::matchesFilter(pattern, name), match);
}

void tst_RenameBase::folderItemKeepsName()
{
    TestPage page;
    page.setSynchronous(true);
    page.rule = QStringLiteral("X");
    CRenameItem *folder =
        page.add(QStringLiteral("dir"), QStringLiteral("/data"), QString(), nullptr, true);
    // While TargetsFolders is false, a folder row keeps its name even under rule X.
    QCOMPARE(page.GetNewName(folder, 0), QStringLiteral("dir"));
    // Clearing the valid flag makes the next call compute the name again, now with folders turned
    // on.
    folder->m_bNewNameValid = 0;
    page.folders = true;
    QCOMPARE(page.GetNewName(folder, 0), QStringLiteral("X"));
}

void tst_RenameBase::unmatchedNameKeepsWildcardCharacters()
{
    // A rule without a result keeps the name; "?" and "*" are legal in Linux names.
    TestPage page;
    // An empty but non-null rule reaches ApplyRule, and its empty result keeps the old name.
    page.rule = QStringLiteral("");
    for (const QString &name : {QStringLiteral("x?.txt"), QStringLiteral("a*b")}) {
        CRenameItem *item = page.add(name);
        QCOMPARE(page.GetNewName(item, 0), name);
    }
    // Called with number 0, the ? gives 0 and the * gives a random digit, so only the shape of the
    // name is checked.
    page.rule = QStringLiteral("IMG_?*");
    CRenameItem *item = page.add(QStringLiteral("c.txt"));
    const QString numbered = page.GetNewName(item, 0);
    QVERIFY2(QRegularExpression(QStringLiteral("^IMG_0[0-9]$")).match(numbered).hasMatch(),
             qPrintable(numbered));
}

void tst_RenameBase::groupNumberingRestarts()
{
    TestPage page;
    page.setSynchronous(true);
    page.setTargetMode(CRenameBase::TargetMode::File);
    page.rule = QStringLiteral("n?");
    page.add(QStringLiteral("b"), QStringLiteral("/x"));
    page.add(QStringLiteral("a"), QStringLiteral("/y"));
    page.add(QStringLiteral("c"), QStringLiteral("/x"));
    page.add(QStringLiteral("d"), QStringLiteral("/y"));
    // Grouping by folder puts the /x rows before the /y rows and restarts the number in each
    // group, so b, c, a and d get n0, n1, n0 and n1.
    page.SetGroupMode(CRenameBase::GroupInFolder);
    page.sortItems(CRenameBase::ColumnName, true);
    QCOMPARE(names(page), (QStringList{"b", "c", "a", "d"}));
    QStringList got;
    for (int i = 0; i < page.rowCount(); ++i)
        got << page.newName(i);
    QCOMPARE(got, (QStringList{"n0", "n1", "n0", "n1"}));
    // Descending keeps the group order, reverses inside the groups.
    page.sortItems(CRenameBase::ColumnName, false);
    QCOMPARE(names(page), (QStringList{"c", "b", "d", "a"}));
}

void tst_RenameBase::groupsWithoutSort_data()
{
    QTest::addColumn<QStringList>("files"); // "path" or "path@day of March 2024"
    QTest::addColumn<int>("group");
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<QStringList>("rows"); // "path>new name" in display order

    // With no sort asked for, the jpg group is shown first with 0, then the txt rows a and c get 0
    // and 1.
    QTest::newRow("extension groups interleaved in found order")
        << QStringList{"a.txt", "b.jpg", "c.txt"} << int(CRenameBase::GroupExtension) << false
        << QStringList{"b.jpg>0", "a.txt>0", "c.txt>1"};
    // b and d, on day 5, come before a and c, on day 6, and each pair is numbered 0 and 1.
    QTest::newRow("date groups interleaved in found order")
        << QStringList{"a@6", "b@5", "c@6", "d@5"} << int(CRenameBase::GroupDate) << false
        << QStringList{"b>0", "d>1", "a>0", "c>1"};
    QTest::newRow("folder groups of a recursive search")
        << QStringList{"a", "s/b", "s/c", "z"} << int(CRenameBase::GroupInFolder) << true
        << QStringList{"a>0", "z>1", "s/b>0", "s/c>1"};
}

void tst_RenameBase::groupsWithoutSort()
{
    QFETCH(QStringList, files);
    QFETCH(int, group);
    QFETCH(bool, recursive);
    QFETCH(QStringList, rows);
    QTemporaryDir dir;
    for (const QString &line : files) {
        // The part before @ is the path below the temporary folder; the folders above it are
        // created first.
        const QString path = dir.path() + u'/' + line.section(u'@', 0, 0);
        QVERIFY(QDir().mkpath(path.left(path.lastIndexOf(u'/'))));
        touch(path);
        if (line.contains(u'@')) {
            // The number after @ becomes the day of the month of the file's modification time.
            const QDateTime when(QDate(2024, 3, line.section(u'@', 1).toInt()), QTime(12, 0));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
        }
    }
    TestPage page;
    page.setSynchronous(true);
    page.rule = QStringLiteral("?");
    page.setRecursion(recursive, 0);
    page.SetGroupMode(group);
    page.setCurrentFolder(dir.path());
    page.Reload(true);
    QStringList got;
    for (int row = 0; row < page.rowCount(); ++row)
        got << names(page).at(row) + u'>' + page.newName(row);
    QCOMPARE(got, rows);
}

void tst_RenameBase::sortBySizeFoldersFirst()
{
    TestPage page;
    page.setSynchronous(true);
    page.setTargetMode(CRenameBase::TargetMode::File);
    page.add(QStringLiteral("big"), QStringLiteral("/a"), {}, nullptr, false, 100);
    page.add(QStringLiteral("dir"), QStringLiteral("/a"), {}, nullptr, true, 0);
    page.add(QStringLiteral("small2"), QStringLiteral("/c"), {}, nullptr, false, 5);
    page.add(QStringLiteral("small1"), QStringLiteral("/b"), {}, nullptr, false, 5);
    // The folder comes first, then the files by size. The two 5-byte files come out small1 before
    // small2, even though they were added in the other order.
    page.sortItems(CRenameBase::ColumnSize, true);
    QCOMPARE(names(page), (QStringList{"dir", "small1", "small2", "big"}));
    // After a shuffle, the rows must stand in ascending order of their shuffle keys.
    page.shuffle();
    QCOMPARE(page.rowCount(), 4);
    for (int i = 1; i < page.rowCount(); ++i)
        QVERIFY(page.item(i - 1)->m_nShuffleKey <= page.item(i)->m_nShuffleKey);
}

void tst_RenameBase::seededShuffleAndDigitsRepeat()
{
    // A preview and the run after it are two pages: with one seed they must agree.
    auto run = [](quint32 seed) {
        TestPage page;
        page.setSynchronous(true);
        page.setTargetMode(CRenameBase::TargetMode::File);
        page.setRandomSeed(seed);
        // Six stars give six random digits per name, drawn from the same seed as the shuffle.
        page.rule = QStringLiteral("r******");
        for (int i = 0; i < 20; ++i)
            page.add(QStringLiteral("f%1").arg(i));
        page.shuffle();
        QStringList out;
        for (int i = 0; i < page.rowCount(); ++i)
            out << page.item(i)->m_strName + u'>' + page.newName(i);
        return out;
    };
    const QStringList first = run(42);
    QCOMPARE(run(42), first);
    // A different seed must change the result, and no * may be left in any name.
    QVERIFY(run(43) != first);
    QVERIFY(!first.join(QString()).contains(u'*'));
}

void tst_RenameBase::typedNameSurvivesUntilRecompute()
{
    TestPage page;
    page.setSynchronous(true);
    page.setTargetMode(CRenameBase::TargetMode::File);
    page.rule = QStringLiteral("R");
    page.add(QStringLiteral("a"));
    page.add(QStringLiteral("b"));
    QCOMPARE(page.newName(0), QStringLiteral("R"));
    // A typed name is accepted; an empty one is refused and leaves "typed" in place.
    QVERIFY(page.setTypedNewName(0, QStringLiteral("typed")));
    QVERIFY(!page.setTypedNewName(0, QString()));
    page.sortItems(CRenameBase::ColumnName, true); // no "?": the order does not recompute
    page.setNumbering(5, 2, 1);                    // no "?": nothing to recompute
    page.setUseUpdatedTime(false);                 // no date meta-expression either
    QCOMPARE(page.newName(0), QStringLiteral("typed"));
    page.rule = QStringLiteral("R?");
    // Base 6 with step 2 gives R6 for row 0 and R8 for row 1, replacing the typed name.
    page.setNumbering(6, 2, 0); // now numbers matter: every name is recomputed
    QCOMPARE(page.newName(0), QStringLiteral("R6"));
    QCOMPARE(page.newName(1), QStringLiteral("R8"));
    page.rule = QStringLiteral("R");
    // Without a numbering change, RefreshPreview is what makes the new rule show.
    page.RefreshPreview();
    QCOMPARE(page.newName(0), QStringLiteral("R"));
}

void tst_RenameBase::deleteRowReparentsChildren()
{
    TestPage page;
    page.setSynchronous(true);
    page.setTargetMode(CRenameBase::TargetMode::File);
    CRenameItem *top =
        page.add(QStringLiteral("top"), QStringLiteral("/base"), QString(), nullptr, true);
    CRenameItem *mid =
        page.add(QStringLiteral("mid"), QStringLiteral("/base"), QStringLiteral("top/"), top, true);
    CRenameItem *leaf =
        page.add(QStringLiteral("leaf"), QStringLiteral("/base"), QStringLiteral("mid/"), mid);
    QCOMPARE(leaf->fullPath(), QStringLiteral("/base/top/mid/leaf"));
    // Deleting the top folder row leaves mid without a parent. Its base folder takes in top's
    // name, so its full path and leaf's full path stay the same.
    QVERIFY(page.deleteRows({0}));
    QCOMPARE(page.rowCount(), 2);
    QCOMPARE(mid->parent(), nullptr);
    QCOMPARE(mid->baseFolder(), QStringLiteral("/base/top"));
    QCOMPARE(mid->fullPath(), QStringLiteral("/base/top/mid"));
    QCOMPARE(leaf->fullPath(), QStringLiteral("/base/top/mid/leaf"));
    // Deleting leaf, which is now row 1, also removes it from mid's children.
    QVERIFY(page.deleteRows({1}));
    QVERIFY(mid->children().isEmpty());

    // The numbers close up behind removed rows.
    page.rule = QStringLiteral("n?");
    page.add(QStringLiteral("x"));
    page.add(QStringLiteral("y"));
    // y is row 2 and gets n2; once row 0 is deleted, y moves to row 1 and its number follows as
    // n1.
    QCOMPARE(page.newName(2), QStringLiteral("n2"));
    QVERIFY(page.deleteRows({0}));
    QCOMPARE(page.newName(1), QStringLiteral("n1"));
}

void tst_RenameBase::pathsBelowUnlistedFolders_data()
{
    QTest::addColumn<QStringList>("tree");     // "name/" is a folder
    QTest::addColumn<QStringList>("unlisted"); // names the page does not list
    QTest::addColumn<QStringList>("deleted");  // names whose rows are deleted
    QTest::addColumn<QStringList>("rows");     // "path|parent|sub path" of every row left

    // x is refused, so a2 hangs from a1 with sub path a1/x/, and its path still passes through x.
    QTest::newRow("child below an unlisted folder keeps its listed ancestor")
        << QStringList{"a1/", "a1/x/", "a1/x/a2"} << QStringList{"x"} << QStringList{}
        << QStringList{"a1||", "a1/x/a2|a1|a1/x/"};
    QTest::newRow("two unlisted folders in a row")
        << QStringList{"a1/", "a1/x/", "a1/x/y/", "a1/x/y/a2"} << QStringList{"x", "y"}
        << QStringList{} << QStringList{"a1||", "a1/x/y/a2|a1|a1/x/y/"};
    QTest::newRow("unlisted folder above every listed one")
        << QStringList{"x/", "x/a1/", "x/a1/a2"} << QStringList{"x"} << QStringList{}
        << QStringList{"x/a1||x/", "x/a1/a2|a1|a1/"};
    QTest::newRow("deleted folder with a listed parent becomes an unlisted one")
        << QStringList{"a1/", "a1/b/", "a1/b/c"} << QStringList{} << QStringList{"b"}
        << QStringList{"a1||", "a1/b/c|a1|a1/b/"};
    QTest::newRow("deleted folder below an unlisted one")
        << QStringList{"a1/", "a1/x/", "a1/x/b/", "a1/x/b/c"} << QStringList{"x"}
        << QStringList{"b"} << QStringList{"a1||", "a1/x/b/c|a1|a1/x/b/"};
    // Deleting a1 hands its base to the rows below. d becomes a top row, e keeps d as parent with
    // sub path d/, and c, under the unlisted x, has no parent and sub path x/.
    QTest::newRow("deleted top folder hands its base to the rows below")
        << QStringList{"a1/", "a1/x/", "a1/x/c", "a1/d/", "a1/d/e"} << QStringList{"x"}
        << QStringList{"a1"} << QStringList{"a1/d||", "a1/d/e|d|d/", "a1/x/c||x/"};
}

void tst_RenameBase::pathsBelowUnlistedFolders()
{
    QFETCH(QStringList, tree);
    QFETCH(QStringList, unlisted);
    QFETCH(QStringList, deleted);
    QFETCH(QStringList, rows);
    QTemporaryDir dir;
    const QString root = dir.path();
    for (const QString &line : tree) {
        if (line.endsWith(u'/'))
            QVERIFY(QDir(root).mkpath(line));
        else
            touch(root + u'/' + line);
    }
    TestPage page;
    page.setSynchronous(true);
    page.folders = true;
    page.unlisted = unlisted;
    page.setRecursion(true, 0);
    page.setCurrentFolder(root);
    page.Reload(true);
    QList<int> doomed;
    for (int row = 0; row < page.rowCount(); ++row) {
        if (deleted.contains(page.item(row)->m_strName))
            doomed.append(row);
    }
    // Each name in deleted must match exactly one row, or the wrong set of rows would be deleted.
    QCOMPARE(doomed.size(), deleted.size());
    QVERIFY(page.deleteRows(doomed));

    // The folder meta-expressions and the "In Folder" column see the object where it is.
    page.rule = QStringLiteral("\\F|\\f|\\P");
    page.sortItems(CRenameBase::ColumnFolder, true);
    QStringList got;
    for (int row = 0; row < page.rowCount(); ++row) {
        const CRenameItem *it = page.item(row);
        const QString path = it->fullPath();
        QVERIFY2(path.startsWith(root + u'/'), qPrintable(path));
        // Each row is written as its path below the root, its parent's name and its sub path. The
        // lists are sorted before the comparison, so row order does not matter.
        got << path.mid(root.size() + 1) + u'|' + (it->parent() ? it->parent()->m_strName : "") +
                   u'|' + it->subPath();
        // The expected new name comes from the row's folder: its last two parts for \F and \f, and
        // the folder plus a slash, with every slash turned into %, for \P.
        const QString folder = path.left(path.lastIndexOf(u'/'));
        QCOMPARE(page.columnText(row, CRenameBase::ColumnFolder), folder);
        const QStringList parts = folder.split(u'/');
        QString escaped = folder + u'/';
        escaped.replace(u'/', u'%');
        QCOMPARE(page.newName(row),
                 parts.at(parts.size() - 2) + u'|' + parts.last() + u'|' + escaped);
    }
    got.sort();
    rows.sort();
    QCOMPARE(got, rows);
}

void tst_RenameBase::columnLayout()
{
    TestPage page;
    QCOMPARE(page.columnLayoutKey(CRenameBase::TargetMode::File),
             QStringLiteral("ListCtrl-1001-0-0"));
    const QList<CRenameBase::ColumnLayout> cols{{120, 0, 0}, {80, 2, 0}, {60, 1, 3}};
    const QString value = CRenameBase::formatColumnLayout(cols, 1, false);
    // Each column is written as its three numbers, and a final field holds the sort. Sort column 1
    // in descending order comes out as -2 and reads back as 1 and false.
    QCOMPARE(value, QStringLiteral("120,0,0,80,2,0,60,1,3,-2"));
    QList<CRenameBase::ColumnLayout> back;
    int sort = 0;
    bool asc = true;
    QVERIFY(CRenameBase::parseColumnLayout(value, back, sort, asc));
    QCOMPARE(back.size(), 3);
    QCOMPARE(back[2].extra, 3);
    QCOMPARE(sort, 1);
    QVERIFY(!asc);
    // A field that is not a number makes the whole text fail to parse.
    QVERIFY(!CRenameBase::parseColumnLayout(QStringLiteral("1,2,x"), back, sort, asc));
}

void tst_RenameBase::gatherOrderAndDepth()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    touch(root + "/b.txt");
    touch(root + "/A.jpg");
    touch(root + "/_c.JPG");
    touch(root + "/a10.jpg");
    QDir(root).mkpath("sub/deeper");
    touch(root + "/sub/s.jpg");
    touch(root + "/sub/deeper/d.jpg");
    // A named pipe with a .jpg name is a special file, and special files are hidden while system
    // files are hidden.
    QVERIFY(::mkfifo(QFile::encodeName(root + "/fifo.jpg").constData(), 0644) == 0);
    // A link from sub back to itself makes a loop, which must be listed but not entered.
    QVERIFY(QFile::link(root + "/sub", root + "/sub/loop"));

    TestPage page;
    page.setSynchronous(true);
    page.setCurrentFolder(root);
    // The filter jpg matches .jpg and .JPG but not b.txt.
    page.setFilterText(QStringLiteral("jpg"));
    page.Reload(true);
    // NTFS order: upper-cased names compared ordinally ("_" sorts after letters).
    QCOMPARE(names(page), (QStringList{"A.jpg", "a10.jpg", "_c.JPG"}));

    // Depth 1 takes in sub but not sub/deeper.
    page.setRecursion(true, 1);
    page.Reload(true);
    // The rows from sub come before those of the top folder.
    QCOMPARE(names(page), (QStringList{"sub/s.jpg", "A.jpg", "a10.jpg", "_c.JPG"}));
    // Depth 0 sets no limit, so sub/deeper/d.jpg is found.
    page.setRecursion(true, 0);
    page.setFilterText(QStringLiteral("*"));
    page.folders = true;
    page.Reload(true);
    const QStringList all = names(page);
    QVERIFY(all.contains("sub/deeper/d.jpg"));
    QVERIFY(all.contains("sub/loop"));  // listed, not followed
    QVERIFY(!all.contains("fifo.jpg")); // a special file is a system object
    QVERIFY(!all.join(',').contains("loop/"));
    page.setHideSystemFile(false);
    page.Reload(true);
    QVERIFY(names(page).contains("fifo.jpg"));

    // Overlapping wildcards list an object once, in the place of the first that matches.
    page.setRecursion(false, 0);
    page.setFilterText(QStringLiteral("b*.*;*.jpg;jpg"));
    page.Reload(true);
    QCOMPARE(names(page), (QStringList{"b.txt", "A.jpg", "a10.jpg", "fifo.jpg", "_c.JPG"}));
}

void tst_RenameBase::gatherHidesDosSystemBit()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    touch(root + "/plain.txt");
    touch(root + "/archive.txt");
    touch(root + "/system.txt");
    const auto mark = [&](const char *name, const char *value) {
        const QByteArray path = QFile::encodeName(root) + '/' + name;
        // Stores the DOS attributes in the user.DOSATTRIB extended attribute: 0x4 is the DOS
        // system bit and 0x20 the archive bit, and only the system bit hides a file.
        return ::setxattr(path.constData(), "user.DOSATTRIB", value, std::strlen(value), 0) == 0;
    };
    // On a file system without user attributes the first call fails, and the case is skipped
    // rather than failed.
    if (!mark("system.txt", "0x4"))
        QSKIP("this file system holds no user attributes");
    QVERIFY(mark("archive.txt", "0x20"));

    TestPage page;
    page.setSynchronous(true);
    page.setCurrentFolder(root);
    page.setFilterText(QStringLiteral("*"));
    page.Reload(true);
    QCOMPARE(names(page), (QStringList{"archive.txt", "plain.txt"}));
    page.setHideSystemFile(false);
    page.Reload(true);
    QCOMPARE(names(page), (QStringList{"archive.txt", "plain.txt", "system.txt"}));
}

void tst_RenameBase::gatherOrderIsUpperNameOrder()
{
    QTemporaryDir dir;
    QStringList files{
        QStringLiteral("b"),          QStringLiteral("B1"),         QStringLiteral("a"),
        QStringLiteral("_x"),         QStringLiteral("\u00e9.txt"), QStringLiteral("\u00c9a"),
        QStringLiteral("z"),          QStringLiteral("\u00e4"),     QStringLiteral("\u00c41"),
        QStringLiteral("\U0001D49C"), QStringLiteral("ab1"),        QStringLiteral("AB"),
        QStringLiteral("\u03c9"),     QStringLiteral("\u03a91")};
    for (const QString &name : std::as_const(files))
        touch(dir.path() + u'/' + name);
    // The expected order comes from the scanner's own comparison. The names include non-ASCII
    // letters and a character outside the Basic Multilingual Plane, and the read must follow that
    // order whatever order the folder returns.
    std::sort(files.begin(), files.end(), FolderScan::lessByUpperName);
    TestPage page;
    page.setSynchronous(true);
    page.setCurrentFolder(dir.path());
    page.setFilterText(QStringLiteral("*"));
    page.Reload(true);
    QCOMPARE(names(page), files);
}

// A folder gives its names in any order: in the order they were made, in reverse (tmpfs) or
// hashed. The list is the same whichever it gives, names equal but for case included.
void tst_RenameBase::gatherOrderIgnoresFolderOrder_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("reversed");
    const QString shm = QStringLiteral("/dev/shm");
    // Uses the temporary folder when /dev/shm cannot be written.
    const QString memory = QFileInfo(shm).isWritable() ? shm : QDir::tempPath();
    QTest::newRow("names made in order") << memory << false;
    QTest::newRow("names made in reverse") << memory << true;
    QTest::newRow("hashed folder, in order") << QDir::tempPath() << false;
    QTest::newRow("hashed folder, in reverse") << QDir::tempPath() << true;
}

void tst_RenameBase::gatherOrderIgnoresFolderOrder()
{
    QFETCH(QString, base);
    QFETCH(bool, reversed);
    // The folder is made under the chosen base, so that base's file system decides the order in
    // which the names come back.
    QTemporaryDir dir(base + QStringLiteral("/vexmoor-order-XXXXXX"));
    QVERIFY(dir.isValid());
    QStringList made;
    for (int i = 0; i < 40; ++i)
        made.append(QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0')));
    made << QStringLiteral("A") << QStringLiteral("a") << QStringLiteral("b")
         << QStringLiteral("B");
    std::sort(made.begin(), made.end());
    if (reversed)
        std::reverse(made.begin(), made.end());
    for (const QString &name : std::as_const(made))
        touch(dir.path() + u'/' + name);
    // Upper-cased, A and a tie, as do B and b. In each tie the upper-case name comes first, and
    // the f names follow because F comes after B.
    QStringList expected;
    expected << QStringLiteral("A") << QStringLiteral("a") << QStringLiteral("B")
             << QStringLiteral("b");
    for (int i = 0; i < 40; ++i)
        expected.append(QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0')));
    TestPage page;
    page.setSynchronous(true);
    page.setCurrentFolder(dir.path());
    page.setFilterText(QStringLiteral("*"));
    page.Reload(true);
    QCOMPARE(names(page), expected);
}

void tst_RenameBase::gatherBadNames()
{
    QTemporaryDir dir;
    // A name whose bytes are not valid UTF-8, created from the raw path.
    const QByteArray raw = QFile::encodeName(dir.path()) + "/bad\xff\xfe.txt";
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    // 251 x's plus .txt make 255 bytes, the usual limit for a Linux file name.
    const QString longName = QString(251, u'x') + QStringLiteral(".txt");
    touch(dir.path() + u'/' + longName);
    TestPage page;
    page.setSynchronous(true);
    page.setCurrentFolder(dir.path());
    page.Reload(true);
    QCOMPARE(page.rowCount(), 2);
    // The bad name sorts first, since B comes before X once upper-cased. Encoding its path back
    // must give exactly the bytes that were created.
    const QByteArray back = FileName::encode(page.item(0)->fullPath());
    QCOMPARE(back, raw);
    QCOMPARE(page.item(1)->m_strName, longName);
    ::unlink(raw.constData());
}

void tst_RenameBase::unreadableObjectsAreProblems_data()
{
    QTest::addColumn<QString>("start");      // below the root
    QTest::addColumn<QStringList>("rows");   // listed, below the root
    QTest::addColumn<QStringList>("issues"); // "path below the root|reason"
    QTest::addColumn<bool>("onDemand");      // size and dates read when asked for

    // strerror supplies the platform's own wording for a permission error, so the expected reasons
    // match whatever the platform's text is.
    const QString noFolder = QStringLiteral("cannot read the folder: %1").arg(strerror(EACCES));
    const QString noStatus = QStringLiteral("cannot read its status: %1").arg(strerror(EACCES));
    // dim can be listed but not searched, so its entry g is found but its status cannot be read.
    // locked cannot be read at all, so h never appears.
    QTest::newRow("folders without read or search permission")
        << "" << QStringList{"dim", "locked", "f"}
        << QStringList{"dim/g|" + noStatus, "locked|" + noFolder} << false;
    QTest::newRow("start folder without read permission")
        << "locked" << QStringList{} << QStringList{"locked|" + noFolder} << false;
    QTest::newRow("status on demand lists an unsearchable folder's entries")
        << "" << QStringList{"dim", "locked", "f"}
        << QStringList{"dim/g|" + noStatus, "locked|" + noFolder} << true;
}

void tst_RenameBase::unreadableObjectsAreProblems()
{
    QFETCH(QString, start);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, issues);
    QFETCH(bool, onDemand);
    QTemporaryDir dir;
    const QString root = dir.path();
    QVERIFY(QDir(root).mkpath("locked"));
    QVERIFY(QDir(root).mkpath("dim"));
    touch(root + "/f");
    touch(root + "/locked/h");
    touch(root + "/dim/g");
    QCOMPARE(::chmod(QFile::encodeName(root).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(root + "/locked").constData(), 0), 0);
    QCOMPARE(::chmod(QFile::encodeName(root + "/dim").constData(), 0444), 0);

    // Permissions do not stop the superuser: the search runs in a child that gave up its
    // privileges, and reports what it found through a pipe.
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::close(fds[0]);
        // Only under root are the privileges dropped: the groups first, then the group ID, then
        // the user ID, since after the user ID changes the group ID could no longer be changed.
        // Exit code 77 reports that the drop failed.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
             ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(77);
        TestPage page;
        page.setSynchronous(true);
        page.setStatusOnDemand(onDemand);
        page.folders = true;
        page.setRecursion(true, 0);
        page.setCurrentFolder(start.isEmpty() ? root : root + u'/' + start);
        page.Reload(true);
        QStringList out;
        for (int row = 0; row < page.rowCount(); ++row)
            out << page.item(row)->fullPath().mid(root.size() + 1);
        out << QStringLiteral("--");
        for (const CRenameBase::Problem &p : page.problems())
            out << p.path.mid(root.size() + 1) + u'|' + p.reason;
        // The child writes the rows, then a -- line, then the problems, all as paths below the
        // root.
        const QByteArray bytes = out.join(u'\n').toUtf8();
        // _exit ends the child without running exit handlers, so only the parent reports results.
        const bool written =
            ::write(fds[1], bytes.constData(), size_t(bytes.size())) == bytes.size();
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    QByteArray bytes;
    char buffer[4096];
    // Reads until the child closes its end. The parent closed its own write end above; without
    // that, the read would never see end of file.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    // After the child ends, permissions are restored before any check, so the temporary folder can
    // be removed even when the case skips or fails.
    QCOMPARE(::waitpid(child, &status, 0), child);
    ::chmod(QFile::encodeName(root + "/locked").constData(), 0755);
    ::chmod(QFile::encodeName(root + "/dim").constData(), 0755);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        QSKIP("cannot give up the superuser's privileges here");
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QStringList got = QString::fromUtf8(bytes).split(u'\n');
    // The -- line separates the rows from the problems.
    const qsizetype mark = got.indexOf(QStringLiteral("--"));
    QCOMPARE(got.mid(0, mark), rows);
    QCOMPARE(got.mid(mark + 1), issues);
}

void tst_RenameBase::gatherAsyncBatches()
{
    QTemporaryDir dir;
    for (int i = 0; i < 3000; ++i)
        touch(dir.path() + QStringLiteral("/f%1").arg(i));
    TestPage page;
    // Without setSynchronous, the search and the preview run in the background.
    page.rule = QStringLiteral("IMG_????");
    QSignalSpy inserted(&page, &CRenameBase::rowsInserted);
    QSignalSpy changed(&page, &CRenameBase::listChanged);
    page.setCurrentFolder(dir.path());
    page.Reload(true);
    // The search is still running when Reload returns.
    QVERIFY(page.isSearching());
    page.waitForIdle();
    QCOMPARE(page.rowCount(), 3000);
    QVERIFY(inserted.size() >= 1);
    QVERIFY(inserted.size() < 100); // batches, never a signal per row
    // The finished search sends listChanged exactly once.
    QCOMPARE(changed.size(), 1);
    page.RefreshPreview(); // on the preview thread: more rows than are done inline
    page.waitForIdle();
    // The last row gets IMG_2999 from the preview run.
    QCOMPARE(page.displayNewName(2999), QStringLiteral("IMG_2999"));
    QCOMPARE(changed.size(), 2);
    // A reload while searching stops the old search cleanly.
    page.Reload(true);
    page.Reload(true);
    page.waitForIdle();
    QCOMPARE(page.rowCount(), 3000);
}

void tst_RenameBase::droppedPaths()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("d/e");
    touch(dir.path() + "/f.txt");
    touch(dir.path() + "/d/e/g.txt");
    TestPage page;
    page.setSynchronous(true);
    page.setTargetMode(CRenameBase::TargetMode::File);
    QCOMPARE(page.addDroppedPaths({dir.path() + "/d"}), 0); // folders are not targets
    // f.txt is added; the missing path is not.
    QCOMPARE(page.addDroppedPaths({dir.path() + "/f.txt", dir.path() + "/missing"}), 1);
    page.setRecursion(true, 0);
    page.folders = true;
    // With recursion and folders on, the trailing slash still lists the folder itself: d, d/e and
    // d/e/g.txt make 3.
    QCOMPARE(page.addDroppedPaths({dir.path() + "/d/"}), 3);
    QCOMPARE(names(page), (QStringList{"f.txt", "d", "d/e", "d/e/g.txt"}));
    QCOMPARE(page.item(3)->fullPath(), dir.path() + "/d/e/g.txt");
    // d's base folder is the folder it was dropped from, so its relative path is just d.
    QCOMPARE(page.item(1)->baseFolder(), dir.path());
}

void tst_RenameBase::emptyFolderAndDeepTree()
{
    QTemporaryDir dir;
    TestPage page;
    page.setSynchronous(true);
    QSignalSpy status(&page, &CRenameBase::statusChanged);
    QSignalSpy changed(&page, &CRenameBase::listChanged);
    page.setCurrentFolder(dir.path());
    page.Reload(true);
    QCOMPARE(page.rowCount(), 0);
    QCOMPARE(changed.size(), 1);
    // The last statusChanged carries StatusSearchCompleted as its first argument, even though
    // nothing was found.
    QCOMPARE(status.last().at(0).toInt(), int(CRenameBase::StatusSearchCompleted));
    // Without force the same folder is not searched again.
    page.Reload(false);
    QCOMPARE(changed.size(), 1);

    // Three hundred nested d folders add 300 levels and 600 characters to the path.
    QString path = dir.path();
    for (int i = 0; i < 300; ++i)
        path += QStringLiteral("/d");
    QVERIFY(QDir().mkpath(path));
    touch(path + QStringLiteral("/leaf.txt"));
    page.setRecursion(true, 0);
    page.Reload(true);
    QCOMPARE(page.rowCount(), 1);
    QCOMPARE(page.item(0)->fullPath(), path + QStringLiteral("/leaf.txt"));
}

void tst_RenameBase::groupByDateLabels()
{
    TestPage page;
    page.setSynchronous(true);
    page.setTargetMode(CRenameBase::TargetMode::File);
    page.rule = QStringLiteral("?");
    const FileTime day1 = FileTime::fromDateTime(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    const FileTime day2 = FileTime::fromDateTime(QDateTime(QDate(2024, 3, 6), QTime(10, 0)));
    // a and c are dated day 6, and b is dated day 5.
    page.AddItem(CRenameBase::TargetMode::File, nullptr, "/x", {}, "a", false, 0, {}, day2);
    page.AddItem(CRenameBase::TargetMode::File, nullptr, "/x", {}, "b", false, 0, {}, day1);
    page.AddItem(CRenameBase::TargetMode::File, nullptr, "/x", {}, "c", false, 0, {}, day2);
    page.SetGroupMode(CRenameBase::GroupDate);
    QCOMPARE(page.GetGroupMode(), int(CRenameBase::GroupDate));
    // Choosing date grouping stores 2 in showInGroup.
    QCOMPARE(page.settings().showInGroup, 2);
    // The earlier day's group comes first: b, then a and c in the order they were added.
    QCOMPARE(names(page), (QStringList{"b", "a", "c"}));
    QCOMPARE(page.item(0)->group(), QStringLiteral("20240305"));
    // Numbering restarts per group: b gets 0, a gets 0 and c gets 1, so the names read 001.
    QCOMPARE(page.newName(0) + page.newName(1) + page.newName(2), QStringLiteral("001"));
    // A new row joins its group's numbering when it arrives.
    page.AddItem(CRenameBase::TargetMode::File, nullptr, "/x", {}, "d", false, 0, {}, day2);
    QCOMPARE(page.item(3)->group(), QStringLiteral("20240306"));
    // d joins the later group after a and c, so it is numbered 2.
    QCOMPARE(page.newName(3), QStringLiteral("2"));
}

// Size and dates left out of the listing are those the listing would have read, in names,
// columns and the sort alike.
void tst_RenameBase::statusOnDemandGivesListedValues()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    const auto write = [&](const char *name, int bytes, qint64 secs) {
        QFile f(root + u'/' + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
        f.close();
        const QByteArray path = QFile::encodeName(f.fileName());
        // Both the access time and the modification time are set to secs.
        const struct timespec times[2] = {{secs, 0}, {secs, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    };
    write("a.txt", 300, 1699963200); // noon UTC
    write("b.txt", 7, 1600000000);
    write("c.txt", 4000, 1650000000);
    QVERIFY(QDir(root).mkpath("sub"));

    const auto listed = [&](bool onDemand) {
        TestPage page;
        page.setSynchronous(true);
        page.setStatusOnDemand(onDemand);
        page.folders = true;
        // Size, then the year, month and day digits of the update time, so reading status eagerly
        // and on demand must give the same values.
        page.rule = QStringLiteral("\\:_\\Y\\m\\d");
        page.setCurrentFolder(root);
        page.setFilterText(QStringLiteral("*"));
        page.Reload(true);
        QStringList out;
        for (int row = 0; row < page.rowCount(); ++row)
            out << page.newName(row) + u'|' + page.columnText(row, CRenameBase::ColumnSize) + u'|' +
                       page.columnText(row, CRenameBase::ColumnUpdated);
        page.sortItems(CRenameBase::ColumnUpdated, true);
        out << names(page).join(u',');
        page.sortItems(CRenameBase::ColumnSize, false);
        out << names(page).join(u',');
        return out;
    };
    const QStringList eager = listed(false);
    // Four rows (three files and sub) plus the two sort orders make six lines.
    QCOMPARE(eager.size(), 6);
    // a.txt's name starts with its 300-byte size and the date digits of its update time.
    QVERIFY(eager[0].startsWith(QStringLiteral("300_20231114|")));
    // Reading status on demand must give the very same names, columns and sort orders.
    QCOMPARE(listed(true), eager);
}

void tst_RenameBase::settingsRoundTrip()
{
    QTemporaryDir dir;
    CIniFile ini(dir.path() + QStringLiteral("/Vexmoor.ini"));
    TestPage fresh;
    fresh.LoadSettings(ini); // a missing file reads as the defaults
    QCOMPARE(fresh.settings().hideSystemFile, true);
    QCOMPARE(fresh.settings().numberingStep, 1);
    QCOMPARE(fresh.settings().duplicateFormat, QStringLiteral("(?)"));

    CRenameBase::Settings s;
    s.enableSub = true;
    s.recursiveDepth = 3;
    s.numberingBase = -5;
    s.numberingStep = 7;
    s.numberType = 2;
    s.useUpdatedTime = false;
    s.hideSystemFile = false;
    s.showInGroup = 1;
    s.duplicateFormat = QStringLiteral("_?");
    s.useScript = true;
    TestPage page;
    page.setSettings(s);
    // The settings are written under the page's section, Rename, as the RecursiveDepth read shows.
    QVERIFY(page.SaveSettings(ini));
    QCOMPARE(ini.GetInt(QStringLiteral("Rename"), QStringLiteral("RecursiveDepth"), 0), 3);
    TestPage back;
    back.LoadSettings(ini);
    const CRenameBase::Settings &b = back.settings();
    QVERIFY(b.enableSub && !b.useUpdatedTime && !b.hideSystemFile && b.useScript);
    QCOMPARE(b.recursiveDepth, 3);
    QCOMPARE(b.numberingBase, -5);
    QCOMPARE(b.numberingStep, 7);
    QCOMPARE(b.numberType, 2);
    QCOMPARE(b.duplicateFormat, QStringLiteral("_?"));
    // showInGroup 1 reads back as GroupInFolder.
    QCOMPARE(back.GetGroupMode(), int(CRenameBase::GroupInFolder));
}

void tst_RenameBase::saveSettingsTellsAFailedWrite_data()
{
    QTest::addColumn<bool>("folderIsAFile");
    QTest::addColumn<QString>("format");
    QTest::newRow("settings folder is a file: nothing can be written")
        << true << QStringLiteral("_?");
    QTest::newRow("a line break in one text: the other keys are still saved")
        << false << QStringLiteral("_\n?");
}

void tst_RenameBase::saveSettingsTellsAFailedWrite()
{
    QFETCH(bool, folderIsAFile);
    QFETCH(QString, format);
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/Vexmoor.ini");
    if (folderIsAFile) {
        // A plain file named settings stands where a folder is needed, so nothing can be created
        // below it.
        QFile blocker(dir.path() + QStringLiteral("/settings"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        path = blocker.fileName() + QStringLiteral("/Vexmoor.ini");
    }
    CIniFile ini(path);
    CRenameBase::Settings s;
    s.recursiveDepth = 3;
    s.duplicateFormat = format;
    TestPage page;
    page.setSettings(s);
    const Result<void> saved = page.SaveSettings(ini);
    // Both rows must report failure, each with a message.
    QVERIFY(!saved);
    QVERIFY(!saved.error().message.isEmpty());
    // When only the format text is refused, the other keys, such as the depth, must still reach
    // the file.
    if (!folderIsAFile)
        QCOMPARE(ini.GetInt(QStringLiteral("Rename"), QStringLiteral("RecursiveDepth"), 0), 3);
}

void tst_RenameBase::dateDigitsAsTheCLibraryWritesThem_data()
{
    QTest::addColumn<QDateTime>("when");
    // Times are given in UTC and read back through localtime_r, so both sides of the comparison
    // use the same local zone.
    const auto utc = [](int y, int mo, int d, int h, int mi, int sec) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, sec), Qt::UTC);
    };
    QTest::newRow("midnight is 12 on the 12-hour clock") << utc(2024, 1, 1, 0, 0, 0);
    QTest::newRow("noon") << utc(2024, 6, 15, 12, 5, 9);
    QTest::newRow("last day of a leap year pads its day number") << utc(2024, 12, 31, 23, 59, 59);
    QTest::newRow("first day of the year") << utc(2023, 1, 1, 9, 0, 1);
    QTest::newRow("year 1700, near the earliest file time") << utc(1700, 3, 4, 5, 6, 7);
    QTest::newRow("year 2200") << utc(2200, 12, 31, 1, 2, 3);
    QTest::newRow("year 1905, before the epoch") << utc(1905, 7, 8, 10, 11, 12);
}

void tst_RenameBase::dateDigitsAsTheCLibraryWritesThem()
{
    QFETCH(QDateTime, when);
    const FileTime time = FileTime::fromDateTime(when);
    QVERIFY(time.isValid());
    const time_t seconds = time.toTimespec().tv_sec;
    std::tm tm{};
    // Fills tm in the local zone, the zone ExpandDateMeta is expected to use.
    QVERIFY(localtime_r(&seconds, &tm));
    for (const char letter : {'d', 'H', 'I', 'j', 'm', 'M', 'S', 'y', 'Y'}) {
        for (const bool unpadded : {false, true}) {
            // Builds "%d" for the padded form and "%-d" for the unpadded one; the - flag is a
            // glibc extension to strftime.
            const char format[] = {'%', unpadded ? '-' : letter, unpadded ? letter : '\0', 0};
            char buffer[64];
            const size_t n = std::strftime(buffer, sizeof buffer, format, &tm);
            // The meta-expression is \d for the padded form and \#d for the unpadded one. Both
            // results sit between < and >, so any extra or missing characters show up.
            const QString meta = QStringLiteral("\\") +
                                 (unpadded ? QStringLiteral("#") : QString()) + QLatin1Char(letter);
            QCOMPARE(CRenameBase::ExpandDateMeta(QStringLiteral("<") + meta + u'>', time),
                     QStringLiteral("<") + QString::fromLatin1(buffer, qsizetype(n)) + u'>');
        }
    }
}

void tst_RenameBase::keptRowsOutliveThePage()
{
    QTemporaryDir dir;
    touch(dir.path() + QStringLiteral("/listed.txt"));
    const CRenameItem *listed = nullptr;
    const CRenameItem *child = nullptr;
    {
        TestPage page;
        page.setSynchronous(true);
        page.setCurrentFolder(dir.path());
        page.Reload(true);
        QCOMPARE(page.rowCount(), 1);
        listed = page.item(0);
        page.setTargetMode(CRenameBase::TargetMode::File);
        CRenameItem *folder =
            page.add(QStringLiteral("f"), QStringLiteral("/data"), QString(), nullptr, true);
        child = page.add(QStringLiteral("c.txt"), QStringLiteral("/data"), QStringLiteral("f/"),
                         folder);
        QCOMPARE(page.rowCount(), 2);
        // keepRowsUntilExit empties the list while the items stay alive; the pointers are read
        // again after the page is gone.
        page.keepRowsUntilExit();
        QCOMPARE(page.rowCount(), 0);
        // Switching to folder mode afterwards must not bring the kept rows back.
        page.setTargetMode(CRenameBase::TargetMode::Folder);
        QCOMPARE(page.rowCount(), 0);
    }
    // Neither emptying the lists nor the page's end freed them (a sanitizer build sees a read
    // of freed memory otherwise).
    QCOMPARE(listed->m_strName, QStringLiteral("listed.txt"));
    QCOMPARE(child->fullPath(), QStringLiteral("/data/f/c.txt"));
}

QTEST_GUILESS_MAIN(tst_RenameBase)
#include "tst_renamebase.moc"
