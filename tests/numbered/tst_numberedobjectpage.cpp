/*
 * Exercises CNumberedObjectPage, which makes a run of numbered empty files, copied files, empty
 * folders or copied folders in a target folder from a name pattern. The tests fill the page
 * through its text setters, then check the generated names, the size parser, validate's refusals
 * and what Create does on disk. Create returns one outcome per object and asks an ErrorQuestion
 * when an object fails. It can also be built on a FaultyFileSystem to inject errors. Files are
 * made and inspected with POSIX calls inside temporary folders.
 */
#include "numbered/numberedobjectpage.h"

#include "core/filename.h"
#include "support/faultyfilesystem.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>

using Platform::FaultyFileSystem;

namespace {

// Converts a path to the byte form FileName uses on disk, for the POSIX calls below.
QByteArray bytes(const QString &path)
{
    return FileName::encode(path);
}

// Creates or truncates the file and counts a short write as failure. The chmod afterwards sets the
// exact mode, since the mode passed to open is reduced by the process umask; the copied-file check
// relies on 0600 being present exactly.
bool writeFile(const QString &path, const QByteArray &content, mode_t mode = 0644)
{
    const int fd = ::open(bytes(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    ::close(fd);
    return ok && ::chmod(bytes(path).constData(), mode) == 0;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // "<missing>" lets a comparison tell a missing file from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList entryNames(const QString &folder)
{
    // Hidden and system entries are listed too, sorted by name, so any leftover file the page
    // creates shows up in a comparison.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

// Answers error questions from a fixed list in order, falls back to Skip once the list is used up,
// and counts how often it was asked.
class Answers : public ErrorQuestion
{
public:
    explicit Answers(QList<ErrorChoice> answers)
        : m_answers(std::move(answers))
    {
    }
    ErrorChoice askError(const ItemQuestion &) override
    {
        ++asked;
        return m_answers.isEmpty() ? ErrorChoice::Skip : m_answers.takeFirst();
    }
    int asked = 0;

private:
    QList<ErrorChoice> m_answers;
};

using Setup = std::function<void(CNumberedObjectPage &, const QString &root)>;

} // namespace

class tst_NumberedObjectPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void names_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("amount");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("step");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("zero-padded run, start 1 step 2")
            << "File???.txt" << 3 << 1 << 2
            << QStringList{"File001.txt", "File003.txt", "File005.txt"};
        // Without a question-mark run, the number goes before the last dot.
        QTest::newRow("no run: number before the last dot")
            << "File.txt" << 3 << 0 << 1 << QStringList{"File0.txt", "File1.txt", "File2.txt"};
        QTest::newRow("amount 1 drops every question mark")
            << "File??.txt" << 1 << 7 << 1 << QStringList{"File.txt"};
        QTest::newRow("two runs share the number")
            << "A??B???" << 2 << 5 << 1 << QStringList{"A05B005", "A06B006"};
        QTest::newRow("percent stays literal")
            << "100%??" << 2 << 7 << 1 << QStringList{"100%07", "100%08"};
        // 100 needs three digits but the run holds one; the number is written whole, not cut.
        QTest::newRow("number wider than the run")
            << "x?" << 2 << 99 << 1 << QStringList{"x99", "x100"};
    }
    void names()
    {
        QFETCH(QString, pattern);
        QFETCH(int, amount);
        QFETCH(int, start);
        QFETCH(int, step);
        QFETCH(QStringList, expected);
        CNumberedObjectPage page;
        page.setName(pattern);
        page.setAmountText(QString::number(amount));
        page.setStartText(QString::number(start));
        page.setStepText(QString::number(step));
        QStringList got;
        // objectName is asked for as many indices as there are expected names; the amount matters
        // only because a single object gets no number.
        for (int i = 0; i < expected.size(); ++i)
            got << page.objectName(i);
        QCOMPARE(got, expected);
    }

    // Units are powers of 1024 and take fractions: 1.5K is 1.5 × 1024 = 1536 and 3G is 3 × 2^30 =
    // 3221225472. Only a single upper-case letter counts as a unit. On refusal, parseSize writes a
    // code through its pointer, and each refusal row fixes which code.
    void sizes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qulonglong>("bytes");
        QTest::addColumn<int>("message"); // 0: accepted
        QTest::newRow("fraction of a kibibyte") << "1.5K" << 1536ull << 0;
        QTest::newRow("digit grouping") << "2,048" << 2048ull << 0;
        QTest::newRow("gibibytes") << "3G" << 3221225472ull << 0;
        QTest::newRow("zero") << "0" << 0ull << 0;
        QTest::newRow("lower-case unit refused") << "1k" << 0ull << 902;
        QTest::newRow("two-letter unit refused") << "1KB" << 0ull << 902;
        QTest::newRow("negative refused") << "-1" << 0ull << 901;
        QTest::newRow("no number") << "abc" << 0ull << 900;
        QTest::newRow("beyond 64 bits refused, not wrapped") << "99999999999G" << 0ull << 900;
        // 2^64 is one past the largest 64-bit value, so it must be refused rather than wrap to 0.
        QTest::newRow("exactly 2^64 refused") << "18446744073709551616" << 0ull << 900;
    }
    void sizes()
    {
        QFETCH(QString, text);
        QFETCH(qulonglong, bytes);
        QFETCH(int, message);
        int got = 0;
        const std::optional<std::uint64_t> size = CNumberedObjectPage::parseSize(text, &got);
        // A value comes back exactly when the text is accepted; the code is read only on refusal.
        QCOMPARE(size.has_value(), message == 0);
        if (size)
            QCOMPARE(qulonglong(*size), bytes);
        else
            QCOMPARE(got, message);
    }

    void refusals_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<int>("message");
        using P = CNumberedObjectPage;
        QTest::newRow("no target folder")
            << Setup([](P &p, const QString &) { p.setTargetFolder({}); }) << 165;
        QTest::newRow("empty name") << Setup([](P &p, const QString &) { p.setName({}); }) << 168;
        QTest::newRow("name with a slash")
            << Setup([](P &p, const QString &) { p.setName("a/b??"); }) << 903;
        QTest::newRow("amount 0") << Setup([](P &p, const QString &) { p.setAmountText("0"); })
                                  << 907;
        QTest::newRow("amount over ten million")
            << Setup([](P &p, const QString &) { p.setAmountText("10000001"); }) << 907;
        QTest::newRow("amount not a number")
            << Setup([](P &p, const QString &) { p.setAmountText("ten"); }) << 170;
        QTest::newRow("numbers leave 32 bits instead of wrapping")
            << Setup([](P &p, const QString &) {
                   // 2147483647 is the largest 32-bit int, so the second of two numbers,
                   // 2147483648, cannot be represented.
                   p.setStartText("2147483647");
                   p.setAmountText("2");
               })
            << 904;
        QTest::newRow("large step leaves 32 bits") << Setup([](P &p, const QString &) {
            // With step 2000000000, the third number lies 2 × 2000000000 = 4000000000 above the
            // start, beyond the 32-bit range.
            p.setStepText("2000000000");
            p.setAmountText("3");
        }) << 904;
        QTest::newRow("size unit refused")
            << Setup([](P &p, const QString &) { p.setSizeText("5m"); }) << 902;
        QTest::newRow("name of only dots") << Setup([](P &p, const QString &) {
            // With amount 1 the question mark is dropped, leaving "..", which is refused with the
            // same code as an empty name.
            p.setName("..?");
            p.setAmountText("1");
        }) << 168;
        QTest::newRow("copied file without source")
            << Setup([](P &p, const QString &) { p.setKind(NumberedKind::CopiedFile); }) << 219;
        QTest::newRow("copied file from a folder") << Setup([](P &p, const QString &root) {
            p.setKind(NumberedKind::CopiedFile);
            // The root is a folder, so it cannot serve as the source file.
            p.setSourceFile(root);
        }) << 906;
        QTest::newRow("missing source folder") << Setup([](P &p, const QString &root) {
            p.setKind(NumberedKind::CopiedFolder);
            p.setSourceFolder(root + "/nothing");
        }) << 906;
        QTest::newRow("folder copied into itself") << Setup([](P &p, const QString &root) {
            p.setKind(NumberedKind::CopiedFolder);
            p.setSourceFolder(root + "/target");
        }) << 905;
        QTest::newRow("folder copied into a folder inside it")
            << Setup([](P &p, const QString &root) {
                   p.setKind(NumberedKind::CopiedFolder);
                   p.setSourceFolder(root);
               })
            << 905;
        // "/" contains every folder, the target included.
        QTest::newRow("the root folder") << Setup([](P &p, const QString &) {
            p.setKind(NumberedKind::CopiedFolder);
            p.setSourceFolder("/");
        }) << 905;
    }
    void refusals()
    {
        QFETCH(Setup, setup);
        QFETCH(int, message);
        QTemporaryDir dir;
        const QString target = dir.path() + "/target";
        QVERIFY(QDir().mkdir(target));
        CNumberedObjectPage page;
        page.setTargetFolder(target);
        page.setName("n??");
        page.setAmountText("3");
        setup(page, dir.path());
        const std::optional<CNumberedObjectPage::Refusal> refused = page.validate();
        QVERIFY(refused);
        QCOMPARE(refused->message, message);
        QVERIFY(!refused->text.isEmpty());
        // A refusal must carry readable text and leave the target folder empty.
        QCOMPARE(entryNames(target), QStringList());
    }

