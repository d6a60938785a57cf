/*
 * Checks how CPdfInfo and CDocInfo read PDF document information. Fixture files are read with Read
 * and compared tag by tag on the reader and on its clone. PDFs built in memory by the PdfBuilder
 * helpers go through ReadFrom(MemorySource) to cover string decoding, date parsing, damaged
 * structure, nesting and inflate limits, and how much of a source is actually read. initTestCase
 * sets the date format and the legacy code page once, and every expected date and legacy-byte
 * string below depends on those settings. Tests that change the global locale or extension list
 * restore it before their checks, so a failing check cannot leave it changed for later tests.
 */
#include "core/textcodec.h"
#include "mediainfo/docinfo.h"
#include "mediainfo/pdfdocument.h"
#include "mediainfo/pdfinfo.h"
#include "pdfbuilder.h"

#include <QtTest>

using namespace MediaInfo;
using namespace PdfBuilder;

using Expectations = QList<QPair<QString, QString>>;
Q_DECLARE_METATYPE(Expectations)

namespace {

/// Counts the bytes a reader asks for.
class CountingSource : public MemorySource
{
public:
    using MemorySource::MemorySource;
    // Adds the size of each successful read to m_read, while a read that returns nullopt adds
    // nothing, so the total counts bytes actually delivered to the reader.
    std::optional<QByteArray> read(qint64 offset, qint64 length) const override
    {
        auto bytes = MemorySource::read(offset, length);
        if (bytes)
            m_read += bytes->size();
        return bytes;
    }
    // The counter is mutable because read is const and the test holds the source as a const
    // object.
    mutable qint64 m_read = 0;
};

QString fixture(const char *name)
{
    return QStringLiteral(VEXMOOR_FIXTURES "/pdf/") + QLatin1String(name);
}

// Expectations shared by every fixture that carries the draft metadata; tags the file has no value
// for read as an empty string.
const Expectations kDraft = {
    {"<DOC.Title>", "Café menu (draft)"},
    {"<DOC.Author>", "Ada Quill"},
    {"<DOC.Subject>", "Small test page"},
    {"<DOC.Keywords>", "pdf, fixture"},
    {"<DOC.AppName>", "Vexmoor fixture script"},
    {"<DOC.Created>", "2009-08-15 10:20:30"},
    {"<DOC.LastSaved>", "2010-01-02 03:04:05"},
    {"<DOC.Comments>", ""},
    {"<DOC.Company>", ""},
};

} // namespace

class TestPdfInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Every expected date in this class has the shape this format gives, for example
        // 2009-08-15 10:20:30.
        setTagDateFormat(QStringLiteral("\\Y-\\m-\\d \\H:\\M:\\S"));
        // Legacy bytes decode through windows-1252, so the octal escape \351 (byte 0xE9) becomes é
        // in the strings test.
        TextCodec::setLegacyCodePage(QStringLiteral("windows-1252"));
    }

    // Values checked against pdfinfo and exiftool (tests/fixtures/README.md).
    void files_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Expectations>("expected");
        QTest::newRow("classic table, octal escape and escaped parentheses")
            << fixture("classic.pdf") << kDraft;
        QTest::newRow("object streams behind a cross-reference stream with PNG predictor")
            << fixture("objstm.pdf") << kDraft;
        QTest::newRow("RC4 40 bits, revision 2") << fixture("rc4-40.pdf") << kDraft;
        QTest::newRow("RC4 128 bits, revision 3") << fixture("rc4-128.pdf") << kDraft;
        QTest::newRow("AES-128, revision 4") << fixture("aes128.pdf") << kDraft;
        QTest::newRow("AES-128 object streams decrypted") << fixture("aes128-objstm.pdf") << kDraft;
        QTest::newRow("AES-256 revision 5") << fixture("aes256-r5.pdf") << kDraft;
        QTest::newRow("AES-256 revision 6") << fixture("aes256-r6.pdf") << kDraft;
        QTest::newRow("AES-256 object streams decrypted") << fixture("aes256-objstm.pdf") << kDraft;
        // The file has more than one %%EOF, and the title must come from the last revision; the
        // author is still the draft value.
        QTest::newRow("the newest %%EOF of a small incremental update wins")
            << fixture("small-update.pdf")
            << Expectations{{"<DOC.Title>", "Café menu (revised)"}, {"<DOC.Author>", "Ada Quill"}};
        QTest::newRow("hybrid table with /XRefStm finds the object stream's info")
            << fixture("hybrid.pdf")
            << Expectations{{"<DOC.Title>", "Hybrid title"},
                            {"<DOC.Author>", "Hybrid Writer"},
                            {"<DOC.Subject>", ""},
                            {"<DOC.Created>", "2020-02-29 12:00:00"},
                            {"<DOC.LastSaved>", ""}};
        QTest::newRow("classic update over a cross-reference stream: newest wins")
            << fixture("mixed-chain.pdf")
            << Expectations{{"<DOC.Title>", "Classic over stream"},
                            {"<DOC.Author>", "Hybrid Writer"},
                            {"<DOC.Keywords>", ""}};
        QTest::newRow("no dates: still read, dates empty")
            << fixture("no-dates.pdf")
            << Expectations{{"<DOC.Title>", "Untitled document"},
                            {"<DOC.Created>", ""},
                            {"<DOC.LastSaved>", ""}};
        QTest::newRow("UTF-16 title and a year-only creation date")
            << fixture("utf16-year-only.pdf")
            << Expectations{{"<DOC.Title>", "日本語 Menu"},
                            {"<DOC.Created>", "2011-01-01 00:00:00"},
                            {"<DOC.LastSaved>", "2026-12-13 15:34:01"}};
        QTest::newRow("LibreOffice Writer: UTF-16 title")
            << fixture("libreoffice.pdf")
            << Expectations{{"<DOC.Title>", "Zürich notes — Ελληνικά"},
                            {"<DOC.AppName>", "Writer"},
                            {"<DOC.Created>", "2026-12-13 15:48:04"},
                            {"<DOC.LastSaved>", ""}};
        // A /Prev that points back to its own section must stop the walk and still give the full
        // draft values, not fail or loop.
        QTest::newRow("a /Prev that points to its own section ends the chain")
            << fixture("prev-loop.pdf") << kDraft;
    }
    void files()
    {
        QFETCH(QString, path);
        QFETCH(Expectations, expected);
        CPdfInfo info;
        // On failure, GetReadFailure supplies the message that QVERIFY2 prints.
        QVERIFY2(info.Read(path), qPrintable(info.GetReadFailure()));
        const auto clone = info.Clone();
        for (const auto &[name, value] : expected) {
            QCOMPARE(info.GetTagValue(name), value);
            QCOMPARE(clone->GetTagValue(name), value);
        }
    }

    void notRead_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a user password is needed")
            << fixture("user-password.pdf") << "encrypted, password required";
    }
    void notRead()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        CPdfInfo info;
        // The reason is compared as exact text, and the title must stay empty.
        QCOMPARE(info.Read(path), 0);
        QCOMPARE(info.GetReadFailure(), reason);
        QCOMPARE(info.GetTagValue("<DOC.Title>"), QString());
    }

    void strings_data()
    {
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("octal escape of a legacy byte") << QByteArray("(Caf\\351)") << "Café";
        // Octal escapes take at most three digits: \0 gives NUL, \53 gives '+', and \1010 reads
        // 101 as 'A' followed by a literal '0'.
        QTest::newRow("one and two digit octal escapes")
            << QByteArray("(a\\0b\\53c\\1010)") << QStringLiteral("a") + QChar(0) + "b+cA0";
        QTest::newRow("backslash escape is one backslash") << QByteArray("(a\\\\b)") << "a\\b";
        QTest::newRow("escaped unbalanced parenthesis does not end the string")
            << QByteArray("(Part 1\\) intro)") << "Part 1) intro";
        QTest::newRow("balanced parentheses stay") << QByteArray("(a (b) c)") << "a (b) c";
        QTest::newRow("line continuation is dropped") << QByteArray("(ab\\\ncd)") << "abcd";
        QTest::newRow("CR LF continuation is dropped") << QByteArray("(ab\\\r\ncd)") << "abcd";
        QTest::newRow("letter escapes") << QByteArray("(a\\tb\\nc\\fd)") << "a\tb\nc\fd";
        QTest::newRow("unknown escape keeps the letter") << QByteArray("(\\q)") << "q";
        // \376\377 is the FE FF byte order mark; then 00 4D gives M, 00 61 gives a, and 00 \051
        // (hex 29) gives ')', which must not end the string.
        QTest::newRow("UTF-16 written with octal escapes")
            << QByteArray("(\\376\\377\\000M\\000a\\000\\051)") << "Ma)";
        QTest::newRow("UTF-16 with a ')' byte escaped inside")
            << QByteArray("(\\376\\377\\000\\)\\000x)") << ")x";
        QTest::newRow("hexadecimal UTF-16") << QByteArray("<FEFF0041>") << "A";
        QTest::newRow("hexadecimal UTF-16 in lower case") << QByteArray("<feff0041>") << "A";
        // The code units between the two 001B marks are dropped, leaving only 0041, which is "A".
        QTest::newRow("UTF-16 language mark dropped")
            << QByteArray("<FEFF001B656E001B0041>") << "A";
        // EF BB BF marks UTF-8, after which 43 is C and C3 A9 is é.
        QTest::newRow("UTF-8 mark") << QByteArray("<EFBBBF43C3A9>") << "Cé";
        QTest::newRow("valid UTF-8 without a mark") << QByteArray("(Caf\xC3\xA9)") << "Café";
        // "3 0 R" refers to the third object, the string "(Indirect)", so the title follows the
        // reference to that string.
        QTest::newRow("indirect string") << QByteArray("3 0 R") << "Indirect";
        // A number where a string is expected gives an empty title, and parsing still continues to
        // the author.
        QTest::newRow("not a string gives nothing") << QByteArray("42") << "";
    }
    void strings()
    {
        QFETCH(QByteArray, title);
        QFETCH(QString, expected);
        CPdfInfo info;
        // Objects are numbered from 1 in the order given, so the catalog is 1, the information
        // dictionary is 2 and the indirect string is 3, matching "/Info 2 0 R".
        const QByteArray file = pdf(
            {"<< /Type /Catalog >>", "<< /Title " + title + " /Author (after) >>", "(Indirect)"},
            "/Info 2 0 R");
        QVERIFY2(info.ReadFrom(MemorySource(file)), qPrintable(info.GetReadFailure()));
        QCOMPARE(info.GetTagValue("<DOC.Title>"), expected);
        // Reading the author after the title shows that each title form is parsed to its exact
        // end.
        QCOMPARE(info.GetTagValue("<DOC.Author>"), QStringLiteral("after"));
    }

    void dates_data()
    {
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<QString>("expected");
        // The +09'00' offset is dropped, and the clock time stays as written.
        QTest::newRow("time zone ignored")
            << QByteArray("(D:20090815102030+09'00')") << "2009-08-15 10:20:30";
        // Missing fields default to month 1, day 1 and zero time.
        QTest::newRow("year only") << QByteArray("(D:2009)") << "2009-01-01 00:00:00";
        QTest::newRow("year and month") << QByteArray("(D:200908)") << "2009-08-01 00:00:00";
        QTest::newRow("up to minutes, Z")
            << QByteArray("(D:200908151020Z)") << "2009-08-15 10:20:00";
        QTest::newRow("without D:") << QByteArray("(20090815)") << "2009-08-15 00:00:00";
        // A parse failure shows as the text "Invalid DateTime", not as an empty string.
        QTest::newRow("month 13 is invalid") << QByteArray("(D:20091315)") << "Invalid DateTime";
        QTest::newRow("text is invalid") << QByteArray("(yesterday)") << "Invalid DateTime";
        // Nine digits after "D:" cannot split into two-digit fields, so the date is rejected.
        QTest::newRow("odd digit count is invalid")
            << QByteArray("(D:200908151)") << "Invalid DateTime";
    }
    void dates()
    {
        QFETCH(QByteArray, date);
        QFETCH(QString, expected);
        CPdfInfo info;
        QVERIFY(info.ReadFrom(MemorySource(withInfo("/Title (t) /CreationDate " + date))));
        QCOMPARE(info.GetTagValue("<DOC.Created>"), expected);
        // A date key that is absent reads as empty, unlike one that is present but cannot be
        // parsed.
        QCOMPARE(info.GetTagValue("<DOC.LastSaved>"), QString());
    }

    void datesIgnoreTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("day before month") << "de_DE";
        QTest::newRow("year first with other separators") << "ja_JP";
        QTest::newRow("month before day") << "en_US";
    }
    void datesIgnoreTheLocale()
    {
        QFETCH(QString, locale);
        // The current default locale is saved and restored before QVERIFY, so a failure here
        // cannot leave the changed default for later tests.
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        CPdfInfo info;
        const int ok = info.ReadFrom(MemorySource(withInfo("/CreationDate (D:20090812102030)")));
        QLocale::setDefault(before);
        QVERIFY(ok);
        // Day 12 and month 08 are both valid as either field, so a swap caused by the locale would
        // show in the result.
        QCOMPARE(info.GetTagValue("<DOC.Created>"), QStringLiteral("2009-08-12 10:20:30"));
    }

    void broken_data()
    {
        QTest::addColumn<QByteArray>("file");
        const QByteArray good = withInfo("/Title (t)");
        QTest::newRow("no %%EOF") << QByteArray(good).replace("%%EOF", "%%EOX");
        // %%EOF has to be within the last 1024 bytes, and 1100 trailing spaces push it out of that
        // range.
        QTest::newRow("%%EOF farther than 1024 bytes from the end") << good + QByteArray(1100, ' ');
        QTest::newRow("no header") << QByteArray(good).replace("%PDF-", "%PDX-");
        QTest::newRow("startxref points nowhere")
            << QByteArray(good).replace("startxref\n", "startxref\n9");
        QTest::newRow("deep array nesting")
            << withInfo("/Title (t) /Deep " + QByteArray(100000, '['));
        // 300 brackets fail here while 200 are read in nestingWithinTheLimitIsRead, so the nesting
        // limit lies between those two depths.
        QTest::newRow("nesting just past the limit")
            << withInfo("/Deep " + QByteArray(300, '[') + QByteArray(300, ']'));
        QTest::newRow("string runs to the end") << withInfo("/Title (never closed");
        QTest::newRow("no /Info") << pdf({"<< /Type /Catalog >>"}, "");
        QTest::newRow("/Info not a dictionary")
            << pdf({"<< /Type /Catalog >>", "42"}, "/Info 2 0 R");
        QTest::newRow("/Info to a missing object") << pdf({"<< /Type /Catalog >>"}, "/Info 9 0 R");
        // Objects 2 and 3 refer to each other, so following /Info never reaches a dictionary.
        QTest::newRow("reference cycle")
            << pdf({"<< /Type /Catalog >>", "3 0 R", "2 0 R"}, "/Info 2 0 R");
        // An /Encrypt dictionary whose /Filter the reader does not handle makes the whole read
        // fail.
        QTest::newRow("unsupported handler")
            << pdf({"<< /Type /Catalog >>", "<< /Title (t) >>", "<< /Filter /Other /V 1 >>"},
                   "/Info 2 0 R /Encrypt 3 0 R");
        // Cutting the last 60 bytes removes the tail that holds the file's end structure.
        QTest::newRow("cut short") << good.left(good.size() - 60);
    }
    void broken()
    {
        QFETCH(QByteArray, file);
        CPdfInfo info;
        QCOMPARE(info.ReadFrom(MemorySource(file)), 0);
        QVERIFY(!info.GetReadFailure().isEmpty());
        QCOMPARE(info.GetTagValue("<DOC.Title>"), QString());
        // After a failed read the creation date reads as "Invalid DateTime", while the title reads
        // as empty.
        QCOMPARE(info.GetTagValue("<DOC.Created>"), QString("Invalid DateTime"));
    }

    void nestingWithinTheLimitIsRead()
    {
        CPdfInfo info;
        QVERIFY(info.ReadFrom(MemorySource(
            withInfo("/Title (t) /Deep " + QByteArray(200, '[') + QByteArray(200, ']')))));
        QCOMPARE(info.GetTagValue("<DOC.Title>"), QStringLiteral("t"));
    }

    void inflateIsCapped_data()
    {
        QTest::addColumn<qsizetype>("padding");
        QTest::addColumn<int>("result");
        QTest::newRow("a cross-reference stream of 1 MiB is read") << qsizetype(1 << 20) << 1;
        // Padding of exactly kMaxInflate bytes makes the cross-reference stream inflate beyond the
        // limit, so the read fails; 1 MiB stays under it.
        QTest::newRow("one inflating past 64 MiB is not")
            << qsizetype(CBPdfDocument::kMaxInflate) << 0;
    }
    void inflateIsCapped()
    {
        QFETCH(qsizetype, padding);
        QFETCH(int, result);
        CPdfInfo info;
        QCOMPARE(info.ReadFrom(MemorySource(xrefStreamPdf(
                     {"<< /Type /Catalog >>", "<< /Title (t) >>"}, "/Info 2 0 R", padding))),
                 result);
        // The title is expected only when the read succeeded.
        QCOMPARE(info.GetTagValue("<DOC.Title>"), result ? QStringLiteral("t") : QString());
    }

    void streamLengthsReferringOnAndOn()
    {
        // The title is a stream whose /Length is a stream whose /Length is ... 20,000 deep:
        // the lookups stop at the nesting limit, where the data runs to "endstream".
        QList<QByteArray> objects = {"<< /Type /Catalog >>", "<< /Title 3 0 R /Author (a) >>"};
        // Objects 3 to 20002 each take their /Length from the next object, so the chain is 20000
        // links deep; the last link, object 20003, is the number 2.
        for (int i = 3; i < 20003; ++i)
            objects += "<< /Length " + QByteArray::number(i + 1) + " 0 R >>\nstream\nxy\nendstream";
        objects += "2";
        CPdfInfo info;
        QVERIFY2(info.ReadFrom(MemorySource(pdf(objects, "/Info 2 0 R"))),
                 qPrintable(info.GetReadFailure()));
        // The title stream gives no value, but the read succeeds and the author is still read.
        QCOMPARE(info.GetTagValue("<DOC.Title>"), QString());
        QCOMPARE(info.GetTagValue("<DOC.Author>"), QStringLiteral("a"));
    }

    void readsOnlyTheTailAndTheObjectsNeeded()
    {
        // 4 MiB of page content between the header and the information dictionary.
        const QByteArray content(4 << 20, 'x');
        // The 4 MiB stream is object 2 and the information dictionary is object 3; the reader must
        // reach object 3 without reading through the content.
        const CountingSource source(pdf({"<< /Type /Catalog >>",
                                         "<< /Length " + QByteArray::number(content.size()) +
                                             " >>\nstream\n" + content + "\nendstream",
                                         "<< /Title (t) >>"},
                                        "/Info 3 0 R"));
        CPdfInfo info;
        QVERIFY(info.ReadFrom(source));
        QCOMPARE(info.GetTagValue("<DOC.Title>"), QStringLiteral("t"));
        // Less than 512 KiB of more than 4 MiB may be read; the count is printed if the check
        // fails.
        QVERIFY2(source.m_read < 512 * 1024, qPrintable(QString::number(source.m_read)));
    }

    void anotherExtensionIsNotRead()
    {
        CPdfInfo pdf;
        // A file with another extension is rejected by its name before any parsing.
        QCOMPARE(pdf.Read(fixture("classic.ps")), 0);
        QCOMPARE(pdf.GetReadFailure(), QStringLiteral("not a PDF type"));
        // The category's list may take more than the formats know; PDFs still go to the PDF
        // reader alone.
        CDocInfo doc;
        const QStringList before = doc.GetExtensions().get();
        // The extension list is changed for this test and restored before the checks, so a failure
        // cannot leave it changed.
        doc.GetExtensions().set({QStringLiteral("ps"), QStringLiteral("pdf")});
        const int ps = doc.Read(fixture("classic.ps"));
        const QString psFailure = doc.GetReadFailure();
        const int read = doc.Read(fixture("classic.pdf"));
        const QString title = doc.GetTagValue(QStringLiteral("<DOC.Title>"));
        doc.GetExtensions().set(before);
        QCOMPARE(ps, 0);
        // Even though "ps" is in the category's list, CDocInfo reports the file as "not a document
        // type".
        QCOMPARE(psFailure, QStringLiteral("not a document type"));
        QCOMPARE(read, 1);
        QCOMPARE(title, QStringLiteral("Café menu (draft)"));
    }

    void documentCategoryReadsPdfs_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a PDF is read through the PDF format")
            << fixture("aes256-r6.pdf") << 1 << "Café menu (draft)"
            << "";
        // The PDF reader's failure reason must reach CDocInfo unchanged.
        QTest::newRow("the PDF reader's reason is kept") << fixture("user-password.pdf") << 0 << ""
                                                         << "encrypted, password required";
    }
    void documentCategoryReadsPdfs()
    {
        QFETCH(QString, path);
        QFETCH(int, result);
        QFETCH(QString, title);
        QFETCH(QString, reason);
        CDocInfo doc;
        const QStringList before = doc.GetExtensions().get();
        doc.GetExtensions().set({QStringLiteral("doc"), QStringLiteral("pdf")});
        const int ok = doc.Read(path);
        const QString failure = doc.GetReadFailure();
        // The clone is taken while the changed extension list is still in place, and its title is
        // compared like the original's.
        const auto clone = doc.Clone();
        doc.GetExtensions().set(before);
        QCOMPARE(ok, result);
        QCOMPARE(failure, reason);
        QCOMPARE(doc.GetTagValue(QStringLiteral("<DOC.Title>")), title);
        QCOMPARE(clone->GetTagValue(QStringLiteral("<DOC.Title>")), title);
    }
};

QTEST_GUILESS_MAIN(TestPdfInfo)
#include "tst_pdfinfo.moc"
