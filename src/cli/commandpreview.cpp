#include "commands.h"
#include "displaywidth.h"
#include "outputtext.h"
#include "targetoptions.h"

#include "core/filename.h"
#include "core/stringtable.h"
#include "tagrename/tagrenamepage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

enum class Format { Table, Tsv, Json };

const char kPreviewUsage[] =
    "Usage: vexmoor-cli preview [OPTIONS...] FOLDER\n"
    "       vexmoor-cli preview [OPTIONS...] --files PATH...\n"
    "\n"
    "Shows every target with its current and new name; nothing on disk changes.\n"
    "\n";

const char kPreviewExitCodes[] =
    "Exit codes: 0 listed; 1 nothing to list (\"No Target File\"), a --files path missing, or\n"
    "the output could not be written; 2 usage error.\n";

/// Writes bytes to stdout through one large buffer.
class Output
{
public:
    ~Output() { flush(); }
    void add(const QByteArray &bytes)
    {
        m_buffer += bytes;
        if (m_buffer.size() > (1 << 20))
            flush();
    }
    void add(const char *text) { add(QByteArray(text)); }
    /// Writes what is buffered; after a failed write (a closed pipe, a full disk) nothing more.
    void flush()
    {
        if (!m_buffer.isEmpty() && m_error == 0 &&
            std::fwrite(m_buffer.constData(), 1, size_t(m_buffer.size()), stdout) !=
                size_t(m_buffer.size()))
            m_error = errno;
        m_buffer.clear();
    }
    /// Flushes everything through to stdout; returns the errno of the first failed write, 0
    /// when none failed.
    int finish()
    {
        flush();
        if (m_error == 0 && std::fflush(stdout) != 0)
            m_error = errno;
        return m_error;
    }

private:
    QByteArray m_buffer;
    int m_error = 0;
};

} // namespace

