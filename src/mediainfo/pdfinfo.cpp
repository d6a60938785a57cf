/*
 * Fills the document properties of a PDF from its information dictionary. Read checks the
 * extension and opens the file; ReadFrom then clears the fields, opens a CBPdfDocument over the
 * bytes, resolves the trailer's /Info entry and each of seven keys through it, and stops with
 * failRead at the first document fault. String values go through decodeText or decodeDate, while
 * absent or non-string entries leave empty text and null dates.
 */
#include "pdfinfo.h"

#include "core/platform/readonlyfile.h"
#include "core/textcodec.h"
#include "mediainfo/pdfdocument.h"

namespace MediaInfo {

CPdfInfo::CPdfInfo()
{
    GetExtensions().setIfEmpty({QStringLiteral("pdf")});
}

ClassList &CPdfInfo::GetExtensions() const
{
    // A function-local static, so every instance shares one extension list.
    static ClassList list;
    return list;
}

int CPdfInfo::Read(const QString &path)
{
    if (!IsSupported(path, GetExtensions().get()))
        return failRead(QStringLiteral("not a PDF type"));
    auto file = Platform::ReadOnlyFile::open(path);
    if (!file)
        return failRead(file.error().message);
    return ReadFrom(FileSource(std::move(*file)));
}

int CPdfInfo::ReadFrom(const ByteSource &source)
{
    // Cleared first, so a read that fails part-way keeps no values from an earlier file.
    Clear();
    CBPdfDocument document(source);
    if (!document.Open())
        return failRead(document.error());
    const CBPdfObject *infoRef = document.trailer().get("Info");
    if (!infoRef)
        return failRead(QStringLiteral("no document properties"));
    const auto info = document.Resolve(*infoRef);
    if (!info)
        return failRead(document.error());
    if (!info->isDictionary())
        return failRead(QStringLiteral("no document properties"));
    // Index i pairs keys[i] with values[i], and the assignments below rely on that order.
    std::optional<QByteArray> values[7];
    const char *keys[7] = {"Title",   "Author",       "Subject", "Keywords",
                           "Creator", "CreationDate", "ModDate"};
    for (int i = 0; i < 7; ++i) {
        const CBPdfObject *entry = info->get(keys[i]);
        if (!entry)
            continue;
        const auto value = document.Resolve(*entry);
        // A reference that cannot be resolved fails the whole read rather than skipping the key.
        if (!value)
            return failRead(document.error());
        if (value->type == CBPdfObject::Type::String)
            values[i] = value->bytes;
    }
    const auto text = [&](int i) { return values[i] ? decodeText(*values[i]) : QString(); };
    m_strTitle = text(0);
    m_strAuthor = text(1);
    m_strSubject = text(2);
    m_strKeywords = text(3);
    m_strAppName = text(4);
    m_dtCreated = values[5] ? decodeDate(*values[5]) : TagDate{TagDate::State::Null, {}};
    m_dtLastSaved = values[6] ? decodeDate(*values[6]) : TagDate{TagDate::State::Null, {}};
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
    // At most 14 digits are counted, so a time zone tail is never read.
    while (digits < text.size() && digits < 14 && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    // Fields come in whole: the year, then two digits each.
    if (digits < 4 || digits % 2)
        return date;
    const auto field = [&](qsizetype at, int fallback) {
        // A field lying beyond the counted digits takes its fallback: 1 for month and day, 0 for
        // the time.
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
    return TagDate::local(d, t);
}

QString CPdfInfo::GetSummary() const
{
    const QStringList lines = {
        QStringLiteral("Title: ") + m_strTitle,
        QStringLiteral("Subject: ") + m_strSubject,
        QStringLiteral("Author: ") + m_strAuthor,
        QStringLiteral("Keywords: ") + m_strKeywords,
        QStringLiteral("Application: ") + m_strAppName,
        QStringLiteral("Created: ") + FormatTagDate(m_dtCreated),
        QStringLiteral("Last saved: ") + FormatTagDate(m_dtLastSaved),
    };
    // The lines use CRLF and list Subject before Author, unlike the read order.
    return lines.join(QStringLiteral("\r\n"));
}

std::unique_ptr<CMediaInfo> CPdfInfo::Clone() const
{
    return std::make_unique<CPdfInfo>(*this);
}

} // namespace MediaInfo
