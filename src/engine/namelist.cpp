/*
 * Matches a text list of new names against a page's rows and applies it. read strips a UTF-8 byte
 * order mark and refuses UTF-16 or NUL bytes. It then splits the text into lines without CR
 * endings and picks a mode: plain (one line per row, in order) when some nonempty line lacks a
 * tab, tabbed otherwise. In tabbed mode each line names a row by its current name, or by folder
 * and name. apply runs the whole list through read before it stops the preview or sets any name.
 * text writes the other direction, one encoded new name per line.
 */
#include "namelist.h"

#include "renamebase.h"
#include "renameitem.h"

#include "core/filename.h"

#include <QHash>

#include <cerrno>

namespace NameList {

namespace {

// Every list failure carries EINVAL and a message naming the problem.
Error failure(const QString &text)
{
    return Error{EINVAL, text};
}

// Undoes the tsv listing's escapes (\\ \t \n \r); false on any other escape.
bool unescape(const QByteArray &field, QByteArray &out)
{
    out.clear();
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash that ends the field is an unfinished escape.
        if (++i == field.size())
            return false;
        switch (field[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace

Result<QStringList> read(const QByteArray &input, const QList<Row> &rows)
{
    QByteArray bytes = input;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return failure(QStringLiteral("the list is UTF-16 text; write it as UTF-8"));
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        return failure(
            QStringLiteral("line %1 holds a NUL byte").arg(bytes.left(nul).count('\n') + 1));
    QList<QByteArray> lines = bytes.split('\n');
    // Splitting "a\nb\n" yields "a", "b" and "", so the trailing empty piece is not a row.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the line end of the last line
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    // Empty lines do not decide the mode, so a list of only empty lines is read as tabbed and sets
    // no name.
    bool tabbed = !lines.isEmpty();
    for (const QByteArray &line : std::as_const(lines)) {
        if (!line.isEmpty() && !line.contains('\t'))
            tabbed = false;
    }

    QStringList names(rows.size());
    // Plain mode needs exactly one line per row, and empty lines count as rows that keep their
    // name.
    if (!tabbed) {
        if (lines.size() != rows.size())
            return failure(QStringLiteral("the list has %1 lines for %2 rows")
                               .arg(lines.size())
                               .arg(rows.size()));
        for (qsizetype i = 0; i < lines.size(); ++i)
            names[i] = FileName::decode(lines[i]);
        return names;
    }

    // byName keeps every row of a name so that ambiguity can be detected. byPath keeps one row per
    // folder and name, the last one inserted.
    QHash<QString, QList<int>> byName;
    QHash<QString, int> byPath;
    for (int r = 0; r < rows.size(); ++r) {
        byName[rows[r].name].append(r);
        byPath.insert(rows[r].folder + u'/' + rows[r].name, r);
    }
    QList<bool> named(rows.size(), false);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        // A tabbed line contains a tab, so fields[1] always exists. Fields after the third are
        // ignored.
        const QList<QByteArray> fields = lines[i].split('\t');
        QByteArray current, newName, folder;
        if (!unescape(fields[0], current) || !unescape(fields[1], newName) ||
            (fields.size() > 2 && !unescape(fields[2], folder)))
            return failure(QStringLiteral("line %1 holds an unknown escape").arg(i + 1));
        const QString name = FileName::decode(current);
        int row = -1;
        // A third field, even an empty one, selects the lookup by folder and name.
        if (fields.size() > 2) {
            row = byPath.value(FileName::decode(folder) + u'/' + name, -1);
        } else {
            const QList<int> candidates = byName.value(name);
            if (candidates.size() > 1)
                return failure(QStringLiteral("line %1: \"%2\" is listed in several folders; "
                                              "give the folder as a third field")
                                   .arg(i + 1)
                                   .arg(name));
            row = candidates.isEmpty() ? -1 : candidates.first();
        }
        if (row < 0)
            return failure(
                QStringLiteral("line %1: no listed row is named \"%2\"").arg(i + 1).arg(name));
        // Rows that no line names keep an empty entry, so apply leaves their names as they are.
        if (named[row])
            return failure(QStringLiteral("line %1: \"%2\" is named twice").arg(i + 1).arg(name));
        named[row] = true;
        names[row] = FileName::decode(newName);
    }
    return names;
}

// One Row per page row, in row order, so the indexes of read's result match the page's rows.
QList<Row> rowsOf(const CRenameBase &page)
{
    QList<Row> rows;
    rows.reserve(page.rowCount());
    for (int r = 0; r < page.rowCount(); ++r)
        rows.append(Row{page.item(r)->m_strName, page.item(r)->folderDisplay()});
    return rows;
}

QByteArray text(CRenameBase &page)
{
    QByteArray out;
    for (int r = 0; r < page.rowCount(); ++r) {
        out += FileName::encode(page.newName(r));
        out += '\n';
    }
    return out;
}

Result<void> apply(CRenameBase &page, const QByteArray &bytes)
{
    const Result<QStringList> names = read(bytes, rowsOf(page));
    if (!names)
        return names.error();
    page.stopPreview();
    // names holds exactly rowCount entries, because read sized it from rowsOf(page).
    for (int r = 0; r < page.rowCount(); ++r) {
        const QString &name = names->at(r);
        // An empty name keeps the current one, as a rule's empty result does.
        (void)page.setTypedNewName(r, name.isEmpty() ? page.item(r)->m_strName : name);
    }
    return {};
}

} // namespace NameList
