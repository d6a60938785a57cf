#pragma once

#include "localtime.h"

#include <QString>

#include <optional>

/// Where the date a picture was taken comes from. Abstract so that the page does not depend
/// on a reader, and tests can give any date.
class PhotoTakenSource
{
public:
    virtual ~PhotoTakenSource() = default;
    /// The local date and time the picture at path was taken; none when it holds no such date
    /// or is no picture. Reading must leave the file's access time alone (O_NOATIME).
    virtual std::optional<LocalTime::DateTime> dateTaken(const QString &path) = 0;
};

/// The source used until a reader is wired in: no file has a date taken.
class NoPhotoTaken : public PhotoTakenSource
{
public:
    std::optional<LocalTime::DateTime> dateTaken(const QString &path) override
    {
        Q_UNUSED(path)
        return std::nullopt;
    }
};