    void existingNamesAreSkippedForEveryKind_data()
    {
        // The int is cast to NumberedKind: 0 empty file, 1 copied file, 2 empty folder, 3 copied
        // folder.
        QTest::addColumn<int>("kind");
        QTest::newRow("empty file") << 0;
        QTest::newRow("copied file") << 1;
        QTest::newRow("empty folder") << 2;
        QTest::newRow("copied folder does not merge") << 3;
    }
    // n1 already exists as a folder with content and n2 as a file. Pattern n? with amount 3 gives
    // n0, n1 and n2, so only n0 may be made, whatever the kind. Existing entries must stay
    // untouched, even where a folder would be copied onto a folder. Size and both sources are set
    // so that every kind validates.
    void existingNamesAreSkippedForEveryKind()
    {
        QFETCH(int, kind);
        QTemporaryDir dir;
        const QString target = dir.path() + "/target";
        QVERIFY(QDir().mkpath(target + "/n1"));
        QVERIFY(writeFile(target + "/n1/keep", "mine"));
        QVERIFY(writeFile(target + "/n2", "existing"));
        QVERIFY(QDir().mkpath(dir.path() + "/source/sub"));
        QVERIFY(writeFile(dir.path() + "/source/keep", "theirs"));
        QVERIFY(writeFile(dir.path() + "/file", "copied", 0600));
        CNumberedObjectPage page;
        page.setKind(NumberedKind(kind));
        page.setTargetFolder(target);
        page.setName("n?");
        page.setAmountText("3");
        page.setSizeText("10");
        page.setSourceFile(dir.path() + "/file");
        page.setSourceFolder(dir.path() + "/source");
        QVERIFY(!page.validate());
        // previewRow already reports, before Create, which names exist, matching the later skips.
        QVERIFY(page.previewRow(1).exists);
        QVERIFY(!page.previewRow(0).exists);
        // No ErrorQuestion is given, since skipping an existing name is not an error here.
        const QList<NumberedOutcome> outcomes = page.Create(nullptr, nullptr);
        QCOMPARE(outcomes.size(), 3);
        QCOMPARE(outcomes.at(0).status, NumberedStatus::Created);
        QCOMPARE(outcomes.at(1).status, NumberedStatus::Skipped);
        QCOMPARE(outcomes.at(2).status, NumberedStatus::Skipped);
        QCOMPARE(readFile(target + "/n1/keep"), QByteArray("mine"));
        QCOMPARE(entryNames(target + "/n1"), QStringList{"keep"});
        QCOMPARE(readFile(target + "/n2"), QByteArray("existing"));
        QCOMPARE(entryNames(target), (QStringList{"n0", "n1", "n2"}));
        // The copy keeps the source's 0600 permission bits rather than a default mode.
        if (kind == 1) {
            QCOMPARE(readFile(target + "/n0"), QByteArray("copied"));
            struct stat st;
            QVERIFY(::stat(bytes(target + "/n0").constData(), &st) == 0);
            QCOMPARE(st.st_mode & 07777, 0600u);
        }
        // The copied folder brings both the file and the empty subfolder of the source.
        if (kind == 3)
            QCOMPARE(entryNames(target + "/n0"), (QStringList{"keep", "sub"}));
    }

