#include "pdfinfo.h"

#include "core/platform/readonlyfile.h"
#include "core/textcodec.h"
#include "mediainfo/pdfdocument.h"

namespace MediaInfo {

CPdfInfo::CPdfInfo()
{
    pdfExtensions().setIfEmpty({QStringLiteral("pdf")});
    GetExtensions().setIfEmpty({QStringLiteral("pdf")});
}

ClassList &CPdfInfo::pdfExtensions()
{
    static ClassList list;
    return list;
}

ClassList &CPdfInfo::categoryExtensions()
{
    static ClassList list;
    return list;
}

ClassList &CPdfInfo::documentTags()
{
    static ClassList list;
    return list;
}

ClassList &CPdfInfo::GetExtensions() const
{
    return categoryExtensions();
}

ClassList &CPdfInfo::GetTagList() const
{
    return documentTags();
}

void CPdfInfo::Clear()
{
    CMediaInfo::Clear();
    static_cast<CDocFields &>(*this) = CDocFields();
    m_strFailure.clear();
}

int CPdfInfo::Read(const QString &path)
{
    if (!IsSupported(path, pdfExtensions().get()))
        return 0;
    auto file = Platform::ReadOnlyFile::open(path);
    if (!file) {
        m_strFailure = file.error().message;
        return 0;
    }
    return ReadPdf(FileSource(std::move(*file)));
}

int CPdfInfo::ReadPdf(const ByteSource &source)
{
    Clear();
    CBPdfDocument document(source);
    const auto failed = [&](const QString &reason) {
        Clear();
        m_strFailure = reason;
        return 0;
    };
    if (!document.Open())
        return failed(document.error());
    const CBPdfObject *infoRef = document.trailer().get("Info");
    if (!infoRef)
        return failed(QStringLiteral("no document properties"));
    const auto info = document.Resolve(*infoRef);
    if (!info)
        return failed(document.error());
    if (!info->isDictionary())
        return failed(QStringLiteral("no document properties"));
    std::optional<QByteArray> values[7];
    const char *keys[7] = {"Title",   "Author",       "Subject", "Keywords",
                           "Creator", "CreationDate", "ModDate"};
    for (int i = 0; i < 7; ++i) {
        const CBPdfObject *entry = info->get(keys[i]);
        if (!entry)
            continue;
        const auto value = document.Resolve(*entry);
        if (!value)
            return failed(document.error());
        if (value->type == CBPdfObject::Type::String)
            values[i] = value->bytes;
    }
    const auto text = [&](int i) { return values[i] ? decodeText(*values[i]) : QString(); };
    m_strTitle = text(0);
    m_strAuthor = text(1);
    m_strSubject = text(2);
    m_strKeywords = text(3);
    m_strAppName = text(4);
    m_created = values[5] ? decodeDate(*values[5]) : TagDate{TagDate::State::Null, {}};
    m_lastSaved = values[6] ? decodeDate(*values[6]) : TagDate{TagDate::State::Null, {}};
    return 1;
}

QString CPdfInfo::decodeText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFE\xFF")) {
        QString text = TextCodec::decodeUtf16Be(bytes.constData() + 2, bytes.size() - 2);
        // A language mark runs from one ESC to the next.
        for (qsizetype start = text.indexOf(QChar(0x1B)); start >= 0;
             start = text.indexOf(QChar(0x1B), start)) {
            const qsizetype end = text.indexOf(QChar(0x1B), start + 1);
            text.remove(start, end < 0 ? text.size() - start : end - start + 1);
        }
        return text;
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    return TextCodec::decode8Bit(bytes);
}

TagDate CPdfInfo::decodeDate(const QByteArray &bytes)
{
    TagDate date{TagDate::State::Invalid, {}};
    QByteArray text = bytes.trimmed();
    if (text.startsWith("D:"))
        text = text.mid(2);
    qsizetype digits = 0;
    while (digits < text.size() && digits < 14 && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    // Fields come in whole: the year, then two digits each.
    if (digits < 4 || digits % 2)
        return date;
    const auto field = [&](qsizetype at, int fallback) {
        return at + 2 <= digits ? text.mid(at, 2).toInt() : fallback;
    };
    const int year = text.left(4).toInt();
    const int month = field(4, 1);
    const int day = field(6, 1);
    const int hour = field(8, 0);
    const int minute = field(10, 0);
    const int second = field(12, 0);
    const QDate d(year, month, day);
    const QTime t(hour, minute, second);
    if (!d.isValid() || !t.isValid())
        return date;
    date.state = TagDate::State::Valid;
    date.value = QDateTime(d, t);
    return date;
}

QString CPdfInfo::GetSummary() const
{
    const QStringList lines = {
        QStringLiteral("Title: ") + m_strTitle,
        QStringLiteral("Subject: ") + m_strSubject,
        QStringLiteral("Author: ") + m_strAuthor,
        QStringLiteral("Keywords: ") + m_strKeywords,
        QStringLiteral("Application: ") + m_strAppName,
        QStringLiteral("Created: ") + FormatTagDate(m_created),
        QStringLiteral("Last saved: ") + FormatTagDate(m_lastSaved),
    };
    return lines.join(QStringLiteral("\r\n"));
}

std::unique_ptr<CMediaInfo> CPdfInfo::Clone() const
{
    return std::make_unique<CPdfInfo>(*this);
}

QString CPdfInfo::GetTagValue(const QString &name) const
{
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
    if (name == u"<DOC.AppName>")
        return m_strAppName;
    if (name == u"<DOC.Company>")
        return m_strCompany;
    if (name == u"<DOC.Created>")
        return FormatTagDate(m_created);
    if (name == u"<DOC.LastSaved>")
        return FormatTagDate(m_lastSaved);
    return QStringLiteral("<UnknownTag>");
}

} // namespace MediaInfo
