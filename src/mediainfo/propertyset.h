#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>

#include <optional>
#include <variant>

namespace MediaInfo {

/// One section of a property set stream (the SummaryInformation and
/// DocumentSummaryInformation streams of compound files): its values by property id.
struct PropertySection
{
    /// A FILETIME: 100 ns ticks since 1601-01-01 UTC.
    struct FileTime
    {
        quint64 ticks = 0;
    };
    /// A thumbnail: only its clipboard format is kept.
    struct Clipboard
    {
        qint32 format = 0;
    };
    using Value = std::variant<qint64, QString, FileTime, Clipboard>;

    int codePage = 0; ///< property 1, 0 when absent
    QMap<quint32, Value> values;
};

/// The section of formatId (16 bytes as stored) in a property set stream. Texts are decoded
/// with the section's code page (1200: UTF-16) or, when it names none that can be used, as
/// other 8-bit text. nullopt with a reason when the stream is damaged or lacks the section.
[[nodiscard]] std::optional<PropertySection>
readPropertySection(const QByteArray &stream, const QByteArray &formatId, QString *error);

/// The stored forms of the two format ids.
QByteArray summaryInformationId();
QByteArray documentSummaryInformationId();

/// A FILETIME as a local date; invalid when it lies outside what a date can hold.
QDateTime fileTimeToLocal(quint64 ticks);

} // namespace MediaInfo
