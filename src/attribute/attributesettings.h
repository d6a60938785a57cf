#pragma once

#include "core/result.h"
#include "engine/filetime.h"

#include <QString>

#include <cstdint>
#include <optional>

class CIniFile;

/// Nanoseconds wide enough for any shift of any time (2147483647 days overflow 64 bits).
__extension__ typedef __int128 WideNanoseconds;

/// The timestamp mode, valued as the combo's items.
enum class TimestampMode : int {
    SpecifyDateTime = 0,
    Shift = 1,
    RandomGenerate = 2,
    SequentialGenerate = 3,
    MakeTheSame = 4,
};

/// The stamp Make the Same copies, valued as its radio buttons.
enum class BaseDate : int { Created = 0, Updated = 1, Accessed = 2, PhotoTaken = 3 };

/// A tri-state attribute box.
enum class AttributeChoice : int { Clear = 0, Set = 1, Keep = 2 };

/// The attribute bits of a row, valued as the DOS bits.
enum AttributeBit : std::uint32_t {
    AttributeReadOnly = 0x1,
    AttributeHidden = 0x2,
    AttributeSystem = 0x4,
    AttributeArchive = 0x20,
};

/// Which of the three stamps a run writes.
struct Stamps
{
    bool created = false;
    bool updated = false;
    bool accessed = false;

    bool any() const { return created || updated || accessed; }
};

/// Everything the Attribute page's controls hold.
struct AttributeSettings
{
    TimestampMode mode = TimestampMode::SpecifyDateTime;
    std::optional<FileTime> created; // the pickers of Specify DateTime; set = checked
    std::optional<FileTime> updated;
    std::optional<FileTime> accessed;
    qint64 shiftDays = 0; // 0..2147483647
    int shiftSeconds = 0; // the "Time:" picker, seconds of a day
    bool later = false;   // direction: to later (else to earlier)
    FileTime minimum;     // Random's minimum, Sequential's start
    FileTime maximum;     // Random's maximum
    BaseDate base = BaseDate::Created;
    bool applyCreated = false;
    bool applyUpdated = false;
    bool applyAccessed = false;
    bool folderTimes = false; // "Modify Folder Timestamp"
    AttributeChoice readOnly = AttributeChoice::Keep;
    AttributeChoice hidden = AttributeChoice::Keep;
    AttributeChoice system = AttributeChoice::Keep;
    AttributeChoice archive = AttributeChoice::Keep;
    bool targetFiles = true;
    bool targetFolders = false;
    bool recursive = true;

    /// The stamps to write: the checked pickers, else the checked apply boxes that are enabled.
    Stamps stampsToWrite() const;
    /// Whether a tri-state box is not grayed.
    bool changesAttributes() const;
    /// The shift or sequential step in nanoseconds, negative to earlier.
    WideNanoseconds stepNanoseconds() const;
    /// bits changed as the tri-state boxes say.
    std::uint32_t newAttributes(std::uint32_t bits) const;

    /// Reads the keys of section "Attribute"; RandomMin and RandomMax fall back together to
    /// now - 1 day and now when either does not parse.
    void load(CIniFile &ini, FileTime now);
    /// Writes the keys the page keeps between runs; stops at the first that fails.
    Result<void> save(CIniFile &ini) const;
};

/// What SetMode shows for a mode.
struct ModeControls
{
    bool pickers = false;   // the three checked pickers of Specify DateTime
    bool direction = false; // to Earlier / to Later
    bool span = false;      // "Day:" and "Time:"
    bool minimum = false;   // picker 1045
    int minimumLabel = 0;   // its label's string: 297 "Min:" or 298 "Start:"
    bool maximum = false;   // picker 1046
    bool base = false;      // the Make the Same radios
    bool apply = false;     // the "Apply to:" boxes
    Stamps applyEnabled{true, true, true};
};
