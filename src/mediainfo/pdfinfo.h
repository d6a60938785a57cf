#pragma once

#include "mediainfo/bytesource.h"
#include "mediainfo/mediainfo.h"

namespace MediaInfo {

/// The Document fields every document reader fills.
struct CDocFields
{
    QString m_strTitle;
    QString m_strSubject;
    QString m_strAuthor;
    QString m_strKeywords;
    QString m_strComments;
    QString m_strAppName;
    QString m_strCompany;
    TagDate m_created;
    TagDate m_lastSaved;
};

/// The information dictionary of PDF files, read by our own CBPdfDocument. A file that needs
/// a password, or that is broken anywhere on the way to the dictionary, is not read, and
/// ReadFailure says why.
class CPdfInfo
    : public CMediaInfo
    , public CDocFields
{
public:
    CPdfInfo();

    ClassList &GetExtensions() const override;
    ClassList &GetTagList() const override;
    int Read(const QString &path) override;
    void Clear() override;
    QString GetSummary() const override;
    std::unique_ptr<CMediaInfo> Clone() const override;
    QString GetTagValue(const QString &name) const override;

    /// Reads source as a PDF (Read after opening the file).
    int ReadPdf(const ByteSource &source);
    /// Why the last read failed ("" after a successful one).
    QString ReadFailure() const override { return m_strFailure; }

    /// The PDF extension list, which Read uses whatever the category's list holds.
    static ClassList &pdfExtensions();
    /// The list a category sets (GetExtensions); "pdf" until one does.
    static ClassList &categoryExtensions();
    /// The document family's tag list.
    static ClassList &documentTags();

    /// Text of a PDF string's bytes: FE FF is UTF-16BE (language marks dropped), EF BB BF
    /// UTF-8, anything else 8-bit text.
    static QString decodeText(const QByteArray &bytes);
    /// A PDF date by digit position ("D:YYYYMMDDHHmmSS", any tail omitted after the year);
    /// the time zone is ignored.
    static TagDate decodeDate(const QByteArray &bytes);

private:
    QString m_strFailure;
};

} // namespace MediaInfo
