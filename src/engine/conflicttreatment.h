#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

/// The treatments of a name conflict, numbered as they are stored and shown.
enum class ConflictChoice : int {
    Retry = 0,
    Skip = 1,
    SkipAll = 2,
    Overwrite = 3,
    OverwriteAll = 4,
    AutoNumbering = 5,
};

/// How numbered names are built: the page's "Duplicate..." keys, or the program-wide
/// "RenameOption" keys in auto-numbering mode.
struct NumberingSettings
{
    QString format = QStringLiteral("(?)"); // "DuplicateFormat"
    bool atEnd = true;                      // "DuplicateSuffix": 1 end of the title, 0 start
    int start = 1;                          // "DuplicateNumberingBase"
    int step = 1;                           // "DuplicateNumberingStep"; 0 counts as 1

    /// "DuplicateIndex": the number of runs of "?" + 1, or 1 without "?".
    int passCount() const;
    /// The step actually used.
    int effectiveStep() const { return step == 0 ? 1 : step; }
};

/// The conflict state of one run: the remembered treatment, the ask-again-off flag and, per
/// collided target, the next number to try, so that several items colliding with one target
/// get consecutive numbers without testing the lower ones again.
class ConflictTreatment
{
public:
    /// Starts a run: in auto-numbering mode every conflict is numbered with programWide without
    /// asking; otherwise nothing is remembered and the page's numbering is offered.
    void beginRun(const NumberingSettings &page, bool autoNumberingMode,
                  const NumberingSettings &programWide);

    /// Presets the treatment for every conflict of this run (no question is asked).
    void preset(ConflictChoice choice);

    std::optional<ConflictChoice> remembered() const { return m_remembered; }
    bool askAgainOff() const { return m_askAgainOff; }
    const NumberingSettings &numbering() const { return m_numbering; }

    /// Records the user's answer: the treatment is remembered; Skip All, Overwrite All and Auto
    /// Numbering also switch asking off; Auto Numbering takes the given numbering.
    void choose(ConflictChoice choice, const NumberingSettings &numbering);

    /// The number text for n: each run of k "?" becomes n, zero-padded to k digits; a format
    /// without "?" gets n before its last "." or at its end. Everything else stays literal.
    static QString numberText(const QString &format, int n);
    /// newName with a number text put at the end of its title or at the start of its name;
    /// the part up to the last "/" stays in front.
    static QString numberedName(const QString &newName, const QString &numberText, bool atEnd);

    /// The first numbered name for the item whose target collided whose target does not exist.
    /// targetFor maps a name to its full target, exists tests a target. Empty when no free
    /// number was found within a million tries.
    QString numberedTarget(const QString &collidedTarget, const QString &newName,
                           const std::function<QString(const QString &)> &targetFor,
                           const std::function<bool(const QString &)> &exists, QString *chosenName);

private:
    std::optional<ConflictChoice> m_remembered;
    bool m_askAgainOff = false;
    NumberingSettings m_numbering;
    QHash<QString, int> m_nextNumber;
};
