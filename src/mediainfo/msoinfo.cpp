/*
 * Reads Office document properties into the CMsoInfo fields, choosing the container by the first
 * eight bytes rather than by the extension. Read checks the extension list and opens the file;
 * ReadFrom then clears every field and hands the source to readCompoundFile for compound files or
 * to readOpenXml for zip packages. The compound path maps the summary section's property IDs onto
 * fields and takes the company from the document summary section. The Open XML path walks core.xml
 * and app.xml through walkProperties. Each failure goes through failRead, which clears the fields
 * again and keeps a reason for GetReadFailure.
 */
#include "msoinfo.h"

#include "core/platform/readonlyfile.h"
#include "mediainfo/olefile.h"
#include "mediainfo/propertyset.h"
#include "mediainfo/ziparchive.h"

#include <QTimeZone>
#include <QXmlStreamReader>

namespace MediaInfo {

namespace {

// Property streams carry small values and, at most, a thumbnail.
constexpr qint64 kMaxPropertyStream = 16 * 1024 * 1024;
// Property ID under which the company is read, from the document summary section rather than the
// summary section.
constexpr quint32 kCompanyId = 15;

// Stream names looked up among the root storage's streams, where the lookup ignores case.
const QString kSummaryStream = QStringLiteral("\x05SummaryInformation");
const QString kDocumentSummaryStream = QStringLiteral("\x05"
                                                      "DocumentSummaryInformation");

// Namespace URIs are compared exactly with each element's resolved namespace, so elements match
// whatever prefix a writer binds to them.
const QString kCoreNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/metadata/core-properties");
const QString kDcNamespace = QStringLiteral("http://purl.org/dc/elements/1.1/");
const QString kTermsNamespace = QStringLiteral("http://purl.org/dc/terms/");
const QString kAppNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/extended-properties");

// Returns the string under id, or an empty string when the id is absent or holds another type, so
// a missing title cannot be told from an empty one.
QString text(const PropertySection &section, quint32 id)
{
    const auto it = section.values.constFind(id);
    if (it == section.values.cend())
        return QString();
    if (const auto *s = std::get_if<QString>(&*it))
        return *s;
    return QString();
}

// Returns the integer under id, or -1 when it is absent or of another type; -1 is the same unknown
// value that Clear puts in the count fields.
qint64 number(const PropertySection &section, quint32 id)
{
    const auto it = section.values.constFind(id);
    if (it == section.values.cend())
        return -1;
    if (const auto *n = std::get_if<qint64>(&*it))
        return *n;
    return -1;
}

// The result stays in its default state when the id is absent, holds another type, is zero, or
// converts to an invalid time.
TagDate date(const PropertySection &section, quint32 id)
{
    TagDate d;
    const auto it = section.values.constFind(id);
    if (it == section.values.cend())
        return d;
    // Writers leave a date they never set at zero.
    if (const auto *t = std::get_if<PropertySection::FileTime>(&*it); t && t->ticks) {
        d.value = fileTimeToLocal(t->ticks);
        if (d.value.isValid())
            d.state = TagDate::State::Valid;
    }
    return d;
}

// Trims the text, parses it as ISO 8601 and moves it to local time; text that does not parse
// leaves the date in its default state.
TagDate w3cDate(const QString &text)
{
    TagDate d;
    d.value = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (d.value.isValid()) {
        d.value = d.value.toLocalTime();
        d.state = TagDate::State::Valid;
    }
    return d;
}

// Parses a trimmed decimal integer: " 42 " gives 42, while "abc" or an empty string gives -1; a
// literal "-1" cannot be told from a failure.
qint64 xmlNumber(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : -1;
}

/// Calls onElement(namespace, name, text) for every child of the document element; false when
/// the XML is not well-formed or declares a DTD (whose entities could expand without bound).
template<typename F>
bool walkProperties(const QByteArray &xml, F onElement)
{
    // depth counts open elements: 1 is the document element and 2 its children, the only level
    // reported. For <cp:coreProperties><dc:title>X</dc:title>, the title start makes depth 2, and
    // onElement gets the dc namespace, "title" and "X".
    QXmlStreamReader reader(xml);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return false;
        case QXmlStreamReader::StartElement:
            if (++depth == 2) {
                const QString ns = reader.namespaceUri().toString();
                const QString name = reader.name().toString();
                // readElementText consumes everything through the matching end element, so that
                // EndElement never reaches the switch and depth is lowered here instead; text
                // inside child elements is skipped.
                const QString value = reader.readElementText(QXmlStreamReader::SkipChildElements);
                --depth;
                // An error inside the element ends the walk before onElement sees partial text.
                if (reader.hasError())
                    return false;
                onElement(ns, name, value);
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // Reaching the end without an error is success, even for a document element with no children.
    return !reader.hasError();
}

} // namespace

CMsoInfo::CMsoInfo()
{
    // The list is static and shared by all instances; setIfEmpty fills it only while it is empty,
    // so later changes to it survive further constructions.
    GetExtensions().setIfEmpty(
        {QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("docm"),
         QStringLiteral("xls"), QStringLiteral("xlsx"), QStringLiteral("xlsm"),
         QStringLiteral("ppt"), QStringLiteral("pptx"), QStringLiteral("pptm"),
         QStringLiteral("vsd"), QStringLiteral("mpp")});
}

ClassList &CMsoInfo::GetExtensions() const
{
    // One list per class, shared by every instance.
    static ClassList list;
    return list;
}

ClassList &CMsoInfo::GetTagList() const
{
    // Shared by every instance; nothing in this class fills it.
    static ClassList list;
    return list;
}

void CMsoInfo::Clear()
{
    CMediaInfo::Clear();
    // Resets each field to the unknown value the helpers also return: empty strings, default
    // dates, -1 counts and code page 0.
    m_strTitle = m_strSubject = m_strAuthor = m_strKeywords = m_strComments = QString();
    m_strTemplate = m_strLastAuthor = m_strRevNumber = m_strAppName = m_strCompany = QString();
    m_dtEditTime = m_dtLastPrinted = m_dtCreated = m_dtLastSaved = TagDate();
    m_nPageCount = m_nWordCount = m_nCharCount = m_nThumbnailType = m_nDocSecurity = -1;
    m_nCodePage = 0;
    m_strFailure.clear();
}

// Returns 0, which readCompoundFile and readOpenXml pass on as false, so one call both clears the
// fields and ends the read.
int CMsoInfo::failRead(const QString &reason)
{
    Clear();
    m_strFailure = reason;
    return 0;
}

int CMsoInfo::Read(const QString &path)
{
    // The extension check applies only to Read; ReadFrom decides by content alone.
    if (!IsSupported(path, GetExtensions().get()))
        return failRead(QStringLiteral("not an Office document type"));
    auto file = Platform::ReadOnlyFile::open(path);
    if (!file)
        return failRead(file.error().message);
    return ReadFrom(FileSource(std::move(*file)));
}

int CMsoInfo::ReadFrom(const ByteSource &source)
{
    Clear();
    // Only a failed read counts as an error here; a short result falls through to the signature
    // checks and simply matches neither.
    const auto head = source.read(0, 8);
    if (!head)
        return failRead(QStringLiteral("read error"));
    if (OleFile::hasSignature(*head))
        return readCompoundFile(source) ? 1 : 0;
    if (ZipArchive::hasSignature(*head))
        return readOpenXml(source) ? 1 : 0;
    return failRead(QStringLiteral("not an Office document"));
}

bool CMsoInfo::readCompoundFile(const ByteSource &source)
{
    QString error;
    const auto ole = OleFile::open(source, &error);
    if (!ole)
        return failRead(error);
    // A missing stream returns nothing and leaves error empty, which the branch below tells apart
    // from a damaged stream.
    const auto summary = ole->readStream(kSummaryStream, kMaxPropertyStream, &error);
    if (!summary) {
        // Encrypted Office Open XML is a compound file holding the encrypted package only;
        // binary files under RC4 CryptoAPI keep their summaries inside "EncryptedSummary".
        if (!error.isEmpty())
            return failRead(error);
        if (ole->hasStream(QStringLiteral("EncryptedPackage")) ||
            ole->hasStream(QStringLiteral("EncryptedSummary")))
            return failRead(QStringLiteral("encrypted, password required"));
        return failRead(QStringLiteral("no document properties"));
    }
    // The summary section is required: a set that cannot be parsed fails the whole read.
    const auto section = readPropertySection(*summary, summaryInformationId(), &error);
    if (!section)
        return failRead(error);
    std::optional<PropertySection> more;
    // The document summary stream is optional and contributes only the company.
    if (ole->hasStream(kDocumentSummaryStream)) {
        const auto stream = ole->readStream(kDocumentSummaryStream, kMaxPropertyStream, &error);
        if (!stream)
            return failRead(error);
        // Cleared so that the comparison below sees only the message from this readPropertySection
        // call, not one left by an earlier call.
        error.clear();
        more = readPropertySection(*stream, documentSummaryInformationId(), &error);
        // A set without the document section is merely empty; a damaged one fails the read.
        if (!more && error != u"no document properties")
            return failRead(error);
    }
    // Summary property IDs 2 to 19 map onto the fields in order; a missing or mistyped ID leaves
    // its field at the helper's unknown value.
    m_nCodePage = section->codePage;
    m_strTitle = text(*section, 2);
    m_strSubject = text(*section, 3);
    m_strAuthor = text(*section, 4);
    m_strKeywords = text(*section, 5);
    m_strComments = text(*section, 6);
    m_strTemplate = text(*section, 7);
    m_strLastAuthor = text(*section, 8);
    m_strRevNumber = text(*section, 9);
    m_dtEditTime = date(*section, 10);
    m_dtLastPrinted = date(*section, 11);
    m_dtCreated = date(*section, 12);
    m_dtLastSaved = date(*section, 13);
    m_nPageCount = number(*section, 14);
    m_nWordCount = number(*section, 15);
    m_nCharCount = number(*section, 16);
    // Property 17 is kept only when it holds clipboard data, and only its format number is stored.
    if (const auto it = section->values.constFind(17); it != section->values.cend()) {
        if (const auto *cf = std::get_if<PropertySection::Clipboard>(&*it))
            m_nThumbnailType = cf->format;
    }
    m_strAppName = text(*section, 18);
    m_nDocSecurity = number(*section, 19);
    // Without a usable document summary section the company stays empty.
    if (more)
        m_strCompany = text(*more, kCompanyId);
    return true;
}

bool CMsoInfo::readOpenXml(const ByteSource &source)
{
    QString error;
    const auto zip = ZipArchive::open(source, &error);
    if (!zip)
        return failRead(error);
    // Default part names, replaced only by relationship targets that exist in the archive.
    QString corePath = QStringLiteral("docProps/core.xml");
    QString appPath = QStringLiteral("docProps/app.xml");
    // The package relationships name the parts; every writer we know uses the usual names,
    // which stand when the relationships are missing or unreadable.
    if (const auto rels = zip->read(QStringLiteral("_rels/.rels"), &error)) {
        // The scan stops at a DTD or at malformed XML, because atEnd turns true after an error;
        // targets taken before that point stay in effect.
        QXmlStreamReader reader(*rels);
        while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::DTD) {
            if (!reader.isStartElement() || reader.name() != u"Relationship")
                continue;
            const auto attributes = reader.attributes();
            // External targets point outside the package and cannot be parts of it.
            if (attributes.value(QLatin1String("TargetMode")) == u"External")
                continue;
            QString target = attributes.value(QLatin1String("Target")).toString();
            // Leading slashes are stripped so that "/docProps/core.xml" is looked up as
            // "docProps/core.xml".
            while (target.startsWith(u'/'))
                target.remove(0, 1);
            const auto type = attributes.value(QLatin1String("Type"));
            if (target.isEmpty() || !zip->contains(target))
                continue;
            // Types are matched by their final segments, so any relationship type URI that ends
            // this way is accepted.
            if (type.endsWith(u"/metadata/core-properties"))
                corePath = target;
            else if (type.endsWith(u"/extended-properties"))
                appPath = target;
        }
    }
    // Either part alone is enough; only an archive with neither part fails.
    if (!zip->contains(corePath) && !zip->contains(appPath))
        return failRead(QStringLiteral("no document properties"));
    // %1 receives the path of the part that failed to parse.
    const QString damaged = QStringLiteral("damaged document properties (%1)");
    if (zip->contains(corePath)) {
        const auto xml = zip->read(corePath, &error);
        if (!xml)
            return failRead(error);
        // Fields are set as elements arrive, so a part found damaged part-way still fails the
        // read, and failRead clears whatever was already set.
        const bool ok = walkProperties(
            *xml, [this](const QString &ns, const QString &name, const QString &value) {
                // Dublin Core supplies title, subject, creator and description, the core namespace
                // the keywords, last author, revision and last printed, and the terms namespace
                // the two dates; any other element is ignored.
                if (ns == kDcNamespace) {
                    if (name == u"title")
                        m_strTitle = value;
                    else if (name == u"subject")
                        m_strSubject = value;
                    else if (name == u"creator")
                        m_strAuthor = value;
                    else if (name == u"description")
                        m_strComments = value;
                } else if (ns == kCoreNamespace) {
                    if (name == u"keywords")
                        m_strKeywords = value;
                    else if (name == u"lastModifiedBy")
                        m_strLastAuthor = value;
                    else if (name == u"revision")
                        m_strRevNumber = value;
                    else if (name == u"lastPrinted")
                        m_dtLastPrinted = w3cDate(value);
                } else if (ns == kTermsNamespace) {
                    if (name == u"created")
                        m_dtCreated = w3cDate(value);
                    else if (name == u"modified")
                        m_dtLastSaved = w3cDate(value);
                }
            });
        if (!ok)
            return failRead(damaged.arg(corePath));
    }
    if (zip->contains(appPath)) {
        const auto xml = zip->read(appPath, &error);
        if (!xml)
            return failRead(error);
        const bool ok = walkProperties(
            *xml, [this](const QString &ns, const QString &name, const QString &value) {
                // Elements outside the extended-properties namespace, and unknown names within it,
                // are ignored.
                if (ns != kAppNamespace)
                    return;
                if (name == u"Template") {
                    m_strTemplate = value;
                } else if (name == u"TotalTime") {
                    // Minutes of editing, held like the compound files' duration FILETIME.
                    if (const qint64 minutes = xmlNumber(value); minutes >= 0) {
                        // For a TotalTime of 90 this is the epoch plus 5400 seconds; a negative or
                        // unparsable value leaves the edit time unset.
                        m_dtEditTime.value =
                            QDateTime::fromSecsSinceEpoch(0, Qt::UTC).addSecs(minutes * 60);
                        m_dtEditTime.state = TagDate::State::Valid;
                    }
                } else if (name == u"Pages") {
                    // A count keeps xmlNumber's -1 when its text is not a number.
                    m_nPageCount = xmlNumber(value);
                } else if (name == u"Words") {
                    m_nWordCount = xmlNumber(value);
                } else if (name == u"Characters") {
                    m_nCharCount = xmlNumber(value);
                } else if (name == u"Application") {
                    m_strAppName = value;
                } else if (name == u"DocSecurity") {
                    m_nDocSecurity = xmlNumber(value);
                } else if (name == u"Company") {
                    m_strCompany = value;
                }
            });
        if (!ok)
            return failRead(damaged.arg(appPath));
    }
    return true;
}

QString CMsoInfo::GetTagValue(const QString &name) const
{
    // Only nine fields are exposed as tags; names match exactly, angle brackets included, and any
    // other name yields "<UnknownTag>".
    if (name == u"<DOC.Title>")
        return m_strTitle;
    if (name == u"<DOC.Subject>")
        return m_strSubject;
    if (name == u"<DOC.Author>")
        return m_strAuthor;
    if (name == u"<DOC.Keywords>")
        return m_strKeywords;
    if (name == u"<DOC.Comments>")
        return m_strComments;
    if (name == u"<DOC.Created>")
        return FormatTagDate(m_dtCreated);
    if (name == u"<DOC.LastSaved>")
        return FormatTagDate(m_dtLastSaved);
    if (name == u"<DOC.AppName>")
        return m_strAppName;
    if (name == u"<DOC.Company>")
        return m_strCompany;
    return QStringLiteral("<UnknownTag>");
}

QString CMsoInfo::GetSummary() const
{
    // Every label is printed even when its value is empty; unknown counts print as -1, and the
    // edit time, thumbnail type and code page are left out.
    auto number = [](qint64 n) { return QString::number(n); };
    const QList<QPair<const char *, QString>> lines = {
        {"Title", m_strTitle},
        {"Subject", m_strSubject},
        {"Author", m_strAuthor},
        {"Keywords", m_strKeywords},
        {"Comments", m_strComments},
        {"Template", m_strTemplate},
        {"Last author", m_strLastAuthor},
        {"Revision number", m_strRevNumber},
        {"Last printed", FormatTagDate(m_dtLastPrinted)},
        {"Created", FormatTagDate(m_dtCreated)},
        {"Last saved", FormatTagDate(m_dtLastSaved)},
        {"Page count", number(m_nPageCount)},
        {"Word count", number(m_nWordCount)},
        {"Character count", number(m_nCharCount)},
        {"Application", m_strAppName},
        {"Security", number(m_nDocSecurity)},
        {"Company", m_strCompany},
    };
    QStringList out;
    for (const auto &[label, value] : lines)
        out += QLatin1String(label) + QStringLiteral(": ") + value;
    // Lines are joined with CRLF, with no trailing line break.
    return out.join(QStringLiteral("\r\n"));
}

std::unique_ptr<CMediaInfo> CMsoInfo::Clone() const
{
    // A plain Office reader whatever this is: every value GetTagValue gives lives here.
    return std::make_unique<CMsoInfo>(*this);
}

} // namespace MediaInfo
