#pragma once

#include "phototaken.h"

/// The date taken as the EXIF reader finds it (DateTimeOriginal of a JPEG or TIFF file, by its
/// content, whatever its name). The file is read without touching its access time.
class ExifPhotoTaken : public PhotoTakenSource
{
public:
    std::optional<LocalTime::DateTime> dateTaken(const QString &path) override;
};