int runPreview(const QStringList &args)
{
    TargetOptions options;
    QMap<QString, QString> own;
    QString error;
    if (!parseTargetOptions(args, {{QStringLiteral("--format"), true}}, options, own, error)) {
        std::fprintf(stderr, "vexmoor-cli preview: %s\n%s", qPrintable(error), kPreviewUsage);
        return ExitUsage;
    }
    if (options.help) {
        std::fputs(kPreviewUsage, stdout);
        std::fputs(qPrintable(targetOptionsHelp()), stdout);
        std::fputs("Output:\n  --format KIND           table (default), tsv or json\n", stdout);
        std::fputs(qPrintable(renameLanguageHelp()), stdout);
        std::fputs(kPreviewExitCodes, stdout);
        return ExitSuccess;
    }
    startUp();
    Format format = Format::Table;
    if (own.contains(QStringLiteral("--format"))) {
        const QString f = own.value(QStringLiteral("--format"));
        if (f == u"tsv")
            format = Format::Tsv;
        else if (f == u"json")
            format = Format::Json;
        else if (f != u"table") {
            std::fputs("vexmoor-cli preview: --format must be one of: table, tsv, json\n", stderr);
            return ExitUsage;
        }
    }
    std::unique_ptr<CRenameBase> page = createRulePage(options, error);
    if (!page) {
        std::fprintf(stderr, "vexmoor-cli preview: %s\n", qPrintable(error));
        return ExitUsage;
    }
    const bool scriptFailed = reportScriptLoadErrors(*page, "preview");
    const int missing = gatherTargets(*page, options, "preview");
    if (page->rowCount() == 0)
        std::fprintf(stderr, "vexmoor-cli preview: %s\n", qPrintable(StringTable::text(166)));

    Output out;
    const int rows = page->rowCount();
    if (format == Format::Tsv) {
        // Rows of one folder share their folder strings: encode the folder once per run.
        const CRenameItem *previous = nullptr;
        QByteArray folderField;
        for (int r = 0; r < rows; ++r) {
            const CRenameItem *item = page->item(r);
            if (!previous || previous->m_pParent != item->m_pParent ||
                !previous->m_strBaseFolder.isSharedWith(item->m_strBaseFolder) ||
                !previous->m_strSubPath.isSharedWith(item->m_strSubPath))
                folderField = tsvField(item->folderDisplay());
            previous = item;
            QByteArray line = tsvField(item->m_strName);
            line += '\t';
            line += tsvField(page->newName(r));
            line += '\t';
            line += folderField;
            line += '\n';
            out.add(line);
        }
    } else if (format == Format::Json) {
        // TagRename rows carry their tag values (the extra columns, in tag list order).
        QStringList tagNames;
        if (const auto *tagPage = qobject_cast<const CTagRenamePage *>(page.get());
            tagPage && tagPage->currentCategory())
            tagNames = tagPage->currentCategory()->m_pInfo->GetTagList().get();
        out.add("[");
        for (int r = 0; r < rows; ++r) {
            const CRenameItem *item = page->item(r);
            const QString newName = page->newName(r);
            QByteArray obj = r ? ",\n {" : "\n {";
            obj += "\"name\": " + jsonString(item->m_strName);
            obj += ", \"newName\": " + jsonString(newName);
            obj += ", \"folder\": " + jsonString(item->folderDisplay());
            obj += ", \"isFolder\": ";
            obj += item->m_bFolder ? "true" : "false";
            obj += ", \"size\": " + QByteArray::number(item->m_nSize);
            obj += ", \"changed\": ";
            obj += page->newNameUnchanged(r) ? "false" : "true";
            if (!item->m_strScriptError.isEmpty())
                obj += ", \"scriptError\": " + jsonString(item->m_strScriptError);
            if (!tagNames.isEmpty()) {
                obj += ", \"tags\": {";
                bool first = true;
                for (qsizetype t = 0; t < tagNames.size() && t < item->m_arrExtra.size(); ++t) {
                    if (item->m_arrExtra[t].isEmpty())
                        continue;
                    obj += (first ? "" : ", ") + jsonString(tagNames[t]) + ": " +
                           jsonString(item->m_arrExtra[t]);
                    first = false;
                }
                obj += "}";
            }
            obj += "}";
            out.add(obj);
        }
        out.add(rows ? "\n]\n" : "]\n");
    } else {
        const bool terminal = ::isatty(STDOUT_FILENO) && !std::getenv("NO_COLOR");
        const QString h0 = QStringLiteral("Current Name"), h1 = QStringLiteral("New Name"),
                      h2 = QStringLiteral("In Folder");
        constexpr int kMaxWidth = 60; // longer names overflow their column
        int w0 = displayWidth(h0), w1 = displayWidth(h1);
        for (int r = 0; r < rows; ++r) {
            w0 = std::max(w0,
                          std::min(kMaxWidth, displayWidth(tableText(page->item(r)->m_strName))));
            w1 = std::max(w1, std::min(kMaxWidth, displayWidth(tableText(page->newName(r)))));
        }
        auto cell = [](const QString &text, int width) {
            QByteArray b = FileName::encode(text);
            if (const int w = displayWidth(text); w < width)
                b += QByteArray(width - w, ' ');
            return b;
        };
        out.add(cell(h0, w0) + "  " + cell(h1, w1) + "  " + FileName::encode(h2) + "\n");
        for (int r = 0; r < rows; ++r) {
            const CRenameItem *item = page->item(r);
            const QString name = tableText(item->m_strName);
            const QString newName = tableText(page->newName(r));
            QByteArray line = cell(name, w0) + "  ";
            const bool dim = terminal && page->newNameUnchanged(r);
            if (dim)
                line += "\x1b[2m";
            line += cell(newName, w1);
            if (dim)
                line += "\x1b[0m";
            line += "  " + FileName::encode(tableText(item->folderDisplay())) + "\n";
            out.add(line);
        }
    }
    const int writeError = out.finish();
    // Objects left out because a folder or a name could not be handled: never silently.
    // A script that did not load was named above; its rows would only repeat it.
    const QList<CRenameBase::Problem> problems =
        scriptFailed ? QList<CRenameBase::Problem>() : page->problems();
    for (const CRenameBase::Problem &p : problems)
        std::fprintf(stderr, "vexmoor-cli preview: %s: %s\n", FileName::encode(p.path).constData(),
                     FileName::encode(p.reason).constData());
    // A reader that went away needs no message, but the listing did not reach it.
    if (writeError != 0) {
        if (writeError != EPIPE)
            std::fprintf(stderr, "vexmoor-cli preview: cannot write the output: %s\n",
                         std::strerror(writeError));
        return ExitSomeFailed;
    }
    return missing > 0 || rows == 0 || !problems.isEmpty() || scriptFailed ? ExitSomeFailed
                                                                           : ExitSuccess;
}
