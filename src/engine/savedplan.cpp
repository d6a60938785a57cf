#include "savedplan.h"

#include "pageexecution.h"
#include "renamebase.h"
#include "renameitem.h"
#include "undolog.h"

#include "core/platform/realfilesystem.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>

#include <cerrno>

namespace {

const char *const kModeNames[] = {"rename", "move", "copy", "trash", "shortcut", "hardlink"};

// A JSON string; lone surrogates (bytes of names that are not UTF-8) and control characters
// as \u escapes, which QJsonDocument reads back unit for unit.
void appendString(QByteArray &out, const QString &text)
{
    out += '"';
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'"' || c == u'\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || (c >= 0xd800 && c <= 0xdfff)) {
            out += "\\u" + QByteArray::number(c, 16).rightJustified(4, '0');
        } else if (c < 0x80) {
            out += char(c);
        } else {
            out += QString(ch).toUtf8();
        }
    }
    out += '"';
}

Error bad(const QString &why)
{
    return Error{EINVAL, QStringLiteral("not a usable plan: %1").arg(why)};
}

QString sourceOf(const QList<SavedPlan::Row> &rows, int index)
{
    // As planned: every listed folder above still under its old name.
    const ExecutionEntry &e = rows[index].entry;
    if (e.parent < 0) {
        QString folder = CRenameItem::joinFolder(e.baseFolder, e.subPath);
        return folder + e.name;
    }
    QString parent = sourceOf(rows, e.parent);
    return parent + u'/' + CRenameItem::belowParent(e.subPath) + e.name;
}

} // namespace

Result<SavedPlan> SavedPlan::fromPage(CRenameBase &page, Platform::FileSystem &fs,
                                      const QString &search, const QString &replace)
{
    SavedPlan plan;
    plan.folder =
        page.targetMode() == CRenameBase::TargetMode::Folder ? page.currentFolder() : QString();
    plan.search = search;
    plan.replace = replace;
    page.assignNumbers();
    const CRenameBase::ItemList &items = page.items();
    QHash<const CRenameItem *, int> indexOf;
    for (size_t i = 0; i < items.size(); ++i)
        indexOf.insert(items[i].get(), int(i));
    plan.rows.reserve(qsizetype(items.size()));
    for (int r = 0; r < page.rowCount(); ++r) {
        const CRenameItem *item = page.item(r);
        Row row;
        row.entry.name = item->m_strName;
        row.entry.newName = page.newName(r);
        row.entry.baseFolder = item->m_strBaseFolder;
        row.entry.subPath = item->m_strSubPath;
        row.entry.folder = item->m_bFolder;
        row.entry.parent = item->m_pParent ? indexOf.value(item->m_pParent, -1) : -1;
        const Result<Platform::FileStatus> st = fs.status(item->fullPath());
        if (!st)
            return st.error();
        row.size = st->size;
        row.modifiedSeconds = st->modified.tv_sec;
        row.modifiedNanoseconds = st->modified.tv_nsec;
        row.device = st->device;
        row.inode = st->inode;
        plan.rows.append(std::move(row));
    }
    return plan;
}

QByteArray SavedPlan::toJson() const
{
    QByteArray out = "{\"vexmoorPlan\": 1, \"mode\": \"";
    out += kModeNames[int(mode)];
    out += "\", \"destination\": ";
    appendString(out, destination);
    out += ", \"folder\": ";
    appendString(out, folder);
    out += ", \"search\": ";
    appendString(out, search);
    out += ", \"replace\": ";
    appendString(out, replace);
    out += ",\n \"rows\": [";
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &r = rows[i];
        out += i ? ",\n  {" : "\n  {";
        out += "\"name\": ";
        appendString(out, r.entry.name);
        out += ", \"newName\": ";
        appendString(out, r.entry.newName);
        out += ", \"baseFolder\": ";
        appendString(out, r.entry.baseFolder);
        out += ", \"subPath\": ";
        appendString(out, r.entry.subPath);
        out += ", \"parent\": " + QByteArray::number(r.entry.parent);
        out += ", \"isFolder\": ";
        out += r.entry.folder ? "true" : "false";
        out += ", \"process\": ";
        out += r.entry.process ? "true" : "false";
        // Large integers as strings: JSON numbers are doubles to most readers.
        out += ", \"size\": \"" + QByteArray::number(r.size) + '"';
        out += ", \"mtime\": [" + QByteArray::number(r.modifiedSeconds) + ", " +
               QByteArray::number(r.modifiedNanoseconds) + ']';
        out += ", \"device\": \"" + QByteArray::number(r.device) + '"';
        out += ", \"inode\": \"" + QByteArray::number(r.inode) + "\"}";
    }
    out += rows.isEmpty() ? "]}\n" : "\n ]}\n";
    return out;
}

