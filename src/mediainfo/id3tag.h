#pragma once

#include "mediainfo/bytesource.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

/// Our ID3v2 parser (v2.2, v2.3, v2.4) and the lookups the MP3 reader needs: frames in file
/// order, frame text by encoding, track and genre numbers, genre names.
namespace MediaInfo::Id3 {

struct Frame
{
    QByteArray id;   ///< four letters; v2.2 ids are given as their v2.3 frames
    QByteArray data; ///< the body after unsynchronisation and decompression
};

struct Tag
{
    int major = 0;
    QList<Frame> frames;
};

/// The ID3v2 tag at the start of source, nullopt when there is none. Reads no more than the
/// tag's frames need; an inflated frame never exceeds its declared size nor 16 MiB.
std::optional<Tag> readTag(const ByteSource &source);
/// The tag of bytes in memory, nullopt when there is none.
std::optional<Tag> parseTag(const QByteArray &bytes);

/// The first frame with id, nullptr when there is none.
const Frame *find(const Tag &tag, const char *id);
/// The text field of a frame: text frames their first string, COMM and TXXX the text after
/// the description, URL frames the URL, WXXX the URL after the description.
QString frameText(const Frame &frame);
/// The description of a COMM or TXXX frame.
QString frameDescription(const Frame &frame);

/// The leading integer of a TRCK text, 0 without one.
int trackNumber(const QString &text);
/// The genre number of a TCON text: "(n)..." or only digits give n (capped at 255); 255
/// otherwise.
int genreNumber(const QString &text);
/// The name of an ID3v1 genre number; "(Other)" outside the list.
QString genreName(int number);
/// The APE spelling of the list; an empty text outside it.
QString apeGenreName(int number);
/// Number of names in the genre lists.
inline constexpr int kGenreCount = 148;

} // namespace MediaInfo::Id3
