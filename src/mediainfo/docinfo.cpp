/*
 * Reads documents by trying, for the path's extension, each format in formats() order through
 * readAs, which copies a temporary reader's fields and failure reason into this object.
 */
#include "docinfo.h"

#include "core/platform/readonlyfile.h"
#include "mediainfo/pdfinfo.h"

namespace MediaInfo {

// The temporary readers exist only to supply their built-in lists.
CDocInfo::CDocInfo()
{
    // Private copies of the formats' built-in lists, taken once.
    msoExtensions().setIfEmpty(CMsoInfo().GetExtensions().get());
    pdfExtensions().setIfEmpty(CPdfInfo().GetExtensions().get());
}

ClassList &CDocInfo::GetExtensions() const
{
    static ClassList list;
    return list;
}

ClassList &CDocInfo::msoExtensions()
{
    static ClassList list;
    return list;
}

ClassList &CDocInfo::pdfExtensions()
{
    static ClassList list;
    return list;
}

const std::vector<CDocInfo::Format> &CDocInfo::formats()
{
    static const std::vector<Format> list = {
        {&CDocInfo::msoExtensions, &CDocInfo::readAs<CMsoInfo>},
        {&CDocInfo::pdfExtensions, &CDocInfo::readAs<CPdfInfo>},
    };
    return list;
}

int CDocInfo::Read(const QString &path)
{
    if (!IsSupported(path, GetExtensions().get()))
        return failRead(QStringLiteral("not a document type"));
    auto file = Platform::ReadOnlyFile::open(path);
    if (!file)
        return failRead(file.error().message);
    return ReadFrom(path, FileSource(std::move(*file)));
}

int CDocInfo::ReadFrom(const QString &path, const ByteSource &source)
{
    QString reason = QStringLiteral("not a document type");
    // A format is tried only when the path's extension is in that format's own list.
    for (const Format &format : formats()) {
        if (!extensionMatches(path, format.extensions().get()))
            continue;
        if (format.read(*this, source))
            return 1;
        // The reason of the last format that failed is reported, or the default text when no
        // format took the extension.
        reason = m_strFailure;
    }
    return failRead(reason);
}

} // namespace MediaInfo
