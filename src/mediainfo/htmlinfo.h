#pragma once

#include "mediainfo/bytesource.h"
#include "mediainfo/mediainfo.h"

namespace MediaInfo {

/// The title of an HTML page: the text of its first title element, lines run together without
/// their line ends, character references decoded.
class CHtmlInfo : public CMediaInfo
{
public:
    CHtmlInfo();

    ClassList &GetExtensions() const override;
    ClassList &GetTagList() const override;
    int Read(const QString &path) override;
    void Clear() override;
    QString GetSummary() const override;
    std::unique_ptr<CMediaInfo> Clone() const override;
    QString GetTagValue(const QString &name) const override;

    /// Scans source once for the title; nonzero unless reading failed (a page without a title
    /// is read, with an empty title).
    int ReadHtml(const ByteSource &source);

    /// text with its character references (numeric and HTML's named ones) decoded.
    static QString decodeReferences(const QString &text);
    /// The code point of a named reference without "&" and ";"; 0 when unknown.
    static char32_t namedReference(const QByteArray &name);

    /// Longest title kept; a longer one is not a title anybody names files after.
    static constexpr qsizetype kMaxTitleBytes = 1024 * 1024;

private:
    QString m_strTitle;
};

} // namespace MediaInfo
