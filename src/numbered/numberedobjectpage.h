#pragma once

#include "core/platform/filesystem.h"
#include "engine/executionfeedback.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

/// What the page creates, valued as its radio buttons.
enum class NumberedKind : int { EmptyFile = 0, CopiedFile = 1, EmptyFolder = 2, CopiedFolder = 3 };

/// What became of one object of a Create run.
enum class NumberedStatus { NotReached, Created, Skipped, Failed };

struct NumberedOutcome
{
    QString path;
    NumberedStatus status = NumberedStatus::NotReached;
    QString reason;
};

/// The NumberedObject page without its window: a series of new objects named from one pattern
/// in which each run of "?" is the object's number. Existing objects are never replaced or
/// merged into, and copies appear under their names only when complete.
class CNumberedObjectPage
{
public:
    /// String-table ids of the page's own refusals.
    enum Message : int {
        SelectTargetFolder = 165,
        InputName = 168,
        InputSize = 169,
        InputAmount = 170,
        SelectSourceFile = 219,
        SelectSourceFolder = 220,
        SizeNotANumber = 900,
        SizeNegative = 901,
        SizeUnit = 902,
        NameHoldsSlash = 903,
        NumbersOutOfRange = 904,
        SourceHoldsTarget = 905,
        SourceMissing = 906,
        AmountOutOfRange = 907,
        NameTooLong = 908,
    };

    /// A refusal before anything is created: the message and its text (English; translated
    /// by the front end through the language file).
    struct Refusal
    {
        int message = 0;
        QString text;
    };

    /// One row of the preview list.
    struct PreviewRow
    {
        QString name;
        std::optional<std::uint64_t> size; // none for folders
        bool exists = false;               // drawn normal; new names are drawn cut
    };

    explicit CNumberedObjectPage(Platform::FileSystem &fileSystem = Platform::realFileSystem());

    void setKind(NumberedKind kind) { m_kind = kind; }
    NumberedKind kind() const { return m_kind; }
    bool isFolderKind() const
    {
        return m_kind == NumberedKind::EmptyFolder || m_kind == NumberedKind::CopiedFolder;
    }
    /// The folder the objects go to (the panel's current folder); empty: none chosen yet.
    void setTargetFolder(const QString &folder) { m_folder = folder; }
    void setName(const QString &pattern) { m_name = pattern; }
    QString name() const { return m_name; }
    /// Reads the size box: size valid is cleared when it does not parse.
    void setSizeText(const QString &text);
    std::uint64_t size() const { return m_size; }
    bool sizeValid() const { return m_sizeValid; }
    /// Reads the amount box: 0 and not valid when it is no number.
    void setAmountText(const QString &text);
    qint64 amount() const { return m_amount; }
    /// Start and step boxes; a text that is no number counts as 0 (start) and 1 (step).
    void setStartText(const QString &text);
    void setStepText(const QString &text);
    void setSourceFile(const QString &path) { m_sourceFile = path; }
    void setSourceFolder(const QString &path) { m_sourceFolder = path; }

    /// The size a text gives, or the message refusing it ("1.5K" 1536, "2,048" 2048).
    static std::optional<std::uint64_t> parseSize(const QString &text, int *message = nullptr);
    /// The name of object i: each run of "?" is the number step * i + start, zero-padded to
    /// the run's length; without "?" the number goes before the last "."; an amount of 1
    /// drops every "?". Each "%" stays literal.
    QString objectName(qint64 i) const;
    /// Item i of the preview list.
    PreviewRow previewRow(qint64 i);
    /// Whether a run is long enough for the progress window.
    bool showsProgress() const;

    /// Everything Create checks before creating anything; none when the run may start.
    std::optional<Refusal> validate();
    /// Creates the objects (after validate), each failure through question (null: skipped).
    QList<NumberedOutcome> Create(ExecutionProgress *progress, ErrorQuestion *question);

private:
    /// Creates the object name (full path path) in folder.
    Result<void> createOne(const Platform::OpenFolder &folder, const QString &name,
                           const QString &path);

    Platform::FileSystem &m_fs;
    NumberedKind m_kind = NumberedKind::EmptyFile;
    QString m_folder;
    QString m_name;
    QString m_sizeText;
    std::uint64_t m_size = 0;
    bool m_sizeValid = true;
    qint64 m_amount = 10;
    bool m_amountValid = true;
    qint64 m_start = 0;
    qint64 m_step = 1;
    bool m_startValid = true;
    bool m_stepValid = true;
    QString m_sourceFile;
    QString m_sourceFolder;
};
