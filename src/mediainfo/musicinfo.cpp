/*
 * Combines the MP3, WMA, APE and Ogg readers into one reader that picks formats by extension. The
 * constructor copies each format's built-in list into a private static list. ReadFrom then tries,
 * in turn, each format whose private list matches the path and stops at the first that succeeds.
 */
#include "musicinfo.h"

#include "core/platform/readonlyfile.h"

namespace MediaInfo {

CMusicInfo::CMusicInfo()
{
    // Private copies of the formats' built-in lists, taken once.
    mp3Extensions().setIfEmpty(CMp3Info().GetExtensions().get());
    wmaExtensions().setIfEmpty(CWmaInfo().GetExtensions().get());
    apeExtensions().setIfEmpty(CApeInfo().GetExtensions().get());
    oggExtensions().setIfEmpty(COggInfo().GetExtensions().get());
}

ClassList &CMusicInfo::GetExtensions() const
{
    static ClassList list;
    return list;
}

ClassList &CMusicInfo::mp3Extensions()
{
    static ClassList list;
    return list;
}

ClassList &CMusicInfo::wmaExtensions()
{
    static ClassList list;
    return list;
}

ClassList &CMusicInfo::apeExtensions()
{
    static ClassList list;
    return list;
}

ClassList &CMusicInfo::oggExtensions()
{
    static ClassList list;
    return list;
}

int CMusicInfo::Read(const QString &path)
{
    // Returns 0 without a reason when the Music list does not take the extension or the file
    // cannot be opened.
    if (!IsSupported(path, GetExtensions().get()))
        return 0;
    auto file = openFile(path);
    if (!file)
        return 0;
    return ReadFrom(path, FileSource(std::move(*file)));
}

int CMusicInfo::ReadFrom(const QString &path, const ByteSource &source)
{
    Clear();
    if (extensionMatches(path, mp3Extensions().get()) && ReadMp3(source))
        return 1;
    if (extensionMatches(path, wmaExtensions().get()) && ReadWma(source))
        return 1;
    if (extensionMatches(path, apeExtensions().get()) && ReadApe(source))
        return 1;
    if (extensionMatches(path, oggExtensions().get()) && ReadOgg(source))
        return 1;
    // Clears whatever a failed attempt left, so a 0 result comes with cleared values.
    Clear();
    return 0;
}

std::unique_ptr<CMediaInfo> CMusicInfo::Clone() const
{
    return CMp3Info::Clone();
}

} // namespace MediaInfo
