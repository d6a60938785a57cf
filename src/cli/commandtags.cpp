/*
 * Implements the tags command, which prints the tags of files or the catalogue of property
 * columns. runTags parses the options and allows at most one of --category, --list-properties,
 * --properties and --definition. It then takes one of three paths. listPropertyColumns prints the
 * columns. readProperties reads chosen columns with a single CPropertyInfo reader. Otherwise, each
 * category's CTagInfo reads every file whose extension it takes. Both reading paths collect
 * FileTags records for printTags, which writes table, tsv or json. A path that is missing or
 * unread is reported on stderr and sets exit code 1, but the remaining paths are still read.
 */
#include "commands.h"
#include "optionsyntax.h"
#include "outputtext.h"

#include "core/application.h"
#include "core/inifile.h"
#include "mediainfo/propertydefs.h"
#include "mediainfo/propertyinfo.h"
#include "mediainfo/taginfo.h"

#include <QFileInfo>

#include <cstdio>

using namespace MediaInfo;

namespace {

const char kTagsUsage[] =
    "Usage: vexmoor-cli [--home DIR] tags [OPTIONS...] PATH...\n"
    "       vexmoor-cli [--home DIR] tags --list-properties [--format KIND]\n"
    "\n"
    "Prints the tags a file holds, read by each category whose extensions take it (Music:\n"
    "ID3, APE, WMA/ASF and Ogg Vorbis tags; Picture: EXIF; Image: IPTC; WebPage: the HTML\n"
    "title; Document: document properties), or property columns.\n"
    "\n"
    "  --category NAME          read with this category only (Music, Picture, Image,\n"
    "                           Document, WebPage; any case)\n"
    "  --list-properties        list the property columns: number, title and group\n"
    "  --properties N,N,...     read these property columns (numbers from --list-properties)\n"
    "                           of every file\n"
    "  --definition NAME|NUMBER read the columns of a property definition, for the files its\n"
    "                           filter takes\n"
    "  --all                    also print tags without a value\n"
    "  --tag-date-format TEXT   format of date tags (date codes as in new names, e.g.\n"
    "                           \\Y-\\m-\\d; empty: the locale's short date and time);\n"
    "                           default: the TagRename page's \"Timestamp\" setting\n"
    "  --format KIND            table (default), tsv (PATH, tag, value) or json\n"
    "\n"
    "Values are printed as read, before the conversion of characters file names cannot hold.\n"
    "Exit codes: 0 tags were read from every path; 1 a path is missing, not a regular file,\n"
    "or was not read (one line on stderr each, with the reason); 2 usage error, an unknown\n"
    "column number or definition among them.\n";

// Prints the message and then the usage text to stderr. It takes a QString because parse errors
// arrive in that form.
int usage(const QString &message)
{
    std::fprintf(stderr, "vexmoor-cli tags: %s\n%s", qPrintable(message), kTagsUsage);
    return ExitUsage;
}

// Writes raw bytes to stdout and adds no newline; every caller ends its own lines.
void write(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// One file's result. It holds the path as given, the names of the categories that read it (the
// single name Property on the property path), and the tags as name and value pairs. The pairs are
// a list rather than a map, so reading order is kept.
struct FileTags
{
    QString path;
    QStringList categories;
    QList<QPair<QString, QString>> tags;
};

// tsv writes one line per tag, so a file without tags writes nothing. json writes one object per
// file, with its tags as an object. table writes the path, then each tag indented, with the names
// padded to the longest name of that file.
void printTags(const QList<FileTags> &results, const QString &format)
{
    if (format == u"tsv") {
        for (const FileTags &file : results) {
            for (const auto &[tag, value] : file.tags)
                write(tsvField(file.path) + '\t' + tsvField(tag) + '\t' + tsvField(value) + '\n');
        }
    } else if (format == u"json") {
        QByteArray out = "[";
        for (qsizetype i = 0; i < results.size(); ++i) {
            const FileTags &file = results[i];
            // Each object starts on its own line with a leading space. A comma goes before every
            // object except the first.
            out += i ? ",\n {" : "\n {";
            out += "\"path\": " + jsonString(file.path) + ", \"categories\": [";
            for (qsizetype c = 0; c < file.categories.size(); ++c)
                out += (c ? ", " : "") + jsonString(file.categories[c]);
            out += "], \"tags\": {";
            for (qsizetype t = 0; t < file.tags.size(); ++t)
                out += (t ? ", " : "") + jsonString(file.tags[t].first) + ": " +
                       jsonString(file.tags[t].second);
            out += "}}";
        }
        // An empty result list gives "[]" on one line instead of brackets on separate lines.
        out += results.isEmpty() ? "]\n" : "\n]\n";
        write(out);
    } else {
        for (const FileTags &file : results) {
            write(tableText(file.path).toUtf8() + '\n');
            // The width counts the characters of the raw tag names, and the names are printed
            // without tableText, so the padding matches. For example, "Title" and "Artist" give
            // width 6, so "Title" gets one trailing space before the two-space gap.
            qsizetype width = 0;
            for (const auto &entry : file.tags)
                width = std::max(width, entry.first.size());
            for (const auto &[tag, value] : file.tags)
                write("  " + tag.leftJustified(width).toUtf8() + "  " + tableText(value).toUtf8() +
                      '\n');
        }
    }
}

// Lists each column from propertyColumns together with the group that propertyGroupOf finds for
// its number among the groups read from the tag definition file. Every format is built into one
// buffer and written once.
int listPropertyColumns(const QString &format)
{
    const CIniFile tagDef(tagDefPath());
    const auto groups = propertyGroups(tagDef, propertyTarget(tagDef, propertyCatalogueVersion()));
    // first keeps the leading comma off the first json object.
    QByteArray out = format == u"json" ? "[" : "";
    bool first = true;
    for (const PropertyColumn &column : propertyColumns()) {
        const QString group = propertyGroupOf(groups, column.number);
        if (format == u"tsv") {
            out += QByteArray::number(column.number) + '\t' + tsvField(column.title) + '\t' +
                   tsvField(group) + '\n';
        } else if (format == u"json") {
            out += (first ? "\n {" : ",\n {") + QByteArray("\"number\": ") +
                   QByteArray::number(column.number) + ", \"title\": " + jsonString(column.title) +
                   ", \"group\": " + jsonString(group) + "}";
        } else {
            // The number is right-aligned in five places. The title is padded to 32 bytes of UTF-8
            // and is not cut when it is longer.
            out += QByteArray::number(column.number).rightJustified(5) + "  " +
                   tableText(column.title).toUtf8().leftJustified(32) + "  " +
                   tableText(group).toUtf8() + '\n';
        }
        first = false;
    }
    // Unlike printTags, an empty column list here still gives "[" and "]" on separate lines.
    if (format == u"json")
        out += "\n]\n";
    write(out);
    return ExitSuccess;
}

// Reads the chosen columns of each path with one CPropertyInfo reader. Its extension filter is "*"
// for --properties and the definition's own patterns for --definition.
int readProperties(const QStringList &paths, const QList<int> &columns,
                   const QStringList &extensions, bool all, const QString &format)
{
    CPropertyInfo reader;
    reader.GetExtensions().set(extensions);
    // A static call, made once before any Read.
    CPropertyInfo::SelectColumns(columns);
    int exitCode = ExitSuccess;
    QList<FileTags> results;
    for (const QString &path : paths) {
        const QFileInfo fileInfo(path);
        // A broken symbolic link counts as present, because exists() is false for it but
        // isSymLink() is true, so it goes on to Read.
        if (!fileInfo.exists() && !fileInfo.isSymLink()) {
            std::fprintf(stderr, "vexmoor-cli tags: %s: no such file\n", qPrintable(path));
            exitCode = ExitSomeFailed;
            continue;
        }
        // A file that Read turns down gets no FileTags entry. The category path below keeps an
        // entry for every regular file.
        if (!reader.Read(path)) {
            std::fprintf(stderr, "vexmoor-cli tags: %s: not taken by the definition's filter\n",
                         qPrintable(path));
            exitCode = ExitSomeFailed;
            continue;
        }
        FileTags file{path, {QStringLiteral("Property")}, {}};
        for (const QString &tag : reader.GetTagList().get()) {
            const QString value = reader.GetTagValue(tag);
            // Without --all, empty values and the text <UnknownTag> are dropped. With --all, every
            // tag in the list is kept.
            if (all || (!value.isEmpty() && value != u"<UnknownTag>"))
                file.tags.append({tag, value});
        }
        results.append(file);
    }
    printTags(results, format);
    return exitCode;
}

} // namespace

// The checks run in order: parsing and help, --format, the category name, the mutual exclusion,
// then the column numbers. PATH is checked last, except with --list-properties. startUp runs only
// after all of these pass, so a usage error leaves no file behind.
int runTags(const QStringList &args)
{
    QString categoryName;
    bool all = false;
    bool listProperties = false;
    std::optional<QString> propertiesOption;
    std::optional<QString> definitionOption;
    std::optional<QString> dateFormat;
    QString format = QStringLiteral("table");
    OptionSyntax syntax;
    syntax.words = OptionSyntax::Words::Dash;
    syntax.help = true;
    syntax.endMarker = true;
    syntax.options = {
        {QStringLiteral("--all"), false},      {QStringLiteral("--list-properties"), false},
        {QStringLiteral("--category"), true},  {QStringLiteral("--tag-date-format"), true},
        {QStringLiteral("--format"), true},    {QStringLiteral("--properties"), true},
        {QStringLiteral("--definition"), true}};
    const Result<ParsedOptions> parsed = parseOptions(args, syntax);
    if (!parsed)
        return usage(parsed.error().message);
    if (parsed->help) {
        std::fputs(kTagsUsage, stdout);
        return ExitSuccess;
    }
    const QStringList &paths = parsed->positional;
    // If an option appears more than once in given, the last value wins.
    for (const auto &[name, value] : parsed->given) {
        if (name == u"--all")
            all = true;
        else if (name == u"--list-properties")
            listProperties = true;
        else if (name == u"--category")
            categoryName = value;
        else if (name == u"--tag-date-format")
            dateFormat = value;
        else if (name == u"--format")
            format = value;
        else if (name == u"--properties")
            propertiesOption = value;
        else if (name == u"--definition")
            definitionOption = value;
    }
    if (format != u"table" && format != u"tsv" && format != u"json")
        return usage(QStringLiteral("--format must be one of: table, tsv, json"));
    // only stays -1 when no category is named, which lets every category read. Otherwise it is an
    // index into categories(), and infos below is built in that same order.
    int only = -1;
    if (!categoryName.isEmpty()) {
        only = categoryIndex(categoryName);
        if (only < 0)
            return usage(QStringLiteral("unknown category '%1'").arg(categoryName));
    }
    // Each mode counts as one. For example, --category Music with --properties 1 sums to 2 and is
    // refused.
    if (int(listProperties) + int(propertiesOption.has_value()) +
            int(definitionOption.has_value()) + int(!categoryName.isEmpty()) >
        1)
        return usage(QStringLiteral(
            "--category, --list-properties, --properties and --definition exclude each other"));
    QList<int> columns;
    if (propertiesOption) {
        // Each entry is trimmed and must be a column number that propertyColumn knows. An empty
        // entry, as in "1,,2", fails toInt and becomes a usage error.
        for (const QString &entry : propertiesOption->split(u',')) {
            bool ok = false;
            const int number = entry.trimmed().toInt(&ok);
            if (!ok || !propertyColumn(number))
                return usage(QStringLiteral("unknown column number '%1' (see --list-properties)")
                                 .arg(entry.trimmed()));
            columns.append(number);
        }
    }
    if (listProperties) {
        if (!paths.isEmpty())
            return usage(QStringLiteral("--list-properties takes no PATH"));
        startUp();
        return listPropertyColumns(format);
    }
    if (paths.isEmpty())
        return usage(QStringLiteral("a PATH is needed"));
    startUp();
    // With --definition, the definition's column numbers and extension patterns replace the empty
    // column list and the "*" pattern.
    if (propertiesOption || definitionOption) {
        QStringList extensions{QStringLiteral("*")};
        if (definitionOption) {
            const CIniFile tagDef(tagDefPath());
            preparePropertyDefinitions(mainSettings(), tagDef);
            const auto definition =
                findDefinition(storedDefinitions(mainSettings()), *definitionOption);
            if (!definition)
                return usage(
                    QStringLiteral("unknown property definition '%1'").arg(*definitionOption));
            columns = definition->columnNumbers();
            extensions = definition->extensions();
        }
        return readProperties(paths, columns, extensions, all, format);
    }
    // The date format is set before any reader is created. Without --tag-date-format, it comes
    // from the TagRename page's Timestamp key, or from the fixed fallback when that key is
    // missing. An explicitly empty option value is kept as empty.
    setTagDateFormat(dateFormat ? *dateFormat
                                : mainSettings().GetString(QStringLiteral("TagRename"),
                                                           QStringLiteral("Timestamp"),
                                                           QStringLiteral("\\Y\\m\\d\\H\\M\\S")));

    const CIniFile tagDef(tagDefPath());
    // One CTagInfo is built per category, and tags are loaded for every category even when
    // --category limits reading to one of them.
    std::vector<std::unique_ptr<CTagInfo>> infos;
    for (const Category &category : categories()) {
        infos.push_back(CreateTagInfo(category.create(), QLatin1String(category.name), tagDef));
        LoadTags(*infos.back(), tagDef);
    }

    int exitCode = ExitSuccess;
    QList<FileTags> results;
    for (const QString &path : std::as_const(paths)) {
        const QFileInfo fileInfo(path);
        if (!fileInfo.exists() && !fileInfo.isSymLink()) {
            std::fprintf(stderr, "vexmoor-cli tags: %s: no such file\n", qPrintable(path));
            exitCode = ExitSomeFailed;
            continue;
        }
        // Directories and other entries that are not regular files are skipped without a result
        // entry. A broken link also fails isFile and stops here.
        if (!fileInfo.isFile()) {
            std::fprintf(stderr, "vexmoor-cli tags: %s: not a regular file\n", qPrintable(path));
            exitCode = ExitSomeFailed;
            continue;
        }
        FileTags file{path, {}, {}};
        QString failure;
        for (size_t c = 0; c < infos.size(); ++c) {
            if (only >= 0 && int(c) != only)
                continue;
            CMediaInfo &reader = *infos[c]->m_pInfo;
            // A category is tried only when its extension list matches the path. A file that no
            // category takes therefore ends with no categories and the "no tags read" message.
            if (!CMediaInfo::extensionMatches(path, reader.GetExtensions().get()))
                continue;
            if (!reader.Read(path)) {
                // Only the first read failure is kept for the message, and the later categories
                // are still tried.
                if (failure.isEmpty())
                    failure = reader.GetReadFailure();
                continue;
            }
            file.categories += infos[c]->m_strName;
            for (const QString &tag : reader.GetTagList().get()) {
                const QString value = reader.GetTagValue(tag);
                // On this path, only empty values are dropped without --all; the <UnknownTag>
                // filter belongs to the property path alone.
                if (all || !value.isEmpty())
                    file.tags.append({tag, value});
            }
        }
        // A file that no category read is reported, but it is still added to the results, so table
        // and json show its path with no tags.
        if (file.categories.isEmpty()) {
            std::fprintf(stderr, "vexmoor-cli tags: %s: %s\n", qPrintable(path),
                         failure.isEmpty() ? "no tags read" : qPrintable(failure));
            exitCode = ExitSomeFailed;
        }
        results.append(file);
    }

    printTags(results, format);
    return exitCode;
}
