#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

/// The parsed text of one ini file with the lookup rules of the Windows profile functions:
/// sections and keys compare without case, the first match wins, blanks around keys and
/// values are trimmed. The lines are kept as they stand, so a change rewrites only the lines
/// it touches and keeps comments, order and the file's encoding.
class IniDocument
{
public:
    enum class Encoding { Utf16Le, Utf16Be, Utf8Bom, Utf8, Legacy };

    /// An empty document that is written as UTF-16LE with a byte-order mark and CR LF.
    IniDocument();
    /// Parses file bytes; any input is accepted (damaged parts read as text).
    static IniDocument fromBytes(const QByteArray &bytes);
    /// The bytes of the document in its own encoding and line ends. For a legacy 8-bit file
    /// that gained characters its code page cannot hold, the whole file becomes UTF-8.
    QByteArray toBytes() const;

    Encoding encoding() const { return m_encoding; }
    void setEncoding(Encoding encoding) { m_encoding = encoding; }
    const QStringList &lines() const { return m_lines; }

    /// The trimmed value of the first `key` in the first `section`, or nullopt.
    std::optional<QString> value(QStringView section, QStringView key) const;
    /// The entries of the first `section` ("key=value", trimmed; comments and blank lines left
    /// out), or nullopt when there is no such section.
    std::optional<QStringList> section(QStringView section) const;
    /// The names of all sections in file order, as written.
    QStringList sectionNames() const;

    /// Sets the first `key` of the first `section`, adding key or section at their end.
    void setValue(const QString &section, const QString &key, const QString &value);
    /// Replaces the body of the first `section` by `entries` (added at the end when missing).
    void replaceSection(const QString &section, const QStringList &entries);
    /// Removes the first `key` of the first `section`; false when there was none.
    bool removeKey(QStringView section, QStringView key);
    /// Removes the first `section` with its body; false when there was none.
    bool removeSection(QStringView section);

private:
    struct Section
    {
        QString name;
        int header = -1;          // line of "[name]", -1 for lines before the first section
        int end = 0;              // one past the last line of the body
        QHash<QString, int> keys; // folded key -> line of its first occurrence
    };

    void index();
    const Section *find(QStringView section) const;
    int insertionLine(const Section &section) const;

    QStringList m_lines;
    QList<Section> m_sections;
    QHash<QString, int> m_sectionByName; // folded name -> first section
    Encoding m_encoding = Encoding::Utf16Le;
    bool m_crlf = true;
    bool m_finalLineEnd = true;
};