    void failureAtObjectK_data()
    {
        QTest::addColumn<QList<ErrorChoice>>("answers");
        QTest::addColumn<QList<NumberedStatus>>("statuses");
        using S = NumberedStatus;
        // Only f1 fails, so each row gives one answer. Skip marks f1 Failed and goes on, Retry
        // makes f1 on a second attempt, and Cancel leaves f2 NotReached.
        QTest::newRow("skip") << QList<ErrorChoice>{ErrorChoice::Skip}
                              << QList<S>{S::Created, S::Failed, S::Created};
        QTest::newRow("retry") << QList<ErrorChoice>{ErrorChoice::Retry}
                               << QList<S>{S::Created, S::Created, S::Created};
        QTest::newRow("cancel") << QList<ErrorChoice>{ErrorChoice::Cancel}
                                << QList<S>{S::Created, S::Failed, S::NotReached};
    }
    void failureAtObjectK()
    {
        QFETCH(QList<ErrorChoice>, answers);
        QFETCH(QList<NumberedStatus>, statuses);
        QTemporaryDir dir;
        FaultyFileSystem faulty(Platform::realFileSystem());
        // Creating the file f1 in the folder fails with ENOSPC. Pattern f? with amount 3 gives f0,
        // f1 and f2, and the retry row shows that the second attempt at f1 succeeds.
        faulty.addFault({0, dir.path() + "/f1", FaultyFileSystem::Call::CreateFile, ENOSPC, 1});
        CNumberedObjectPage page(faulty);
        page.setTargetFolder(dir.path());
        page.setName("f?");
        page.setAmountText("3");
        QVERIFY(!page.validate());
        Answers question(answers);
        const QList<NumberedOutcome> outcomes = page.Create(nullptr, &question);
        // The question is asked once in every row, so a successful retry asks nothing more.
        QCOMPARE(question.asked, 1);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(outcomes.at(i).status, statuses.at(i));
            // A file exists exactly for the objects marked Created; failed or unreached objects
            // leave nothing behind.
            QCOMPARE(QFile::exists(outcomes.at(i).path), statuses.at(i) == NumberedStatus::Created);
        }
    }

    void fileTooLargeIsRemovedAndReported()
    {
        QTemporaryDir dir;
        CNumberedObjectPage page;
        page.setTargetFolder(dir.path());
        page.setName("big?");
        page.setAmountText("2");
        // Two 2 MiB files are asked for while the file size limit is lowered to 1 MiB below.
        page.setSizeText("2M");
        struct rlimit old;
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
        struct rlimit small = old;
        small.rlim_cur = 1 << 20;
        // SIGXFSZ is ignored because its default action ends the process; with it ignored, the
        // oversized write fails with EFBIG instead.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        const QList<NumberedOutcome> outcomes = page.Create(nullptr, nullptr);
        ::setrlimit(RLIMIT_FSIZE, &old);
        // Limit and handler are restored before any comparison, since a failing QCOMPARE returns
        // from the test and would leave them in place.
        std::signal(SIGXFSZ, previous);
        QCOMPARE(outcomes.at(0).status, NumberedStatus::Failed);
        QVERIFY(outcomes.at(0).reason.contains("too large"));
        // The partial first file is removed, and no second file remains either.
        QCOMPARE(entryNames(dir.path()), QStringList());
    }

    void progressWindowThreshold_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("size");
        QTest::addColumn<bool>("shows");
        // The progress window shows for 101 objects, or for a total above 10 MiB: 10 × 1 MiB is
        // exactly 10 MiB and does not show it, while 11 × 1 MiB does.
        QTest::newRow("101 empty files") << "101"
                                         << "0" << true;
        QTest::newRow("10 files of 1 MiB: exactly 10 MiB") << "10"
                                                           << "1M" << false;
        QTest::newRow("11 files of 1 MiB") << "11"
                                           << "1M" << true;
    }
    void progressWindowThreshold()
    {
        QFETCH(QString, amount);
        QFETCH(QString, size);
        QFETCH(bool, shows);
        CNumberedObjectPage page;
        page.setAmountText(amount);
        page.setSizeText(size);
        // Only amount and size are set; showsProgress needs neither a target nor a name.
        QCOMPARE(page.showsProgress(), shows);
    }
};

QTEST_GUILESS_MAIN(tst_NumberedObjectPage)
#include "tst_numberedobjectpage.moc"
