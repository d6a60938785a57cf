#pragma once

#include "mediainfo/msoinfo.h"

namespace MediaInfo {

/// The information dictionary of PDF files, read by our own CBPdfDocument into the Document
/// fields of CMsoInfo (same tags, same values). A file that needs a password, or that is
/// broken anywhere on the way to the dictionary, is not read, and GetReadFailure says why.
class CPdfInfo : public CMsoInfo
{
public:
    CPdfInfo();

    ClassList &GetExtensions() const override;
    int Read(const QString &path) override;
    QString GetSummary() const override;
    std::unique_ptr<CMediaInfo> Clone() const override;

    /// Reads source as a PDF (Read after opening the file).
    int ReadFrom(const ByteSource &source);

    /// Text of a PDF string's bytes: FE FF is UTF-16BE (language marks dropped), EF BB BF
    /// UTF-8, anything else 8-bit text.
    static QString decodeText(const QByteArray &bytes);
    /// A PDF date by digit position ("D:YYYYMMDDHHmmSS", any tail omitted after the year);
    /// the time zone is ignored.
    static TagDate decodeDate(const QByteArray &bytes);
};

} // namespace MediaInfo