Result<SavedPlan> SavedPlan::fromJson(const QByteArray &bytes)
{
    if (bytes.contains('\0'))
        return bad(QStringLiteral("it holds a NUL byte (UTF-16 text?)"));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (doc.isNull())
        return bad(
            QStringLiteral("%1 at byte %2").arg(parseError.errorString()).arg(parseError.offset));
    const QJsonObject top = doc.object();
    if (top.value(QStringLiteral("vexmoorPlan")).toInt() != 1)
        return bad(QStringLiteral("no \"vexmoorPlan\": 1"));
    SavedPlan plan;
    const QString mode = top.value(QStringLiteral("mode")).toString();
    int m = 0;
    while (m < 6 && mode != QLatin1String(kModeNames[m]))
        ++m;
    if (m == 6)
        return bad(QStringLiteral("unknown mode \"%1\"").arg(mode));
    plan.mode = OperationMode(m);
    plan.destination = top.value(QStringLiteral("destination")).toString();
    if (isDestinationMode(plan.mode) && !plan.destination.startsWith(u'/'))
        return bad(QStringLiteral("the destination must be an absolute path"));
    plan.folder = top.value(QStringLiteral("folder")).toString();
    plan.search = top.value(QStringLiteral("search")).toString();
    plan.replace = top.value(QStringLiteral("replace")).toString();
    const QJsonValue rowsValue = top.value(QStringLiteral("rows"));
    if (!rowsValue.isArray())
        return bad(QStringLiteral("no \"rows\""));
    const QJsonArray rows = rowsValue.toArray();
    plan.rows.reserve(rows.size());
    QSet<QString> sources;
    sources.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject o = rows[i].toObject();
        const auto text = [&](const char *key, QString &out) {
            const QJsonValue v = o.value(QLatin1String(key));
            if (!v.isString())
                return false;
            out = v.toString();
            return true;
        };
        const auto number = [&](const char *key, quint64 &out) {
            bool ok = false;
            out = o.value(QLatin1String(key)).toString().toULongLong(&ok);
            return ok;
        };
        Row row;
        ExecutionEntry &e = row.entry;
        const QJsonArray mtime = o.value(QStringLiteral("mtime")).toArray();
        if (!text("name", e.name) || !text("newName", e.newName) ||
            !text("baseFolder", e.baseFolder) || !text("subPath", e.subPath) ||
            !number("size", row.size) || !number("device", row.device) ||
            !number("inode", row.inode) || mtime.size() != 2 ||
            !o.value(QStringLiteral("parent")).isDouble())
            return bad(QStringLiteral("row %1 lacks a field").arg(i));
        e.parent = o.value(QStringLiteral("parent")).toInt(-2);
        e.folder = o.value(QStringLiteral("isFolder")).toBool();
        e.process = o.value(QStringLiteral("process")).toBool(true);
        row.modifiedSeconds = qint64(mtime[0].toDouble());
        row.modifiedNanoseconds = qint64(mtime[1].toDouble());
        if (e.name.isEmpty() || e.name.contains(u'/') || e.name == u"." || e.name == u".." ||
            !e.baseFolder.startsWith(u'/') || e.parent < -1 || e.parent >= i ||
            (e.parent >= 0 && !plan.rows[e.parent].entry.folder))
            return bad(QStringLiteral("row %1 names no object").arg(i));
        e.doneName = e.name;
        e.destFolder = e.baseFolder;
        plan.rows.append(std::move(row));
        const QString source = sourceOf(plan.rows, int(i));
        if (sources.contains(source))
            return bad(QStringLiteral("row %1 lists an object a second time").arg(i));
        sources.insert(source);
    }
    return plan;
}

QList<std::pair<int, QString>> SavedPlan::changedRows(Platform::FileSystem &fs) const
{
    QList<std::pair<int, QString>> changed;
    for (int i = 0; i < rows.size(); ++i) {
        const Row &r = rows[i];
        if (!r.entry.process)
            continue;
        const QString source = sourceOf(rows, i);
        const Result<Platform::FileStatus> st = fs.status(source);
        QString why;
        if (!st)
            why = QStringLiteral("%1 is gone").arg(source);
        else if (st->device != r.device || st->inode != r.inode)
            why = QStringLiteral("%1 is another object than planned").arg(source);
        else if (st->size != r.size || st->modified.tv_sec != r.modifiedSeconds ||
                 st->modified.tv_nsec != r.modifiedNanoseconds)
            why = QStringLiteral("%1 changed since it was planned").arg(source);
        if (!why.isEmpty())
            changed.append({i, why});
    }
    return changed;
}

Result<ExecutionSummary> SavedPlan::carryOut(const ExecutionRequest &request,
                                             QList<ExecutionEntry> &entries) const
{
    static Platform::RealFileSystem real;
    Platform::FileSystem &fs = request.fileSystem ? *request.fileSystem : real;
    entries.clear();
    entries.reserve(rows.size());
    for (const Row &r : rows)
        entries.append(r.entry);
    const QList<std::pair<int, QString>> changed = changedRows(fs);
    for (const auto &[index, why] : changed)
        entries[index].process = false;

    ExecutionOptions options;
    options.mode = mode;
    options.destination = request.destination.isEmpty() ? destination : request.destination;
    if (request.numbering)
        options.numbering = *request.numbering;
    options.autoNumberingMode = request.autoNumberingMode;
    options.programNumbering = request.programNumbering;
    options.conflictPreset = request.conflictPreset;
    options.skipAllErrors = request.skipAllErrors;
    options.logPath = UndoLog::pathForSection(QStringLiteral("Rename"));
    options.orderChains = request.orderChains.value_or(false);
    // As the Rename page writes it: date, folder, search, replace.
    const QString description =
        UndoLog::currentDate() + u',' + folder + u',' + search + u',' + replace;
    options.writeLogHeader = [description](UndoLog *log) {
        return log ? log->writeHeader(description) : Result<void>();
    };
    Execution execution(fs, options);
    execution.setConfirmation(request.confirmation);
    execution.setProgress(request.progress);
    execution.setConflictQuestion(request.conflictQuestion);
    execution.setErrorQuestion(request.errorQuestion);
    Result<ExecutionSummary> summary = execution.run(entries);
    if (!summary || !summary->confirmed)
        return summary;
    for (const auto &[index, why] : changed) {
        ItemOutcome &o = entries[index].outcome;
        o.source = sourceOf(rows, index);
        o.status = ItemStatus::Skipped;
        o.reason = why;
        ++summary->skipped;
        if (request.progress)
            request.progress->itemFinished(o);
    }
    return summary;
}
