/*
 * Qt tests read Office document properties through CMsoInfo and CDocInfo, from compound files and
 * from ZIP-based Open XML packages. The inputs are real fixtures or images built in memory with
 * OfficeBuilder. Successful rows read through MemorySource and compare tag values by name, often
 * on a Clone as well. Failure rows first read a good fixture so that values are present, then read
 * a damaged image; they require return 0, the exact GetReadFailure text, and every value back at
 * its empty default. initTestCase fixes the time zone, the date format and the legacy code page
 * before any row runs, and every expected date depends on all three.
 */
#include "core/textcodec.h"
#include "mediainfo/docinfo.h"
#include "mediainfo/msoinfo.h"
#include "mediainfo/olefile.h"
#include "mediainfo/propertyset.h"
#include "mediainfo/ziparchive.h"
#include "officebuilder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <functional>

using namespace MediaInfo;
using namespace OfficeBuilder;

using Damage = std::function<void(QByteArray &)>;
// Registers the damage callback type with the meta-type system; the rows here call it while
// building their data rather than storing it in a column.
Q_DECLARE_METATYPE(Damage)

namespace {

// Every tag that verifyCleared checks after a failed read.
const QStringList kTags = {"<DOC.Title>",     "<DOC.Subject>",  "<DOC.Author>",
                           "<DOC.Keywords>",  "<DOC.Comments>", "<DOC.Created>",
                           "<DOC.LastSaved>", "<DOC.AppName>",  "<DOC.Company>"};

// Loads a file from the fixture folder; a file that cannot be opened stops the whole run through
// qFatal instead of failing one row.
QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(VEXMOOR_FIXTURES "/office/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

/// 2024-03-05 09:10:11 UTC as a FILETIME.
constexpr quint64 kCreatedTicks = 133541034110000000ULL;

// Wraps the property sets in a compound file with a SummaryInformation stream, built from summary.
QByteArray summaryFile(const QList<Property> &summary, const QList<Property> &more = {})
{
    QList<QPair<QString, QByteArray>> streams = {
        {QStringLiteral("\x05SummaryInformation"), propertySet(kSummaryId, summary)}};
    // Only when more is non-empty is a DocumentSummaryInformation stream added. Its name literal
    // is split after \x05 because D is a hex digit and would otherwise be read as part of the
    // escape.
    if (!more.isEmpty())
        streams.append({QStringLiteral("\x05"
                                       "DocumentSummaryInformation"),
                        propertySet(kDocumentSummaryId, more)});
    return compoundFile(streams);
}

/// Every value a failed read could leave behind.
void verifyCleared(const CMsoInfo &info)
{
    // Text tags must be empty, while the two date tags print Invalid DateTime when no date is
    // held.
    for (const QString &tag : kTags) {
        const QString expected = tag == u"<DOC.Created>" || tag == u"<DOC.LastSaved>"
                                     ? QStringLiteral("Invalid DateTime")
                                     : QString();
        QCOMPARE(info.GetTagValue(tag), expected);
    }
    // -1 marks a page count that was never read.
    QCOMPARE(info.m_nPageCount, -1);
    QCOMPARE(info.m_strTemplate, QString());
    QCOMPARE(info.m_strLastAuthor, QString());
}

} // namespace

class TestMsoInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Dates are shown in local time; a zone without summer time keeps the rows fixed.
        qputenv("TZ", "Asia/Tokyo");
        // tzset makes the C library take up the TZ value set just before; without it, local-time
        // conversion could still use the earlier zone.
        tzset();
        // Fixes the format the expected date strings use, for example 2024-03-05 18:10:11.
        setTagDateFormat(QStringLiteral("\\Y-\\m-\\d \\H:\\M:\\S"));
        // Windows-1252 decodes 8-bit text in a property set that names no code page, as the
        // codePages row with page 0 expects.
        TextCodec::setLegacyCodePage(QStringLiteral("windows-1252"));
    }

    // Expected values from exiftool 12.57 and olefile 0.46 (UTC times plus 9 hours).
    void realFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected");
        // Each of these rows runs for both compound-file formats and for all three Open XML
        // formats, so both readers must agree.
        for (const char *file :
             {"report.doc", "sheet.xls", "report.docx", "sheet.xlsx", "slides.pptx"}) {
            const QString f = QLatin1String(file);
            QTest::addRow("%s title", file) << f << "<DOC.Title>"
                                            << "Quarterly Report: Q3/2024";
            QTest::addRow("%s subject in UTF-8", file) << f << "<DOC.Subject>"
                                                       << "Café finances";
            QTest::addRow("%s author", file) << f << "<DOC.Author>"
                                             << "Zoë Author";
            QTest::addRow("%s comments", file) << f << "<DOC.Comments>"
                                               << "Draft for the board";
            // The fixtures store 09:10:11 UTC; Tokyo's offset of plus nine hours gives 18:10:11.
            QTest::addRow("%s created in local time", file) << f << "<DOC.Created>"
                                                            << "2024-03-05 18:10:11";
            QTest::addRow("%s last saved in local time", file) << f << "<DOC.LastSaved>"
                                                               << "2024-06-07 21:13:14";
            // A name outside the document tags gives the text <UnknownTag> rather than an empty
            // string.
            QTest::addRow("%s unknown name", file) << f << "<DOC.Pages>"
                                                   << "<UnknownTag>";
        }
        const QString app =
            QStringLiteral("LibreOffice/7.4.7.2$Linux_X86_64 LibreOffice_project/40$Build-2");
        // Application and company are checked here only on the Open XML files, whose values come
        // from app.xml.
        for (const char *file : {"report.docx", "sheet.xlsx", "slides.pptx"}) {
            QTest::addRow("%s application", file)
                << QString::fromLatin1(file) << "<DOC.AppName>" << app;
            QTest::addRow("%s company of app.xml", file)
                << QString::fromLatin1(file) << "<DOC.Company>"
                << "Acme & Söhne";
        }
        // This writer keeps the company among the user-defined properties, not in PIDDSI 15.
        QTest::newRow("doc without PIDDSI company") << "report.doc"
                                                    << "<DOC.Company>"
                                                    << "";
        // A presentation saved by PowerPoint 2003, code page 1252 ("\x92" is a right quote).
        const QString ppt = QStringLiteral("poi-single-coloured-page.ppt");
        QTest::newRow("ppt title in code page 1252")
            << ppt << "<DOC.Title>" << QStringLiteral("This is a title, it\u2019s in black");
        QTest::newRow("ppt author") << ppt << "<DOC.Author>"
                                    << "Hogwarts";
        QTest::newRow("ppt absent subject") << ppt << "<DOC.Subject>"
                                            << "";
        QTest::newRow("ppt created in local time") << ppt << "<DOC.Created>"
                                                   << "2005-08-01 01:35:16";
        QTest::newRow("ppt last saved in local time") << ppt << "<DOC.LastSaved>"
                                                      << "2005-08-01 01:52:40";
        QTest::newRow("ppt application") << ppt << "<DOC.AppName>"
                                         << "Microsoft Office PowerPoint";
        // The ppt keeps its company in PIDDSI 15, unlike report.doc above.
        QTest::newRow("ppt company of PIDDSI 15") << ppt << "<DOC.Company>"
                                                  << "Torchbox";
    }
    // On failure, the reader's failure text becomes the test message; each value is also checked
    // on a Clone.
    void realFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        CMsoInfo info;
        QVERIFY2(info.ReadFrom(MemorySource(fixture(file))), qPrintable(info.GetReadFailure()));
        QCOMPARE(info.GetTagValue(tag), expected);
        QCOMPARE(info.Clone()->GetTagValue(tag), expected);
    }

    // The doc fixture declares code page 65001, and the doc and docx forms of the same document
    // agree on revision and last author.
    void revisionAndCodePage()
    {
        CMsoInfo info;
        QVERIFY(info.ReadFrom(MemorySource(fixture(QStringLiteral("report.doc")))));
        QCOMPARE(info.m_nCodePage, 65001);
        QCOMPARE(info.m_strRevNumber, QStringLiteral("7"));
        QCOMPARE(info.m_strLastAuthor, QStringLiteral("Last Editor"));
        CMsoInfo open;
        QVERIFY(open.ReadFrom(MemorySource(fixture(QStringLiteral("report.docx")))));
        QCOMPARE(open.m_strRevNumber, QStringLiteral("7"));
        QCOMPARE(open.m_strLastAuthor, QStringLiteral("Last Editor"));
    }

    // Byte forms checked with Python's codecs.
    void codePages_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1252 western") << 1252 << QByteArray("Caf\xe9") << "Café";
        QTest::newRow("10000 mac roman") << 10000 << QByteArray("Caf\x8e") << "Café";
        // The code page named in the set wins over the legacy 1252 page set in initTestCase.
        QTest::newRow("932 shift-jis, whatever the legacy page")
            << 932 << QByteArray("\x93\xfa\x96\x7b\x8c\xea") << "日本語";
        QTest::newRow("949 korean") << 949 << QByteArray("\xc7\xd1\xb1\xdb") << "한글";
        QTest::newRow("65001 utf-8") << 65001 << QByteArray("Zo\xc3\xab") << "Zoë";
        // Page 1200 makes an 8-bit string property hold UTF-16LE bytes, two per character.
        QTest::newRow("1200 utf-16 in an 8-bit property")
            << 1200 << QByteArray("Z\0o\0\xeb\0", 6) << "Zoë";
        QTest::newRow("no code page, not utf-8: legacy page")
            << 0 << QByteArray("Caf\xe9") << "Café";
        // An unknown page falls back as for other 8-bit text, so these UTF-8 bytes decode as
        // UTF-8.
        QTest::newRow("unknown code page: as other 8-bit text")
            << 4242 << QByteArray("Zo\xc3\xab") << "Zoë";
    }
    void codePages()
    {
        QFETCH(int, page);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QList<Property> props;
        // Page 0 leaves the code-page property out entirely, which tests the fallback.
        if (page)
            props += codePage(quint16(page));
        // Property 2 feeds the title; property 4, a wide string, feeds the author and must read
        // the same whatever the page.
        props += lpstr(2, bytes);
        props += lpwstr(4, QStringLiteral("Wide ünïcode"));
        CMsoInfo info;
        QVERIFY2(info.ReadFrom(MemorySource(summaryFile(props))),
                 qPrintable(info.GetReadFailure()));
        QCOMPARE(info.GetTagValue(QStringLiteral("<DOC.Title>")), expected);
        QCOMPARE(info.GetTagValue(QStringLiteral("<DOC.Author>")), QStringLiteral("Wide ünïcode"));
    }

    void companyOfDocumentSummary()
    {
        // In the first set, filetime 12 gives the created date and int32 14 the page count; in the
        // second set, lpstr 15 gives the company, decoded with that set's own code page.
        const QByteArray file =
            summaryFile({codePage(1252), lpstr(2, "T"), filetime(12, kCreatedTicks), int32(14, 3)},
                        {codePage(1252), lpstr(15, "M\xfcller GmbH")});
        CMsoInfo info;
        QVERIFY(info.ReadFrom(MemorySource(file)));
        QCOMPARE(info.GetTagValue(QStringLiteral("<DOC.Company>")), QStringLiteral("Müller GmbH"));
        // kCreatedTicks is 09:10:11 UTC, shown as 18:10:11 in Tokyo.
        QCOMPARE(info.GetTagValue(QStringLiteral("<DOC.Created>")),
                 QStringLiteral("2024-03-05 18:10:11"));
        QCOMPARE(info.m_nPageCount, 3);
        QCOMPARE(info.Clone()->GetTagValue(QStringLiteral("<DOC.Company>")),
                 QStringLiteral("Müller GmbH"));
    }

    // Files real writers make that a strict reading would refuse.
    void writerQuirks_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected");
        const QByteArray good =
            summaryFile({codePage(1252), lpstr(2, "Title"), filetime(12, kCreatedTicks)});
        // PowerPoint keeps FAT sectors for more sectors than the file holds.
        QByteArray spareFat = good;
        // Counts the whole 512-byte sectors after the header. A header plus four sectors, 2560
        // bytes, gives 4, which is also the index of the first of the two sectors appended next.
        const quint32 sectors = quint32((spareFat.size() - 512) / 512);
        // Two more 512-byte sectors, filled with 0xFF.
        spareFat.append(QByteArray(1024, '\xFF'));
        // The appended sectors are named as further FAT sectors and their own FAT entries are
        // marked to match, so the FAT covers more sectors than the file needs.
        put32(spareFat, 44, 3);
        put32(spareFat, 76 + 4, sectors);
        put32(spareFat, 76 + 8, sectors + 1);
        put32(spareFat, fatEntry(int(sectors)), 0xFFFFFFFD);
        put32(spareFat, fatEntry(int(sectors) + 1), 0xFFFFFFFD);
        QTest::newRow("FAT sectors beyond the file's needs") << spareFat << "<DOC.Title>"
                                                             << "Title";
        // Word 2004 for Mac states a section size that ends inside its last text.
        QByteArray shortSection =
            propertySet(kDocumentSummaryId, {codePage(1252), lpstr(15, "Hewlett-Packard")});
        // The stated section size is cut three bytes short, so the company text runs past it and
        // must still be read whole.
        put32(shortSection, 48, quint32(shortSection.size() - 48 - 3));
        QTest::newRow("text running past the stated section size")
            << compoundFile({{QStringLiteral("\x05SummaryInformation"),
                              propertySet(kSummaryId, {codePage(1252), lpstr(2, "Title")})},
                             {QStringLiteral("\x05"
                                             "DocumentSummaryInformation"),
                              shortSection}})
            << "<DOC.Company>"
            << "Hewlett-Packard";
        // A FILETIME of 0 is taken as no date rather than as the 1601 epoch.
        QTest::newRow("zero FILETIME is a date never set")
            << summaryFile({codePage(1252), lpstr(2, "Title"), filetime(12, 0)}) << "<DOC.Created>"
            << "Invalid DateTime";
    }
    void writerQuirks()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        CMsoInfo info;
        QVERIFY2(info.ReadFrom(MemorySource(file)), qPrintable(info.GetReadFailure()));
        QCOMPARE(info.GetTagValue(tag), expected);
    }

    void notRead_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("reason");
        const QByteArray good = summaryFile({codePage(1252), lpstr(2, "Title")});
        // Each damaged row copies the good image and edits only the copy, leaving good unchanged
        // for the next row.
        auto damaged = [&](const Damage &damage) {
            QByteArray b = good;
            damage(b);
            return b;
        };
        // Encrypted files are reported apart from files that simply lack properties.
        QTest::newRow("encrypted package without a summary")
            << compoundFile({{QStringLiteral("EncryptionInfo"), QByteArray(200, 'i')},
                             {QStringLiteral("EncryptedPackage"), QByteArray(600, 'x')}})
            << "encrypted, password required";
        // Office's RC4 CryptoAPI encryption moves the summaries into one encrypted stream.
        QTest::newRow("properties in an encrypted summary stream")
            << compoundFile({{QStringLiteral("EncryptedSummary"), QByteArray(600, 'x')},
                             {QStringLiteral("PowerPoint Document"), QByteArray(600, 'p')}})
            << "encrypted, password required";
        QTest::newRow("password-protected ppt")
            << fixture(QStringLiteral("poi-password-protected.ppt"))
            << "encrypted, password required";
        QTest::newRow("compound file without a summary")
            << compoundFile({{QStringLiteral("WordDocument"), QByteArray(600, 'w')}})
            << "no document properties";
        QTest::newRow("plain text") << QByteArray("just some text") << "not an Office document";
        QTest::newRow("empty file") << QByteArray() << "not an Office document";
        // FAT entry 2 points to itself, and the stream's size field at entry offset 120 is raised
        // so the chain must be followed past its one sector; the loop has to be caught.
        QTest::newRow("stream chain loops on itself") << damaged([](QByteArray &b) {
            put32(b, fatEntry(2), 2);
            put32(b, directoryEntry(1) + 120, 1000);
        }) << "damaged compound file (stream chain)";
        // FAT entry 1 pointing to itself loops the directory chain.
        QTest::newRow("directory chain loops")
            << damaged([](QByteArray &b) { put32(b, fatEntry(1), 1); })
            << "damaged compound file (directory chain)";
        QTest::newRow("directory sector past the end")
            << damaged([](QByteArray &b) { put32(b, 48, 0x00FFFFFF); })
            << "damaged compound file (directory chain)";
        QTest::newRow("FAT sector past the end")
            << damaged([](QByteArray &b) { put32(b, 76, 5000); })
            << "damaged compound file (FAT sector)";
        QTest::newRow("FAT count larger than the file")
            << damaged([](QByteArray &b) { put32(b, 44, 0x40000000); })
            << "damaged compound file (FAT size)";
        QTest::newRow("DIFAT chain loops") << damaged([](QByteArray &b) {
            // Past 109 FAT sectors the DIFAT chain starts; the file must be large
            // enough to need them.
            put32(b, 44, 240);
            // The header field at 68 names sector 3 as the first DIFAT sector.
            put32(b, 68, 3);
            // Appends 31000 zero sectors, about 15 MiB, so that the FAT count written above is
            // plausible for the file's size.
            b.append(QByteArray(512 * 31000, 0));
            // Sector 3 begins 512 * 4 bytes into the file; its last four-byte slot, the link to
            // the next DIFAT sector, points back at sector 3 itself.
            put32(b, 512 * 4 + 127 * 4, 3);
        }) << "damaged compound file (DIFAT chain)";
        // A stream size of 0x7FFFFFFF cannot be backed by the sectors present.
        QTest::newRow("stream size beyond the file")
            << damaged([](QByteArray &b) { put32(b, directoryEntry(1) + 120, 0x7FFFFFFF); })
            << "damaged compound file (stream shorter than its size)";
        QTest::newRow("directory siblings form a cycle") << damaged([](QByteArray &b) {
            // Entry 1 becomes its own sibling and the first byte of its name changes, so the walk
            // must stop on the cycle and find no properties.
            put32(b, directoryEntry(1) + 72, 1);
            b[directoryEntry(1)] = 'X';
        }) << "no document properties";
        // 300 bytes is less than the 512-byte header.
        QTest::newRow("cut inside the header")
            << good.left(300) << "damaged compound file (header)";
        QTest::newRow("byte order mark wrong")
            << damaged([](QByteArray &b) { b[28] = 0; }) << "damaged compound file (header)";
        // In this image the summary stream begins at byte 1536; this row and the next three edit
        // fields inside it to push an offset, a count, a length or the format id beyond what the
        // section holds.
        QTest::newRow("property offset past the section")
            << damaged([](QByteArray &b) { put32(b, 1536 + 48 + 12 + 8, 0x7FFFFFF0); })
            << "damaged document properties";
        QTest::newRow("property count past the section")
            << damaged([](QByteArray &b) { put32(b, 1536 + 48 + 4, 0x20000000); })
            << "damaged document properties";
        QTest::newRow("text longer than the section")
            << damaged([](QByteArray &b) { put32(b, 1536 + 48 + 32 + 4, 0x10000); })
            << "damaged document properties";
        QTest::newRow("summary stream of another format id")
            << damaged([](QByteArray &b) { b[1536 + 28] = 0x11; }) << "no document properties";
        // The second set's property 15 is built by hand with a 0x10000 length over one byte of
        // text; the first set is fine, yet the whole read fails.
        QTest::newRow("a broken second set fails the whole read")
            << summaryFile({lpstr(2, "Title")}, {{15, 30, le32(0x10000) + QByteArray("x")}})
            << "damaged document properties";
    }
    void notRead()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, reason);
        CMsoInfo info;
        // A stale value from an earlier read must not survive.
        QVERIFY(info.ReadFrom(MemorySource(fixture(QStringLiteral("report.doc")))));
        // The read must return 0 and give the row's exact reason.
        QCOMPARE(info.ReadFrom(MemorySource(file)), 0);
        QCOMPARE(info.GetReadFailure(), reason);
        verifyCleared(info);
    }

    void openXml_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected");
        // Created is given in UTC and modified with a +01:00 offset: 10:00+01:00 is 09:00 UTC,
        // which shows as 18:00 in Tokyo.
        const QByteArray core = coreXml(
            "<dc:title>Plan &amp; Budget</dc:title><dc:creator>Ann</dc:creator>"
            "<cp:keywords>one, two</cp:keywords>"
            "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2024-03-05T09:10:11Z</dcterms:created>"
            "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2024-03-05T10:00:00+01:00"
            "</dcterms:modified>");
        const QByteArray app = appXml("<Application>Microsoft Office Word</Application>"
                                      "<Company>Contoso</Company><Pages>4</Pages>");
        const QList<QPair<QString, QByteArray>> entries = {
            {QStringLiteral("[Content_Types].xml"), QByteArray("<Types/>")},
            {QStringLiteral("docProps/core.xml"), core},
            {QStringLiteral("docProps/app.xml"), app}};
        // The same three entries are packed deflated, stored and with zip64 records, and every
        // packing must give the same values.
        for (const auto &[name, bytes] : {QPair<const char *, QByteArray>{"deflated", zip(entries)},
                                          {"stored", zip(entries, true)},
                                          {"zip64", zip(entries, false, true)}}) {
            QTest::addRow("%s title with a reference", name) << bytes << "<DOC.Title>"
                                                             << "Plan & Budget";
            QTest::addRow("%s keywords", name) << bytes << "<DOC.Keywords>"
                                               << "one, two";
            QTest::addRow("%s UTC created shown locally", name) << bytes << "<DOC.Created>"
                                                                << "2024-03-05 18:10:11";
            QTest::addRow("%s offset time shown locally", name) << bytes << "<DOC.LastSaved>"
                                                                << "2024-03-05 18:00:00";
            QTest::addRow("%s company", name) << bytes << "<DOC.Company>"
                                              << "Contoso";
            QTest::addRow("%s application", name) << bytes << "<DOC.AppName>"
                                                  << "Microsoft Office Word";
        }
        // Either part alone is enough; without core.xml the dates stay unset.
        QTest::newRow("app.xml alone")
            << zip({{QStringLiteral("docProps/app.xml"), app}}) << "<DOC.Company>"
            << "Contoso";
        QTest::newRow("missing date stays invalid")
            << zip({{QStringLiteral("docProps/app.xml"), app}}) << "<DOC.Created>"
            << "Invalid DateTime";
        // The core part's target is absolute and the app part's is relative, and both are resolved
        // from the package root; neither lies at the docProps default path.
        const QByteArray rels =
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
            "relationships\"><Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/"
            "package/2006/relationships/metadata/core-properties\" Target=\"/meta/c.xml\"/>"
            "<Relationship Id=\"r2\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
            "2006/relationships/extended-properties\" Target=\"meta/a.xml\"/></Relationships>";
        const QByteArray moved = zip({{QStringLiteral("_rels/.rels"), rels},
                                      {QStringLiteral("meta/c.xml"), core},
                                      {QStringLiteral("meta/a.xml"), app}});
        QTest::newRow("parts named by the package relationships") << moved << "<DOC.Title>"
                                                                  << "Plan & Budget";
        QTest::newRow("app part named by the package relationships") << moved << "<DOC.Company>"
                                                                     << "Contoso";
        QTest::newRow("core.xml alone")
            << zip({{QStringLiteral("docProps/core.xml"), core}}) << "<DOC.Author>"
            << "Ann";
    }
    void openXml()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        CMsoInfo info;
        QVERIFY2(info.ReadFrom(MemorySource(file)), qPrintable(info.GetReadFailure()));
        QCOMPARE(info.GetTagValue(tag), expected);
    }

    void openXmlNotRead_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("reason");
        const QByteArray core = coreXml("<dc:title>T</dc:title>");
        const QString corePath = QStringLiteral("docProps/core.xml");
        const QByteArray good = zip({{corePath, core}});
        auto damaged = [&](const Damage &damage) {
            QByteArray b = good;
            damage(b);
            return b;
        };
        // Offset of the first central-directory header; the edits below patch fields at fixed
        // offsets from it.
        const qsizetype central = good.indexOf(QByteArray("PK\x01\x02"));
        QTest::newRow("no document properties")
            << zip({{QStringLiteral("word/document.xml"), QByteArray("<w/>")}})
            << "no document properties";
        // Each entity expands eightfold, but the internal DTD is refused outright and the failure
        // names the part.
        QTest::newRow("internal DTD refused (entity expansion)")
            << zip({{corePath, "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaaaaaa\">"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>" +
                                   coreXml("<dc:title>&b;</dc:title>").mid(55)}})
            << "damaged document properties (docProps/core.xml)";
        QTest::newRow("malformed XML") << zip({{corePath, coreXml("<dc:title>T</dc:subject>")}})
                                       << "damaged document properties (docProps/core.xml)";
        QTest::newRow("a broken app.xml fails the whole read")
            << zip({{corePath, core}, {QStringLiteral("docProps/app.xml"), QByteArray("<a")}})
            << "damaged document properties (docProps/app.xml)";
        // 17 MiB written into the entry's size field passes the 16 MiB cap.
        QTest::newRow("entry claims more than 16 MiB")
            << damaged([&](QByteArray &b) { put32(b, central + 24, 17 * 1024 * 1024); })
            << "damaged ZIP archive (entry over 16 MiB)";
        QTest::newRow("checksum does not match")
            << damaged([&](QByteArray &b) { put32(b, central + 16, 0x12345678); })
            << "damaged ZIP archive (checksum)";
        // A size of 10 is less than the deflate data produces.
        QTest::newRow("size smaller than the data inflates to")
            << damaged([&](QByteArray &b) { put32(b, central + 24, 10); })
            << "damaged ZIP archive (deflate data)";
        // Setting the low bit of the entry's flag byte marks it encrypted.
        QTest::newRow("encrypted entry") << damaged([&](QByteArray &b) { b[central + 8] = 1; })
                                         << "encrypted, password required";
        // This row and the next patch the end record near the end of the file.
        QTest::newRow("central directory past the end")
            << damaged([&](QByteArray &b) { put32(b, b.size() - 6, 0x7FFFFFFF); })
            << "damaged ZIP archive (central directory size)";
        QTest::newRow("entry count larger than the directory") << damaged([&](QByteArray &b) {
            b[b.size() - 12] = char(0xFF);
            b[b.size() - 11] = 0x7F;
        }) << "damaged ZIP archive (central directory size)";
        QTest::newRow("local header offset wrong")
            << damaged([&](QByteArray &b) { put32(b, central + 42, 7); })
            << "damaged ZIP archive (local header)";
        // Cutting inside the central directory drops the end record.
        QTest::newRow("no end record")
            << good.left(central + 10) << "damaged ZIP archive (no end record)";
        // 0xFFFFFFFF in the end record calls for zip64 records that the file does not hold.
        QTest::newRow("zip64 end without its locator")
            << damaged([&](QByteArray &b) { put32(b, b.size() - 6, 0xFFFFFFFF); })
            << "damaged ZIP archive (zip64 locator)";
    }
    void openXmlNotRead()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, reason);
        CMsoInfo info;
        // Starts from a good docx read so that the clearing of values can be checked.
        QVERIFY(info.ReadFrom(MemorySource(fixture(QStringLiteral("report.docx")))));
        QCOMPARE(info.ReadFrom(MemorySource(file)), 0);
        QCOMPARE(info.GetReadFailure(), reason);
        verifyCleared(info);
    }

    // The content decides the format; the extension only decides whether the file is offered.
    void documentCategory_data()
    {
        QTest::addColumn<QString>("fixtureName");
        QTest::addColumn<QString>("saveAs");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("reason");
        const QString title = QStringLiteral("Quarterly Report: Q3/2024");
        QTest::newRow("docx") << "report.docx"
                              << "a.docx" << 1 << title << "";
        QTest::newRow("compound file named .docx") << "report.doc"
                                                   << "b.docx" << 1 << title << "";
        QTest::newRow("archive named .doc") << "report.docx"
                                            << "c.doc" << 1 << title << "";
        QTest::newRow("xlsm holding a spreadsheet") << "sheet.xlsx"
                                                    << "d.xlsm" << 1 << title << "";
        // e.zip holds a docx, but zip is not among the offered extensions.
        QTest::newRow("extension outside the Document list") << "report.docx"
                                                             << "e.zip" << 0 << ""
                                                             << "not a document type";
        // Extension matching ignores case.
        QTest::newRow("upper-case extension") << "sheet.xls"
                                              << "F.XLS" << 1 << title << "";
        QTest::newRow("no extension") << "report.doc"
                                      << "report" << 0 << ""
                                      << "not a document type";
        // Text content is refused on its content, even under an offered extension.
        QTest::newRow("text named .doc") << "report.fodt"
                                         << "g.doc" << 0 << ""
                                         << "not an Office document";
    }
    void documentCategory()
    {
        QFETCH(QString, fixtureName);
        QFETCH(QString, saveAs);
        QFETCH(int, result);
        QFETCH(QString, title);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(saveAs);
        QVERIFY(QFile::copy(QStringLiteral(VEXMOOR_FIXTURES "/office/") + fixtureName, path));
        CDocInfo doc;
        // Offers CMsoInfo's own extension list plus pdf.
        doc.GetExtensions().set(CMsoInfo().GetExtensions().get() << QStringLiteral("pdf"));
        QCOMPARE(doc.Read(path), result);
        QCOMPARE(doc.GetTagValue(QStringLiteral("<DOC.Title>")), title);
        QCOMPARE(doc.GetReadFailure(), reason);
        const auto clone = doc.Clone();
        QCOMPARE(clone->GetTagValue(QStringLiteral("<DOC.Title>")), title);
    }

    void missingFileIsNotRead()
    {
        CDocInfo doc;
        doc.GetExtensions().set({QStringLiteral("doc")});
        // A path that cannot be opened returns 0 with some failure text; the wording is not
        // pinned.
        QCOMPARE(doc.Read(QStringLiteral("/nonexistent/file.doc")), 0);
        QVERIFY(!doc.GetReadFailure().isEmpty());
    }
};

// Runs the slots without a GUI application object.
QTEST_GUILESS_MAIN(TestMsoInfo)
#include "tst_msoinfo.moc"
