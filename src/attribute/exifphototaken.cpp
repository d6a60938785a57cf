/*
 * Reads the EXIF date taken of a file and returns its calendar fields; it returns none when the
 * file cannot be opened, its EXIF cannot be read or the date is not valid.
 */
#include "exifphototaken.h"

#include "core/platform/readonlyfile.h"
#include "mediainfo/exifinfo.h"

std::optional<LocalTime::DateTime> ExifPhotoTaken::dateTaken(const QString &path)
{
    // The file is opened through the helper that keeps its access time, so reading the date does
    // not itself change a stamp the page may be writing.
    auto file = Platform::ReadOnlyFile::openKeepingAccessTime(path);
    if (!file)
        return std::nullopt;
    MediaInfo::CExifInfo exif;
    if (!exif.ReadFrom(MediaInfo::FileSource(std::move(*file))))
        return std::nullopt;
    const MediaInfo::TagDate &taken = exif.dateTaken();
    if (taken.state != MediaInfo::TagDate::State::Valid)
        return std::nullopt;
    // The camera's clock reading, a local time without zone: its fields, not an instant.
    const QDate date = taken.value.date();
    const QTime time = taken.value.time();
    // Only whole seconds are returned; the nanosecond is always 0.
    return LocalTime::DateTime{date.year(),   date.month(),  date.day(), time.hour(),
                               time.minute(), time.second(), 0};
}
