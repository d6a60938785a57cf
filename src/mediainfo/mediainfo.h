#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace MediaInfo {

/// A list shared by every instance of a reader class. Search, preview and window threads read
/// it while a category switch may replace it, so every access takes its own lock and readers
/// get a copy (implicitly shared, so copying costs a reference count).
class ClassList
{
public:
    QStringList get() const
    {
        std::lock_guard lock(m_mutex);
        return m_list;
    }
    void set(const QStringList &list)
    {
        std::lock_guard lock(m_mutex);
        m_list = list;
    }
    void append(const QString &entry)
    {
        std::lock_guard lock(m_mutex);
        m_list.append(entry);
    }
    bool isEmpty() const
    {
        std::lock_guard lock(m_mutex);
        return m_list.isEmpty();
    }
    /// Sets list only when the list is still empty (the built-in extensions).
    void setIfEmpty(const QStringList &list)
    {
        std::lock_guard lock(m_mutex);
        if (m_list.isEmpty())
            m_list = list;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_list;
};

/// A date read from a file, with the three states the names need.
struct TagDate
{
    enum class State { Null, Invalid, Valid };
    State state = State::Invalid;
    QDateTime value; ///< local time; meaningful when Valid

    /// A clock reading without zone (local time): Valid when date and time are, with the
    /// offset in force at that instant; a time skipped or repeated by a change of the clocks
    /// resolves as mktime does. Cheaper than a local QDateTime, which checks the zone file
    /// on every conversion.
    static TagDate local(const QDate &date, const QTime &time);
};

/// The reader interface: which extensions a reader takes, which tag names it offers, how it
/// reads one file and gives the value of one tag as text. A reader keeps the values of its last
/// read, so one reader object is never read on two threads at once; clones are only read.
class CMediaInfo
{
public:
    CMediaInfo() = default;
    CMediaInfo(const CMediaInfo &) = default;
    CMediaInfo &operator=(const CMediaInfo &) = default;

    // ---- virtual operations, in slot order ----
    virtual ~CMediaInfo();
    /// The class-wide extension list (lower case, no dots).
    virtual ClassList &GetExtensions() const = 0;
    /// The class-wide tag list of the reader's family, angle brackets included.
    virtual ClassList &GetTagList() const = 0;
    /// Reads the tags of path; nonzero when they were read. Values are cleared on failure.
    virtual int Read(const QString &path);
    /// Empties every value (dates become invalid).
    virtual void Clear();
    /// One "label: value" line per field, joined by CR LF.
    virtual QString GetSummary() const = 0;
    /// A new reader with copies of every value GetTagValue can return.
    virtual std::unique_ptr<CMediaInfo> Clone() const = 0;
    /// The value of one tag name.
    virtual QString GetTagValue(const QString &name) const = 0;
    /// Why the last Read failed, in words for the user ("encrypted, password required");
    /// empty after a successful read or when the reader does not say.
    virtual QString GetReadFailure() const { return QString(); }

    // ---- shared operations ----
    /// Clears the values, then tells whether path's extension is in extensions (exactly, or
    /// an entry is a prefix of it; an empty entry takes every extension).
    int IsSupported(const QString &path, const QStringList &extensions);
    /// Whether the extension of path passes extensions; no clearing.
    static bool extensionMatches(const QString &path, const QStringList &extensions);
    /// format with every tag of GetTagList replaced by its value passed through
    /// ConvertInvalidChars; stops once no "<" is left.
    QString ReplaceTags(const QString &format, const QStringList &conversion) const;
    /// format with every tag of GetTagList removed (the file could not be read).
    QString RemoveTags(const QString &format) const;

    /// value with each of the nine characters \ / : * ? " < > | replaced by its entry of the
    /// table; a "/" or NUL that is left (a short or hostile table) never reaches a name.
    static QString ConvertInvalidChars(const QString &value, const QStringList &conversion);

protected:
    QString m_strText;
};

/// The nine characters file names cannot hold, in table order.
inline constexpr char16_t kInvalidChars[] = u"\\/:*?\"<>|";

/// The default conversion table ("$/%/;/#/@/''/[/]/!/").
QStringList defaultConversionTable();
/// The stored form of a table: each entry followed by "/".
QString joinConversionTable(const QStringList &table);
/// Index of the first entry holding one of the nine characters or NUL, or of a missing entry;
/// -1 when the table is sound.
int invalidConversionEntry(const QStringList &table);
/// A stored "Conversion" value as a table; an unsound value gives the default table and a
/// trace line.
QStringList parseConversionTable(const QString &stored);

/// The program-wide tag date-time format (default "\Y\m\d\H\M\S"); any thread.
QString tagDateFormat();
void setTagDateFormat(const QString &format);
/// date as text: "" when null, "Invalid DateTime" when invalid, else formatted with the tag
/// date-time format (empty format: the locale's short date and time).
QString FormatTagDate(const TagDate &date);

/// printf-style formatting of a language text with typed arguments: each conversion takes the
/// next argument (integers for d i u x X o c, floating point for f F e E g G); a missing
/// argument leaves the conversion out. Never undefined behaviour, whatever the text holds.
struct FormatArgument
{
    bool isFloat = false;
    qint64 integer = 0;
    double real = 0;
};
QString formatText(const QString &format, const QList<FormatArgument> &arguments);

} // namespace MediaInfo
