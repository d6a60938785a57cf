/*
 * Tests parseOptions against a fixed set of four options, with each case first adjusting the
 * OptionSyntax through a Tune callback that syntaxOf applies after the defaults. The table-driven
 * parse test turns every outcome into one string, either the summary or the error message, so a
 * single column states the expected result. The other tests check lookups on ParsedOptions and the
 * optional visitor. The visitor sees each argument in order and can stop the parse or fail it.
 */
#include "cli/optionsyntax.h"

#include <QTest>

#include <functional>

// Registering the std::function type lets the data table hold Tune values and lets QFETCH read
// them back.
Q_DECLARE_METATYPE(std::function<void(OptionSyntax &)>)

namespace {

using Tune = std::function<void(OptionSyntax &)>;

// Builds the shared syntax. The rows expect --format and --page to take a value, --files to end
// the options, and --page to report its own message when its value is missing. The tune runs last,
// so it can override any of these defaults.
OptionSyntax syntaxOf(const Tune &tune)
{
    OptionSyntax syntax;
    syntax.options = {
        {QStringLiteral("--all"), false},
        {QStringLiteral("--files"), false, true},
        {QStringLiteral("--format"), true},
        {QStringLiteral("--page"), true, false, QStringLiteral("--page needs a section name")}};
    // An empty Tune, as in the plain row or a nullptr argument, leaves the defaults untouched.
    if (tune)
        tune(syntax);
    return syntax;
}

// Options as "name=value" ("name" for a switch), then "|", then the positionals.
QString summary(const ParsedOptions &parsed)
{
    QStringList parts;
    for (const auto &[name, value] : parsed.given)
        parts << (value.isEmpty() ? name : name + u'=' + value);
    parts << QStringLiteral("|") << parsed.positional;
    if (parsed.help)
        parts << QStringLiteral("help");
    // Joining with spaces means an empty positional leaves a trailing space, as in "| ".
    return parts.join(u' ');
}

} // namespace

class tst_OptionSyntax : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void lastValueWins();
    void visitorSeesArgumentsInOrder();
    void visitorStopsOrFails();
};

void tst_OptionSyntax::parse_data()
{
    QTest::addColumn<Tune>("tune");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("result"); // summary, or "error: " and the message

    // Default-constructed and therefore empty, so syntaxOf skips it.
    const Tune plain;
    const Tune quoteName = [](OptionSyntax &s) { s.quoteName = true; };
    const Tune ended = [](OptionSyntax &s) { s.endMarker = true; };
    const Tune help = [](OptionSyntax &s) {
        s.help = true;
        s.endMarker = true;
    };
    const Tune dash = [](OptionSyntax &s) { s.words = OptionSyntax::Words::Dash; };
    const Tune anyDash = [](OptionSyntax &s) { s.words = OptionSyntax::Words::AnyDash; };
    const Tune noPositionals = [](OptionSyntax &s) {
        s.positionals = false;
        s.unknown = QStringLiteral("unknown argument '%1'");
    };
    const Tune command = [](OptionSyntax &s) {
        s.words = OptionSyntax::Words::AnyDash;
        s.firstPositionalEnds = true;
    };

    QTest::newRow("value as the next argument")
        << plain << QStringList{"--format", "tsv", "dir"} << "--format=tsv | dir";
    QTest::newRow("value after '='") << plain << QStringList{"--format=tsv"} << "--format=tsv |";
    QTest::newRow("'=' in the value stays")
        << plain << QStringList{"--format=a=b"} << "--format=a=b |";
    QTest::newRow("empty value after '=' is a value")
        << plain << QStringList{"--format=", "x"} << "--format | x";
    // The help tune is used so that --help would otherwise be recognised; the row shows that the
    // pending value slot takes precedence.
    QTest::newRow("the next argument is a value even if it looks like an option")
        << help << QStringList{"--format", "--help"} << "--format=--help |";
    QTest::newRow("missing value at the end")
        << plain << QStringList{"--format"} << "error: --format needs a value";
    QTest::newRow("missing value with its own message")
        << plain << QStringList{"--page"} << "error: --page needs a section name";
    QTest::newRow("unknown option quotes the whole argument")
        << plain << QStringList{"--bogus=1"} << "error: unknown option '--bogus=1'";
    QTest::newRow("unknown option quotes the name")
        << quoteName << QStringList{"--bogus=1"} << "error: unknown option '--bogus'";
    QTest::newRow("switch with a value is unknown")
        << plain << QStringList{"--all=1"} << "error: unknown option '--all=1'";
    QTest::newRow("switch with a value takes no value")
        << quoteName << QStringList{"--all=1"} << "error: --all takes no value";
    QTest::newRow("single dash words are positional by default")
        << plain << QStringList{"-x", "-"} << "| -x -";
    QTest::newRow("single dash word is an option with Dash")
        << dash << QStringList{"-x"} << "error: unknown option '-x'";
    QTest::newRow("lone dash is positional with Dash") << dash << QStringList{"-"} << "| -";
    QTest::newRow("lone dash is an option with AnyDash")
        << anyDash << QStringList{"-"} << "error: unknown option '-'";
    QTest::newRow("'--' ends the options")
        << ended << QStringList{"--all", "--", "--format", "--"} << "--all | --format --";
    QTest::newRow("'--' without an end marker is an unknown option")
        << plain << QStringList{"--"} << "error: unknown option '--'";
    QTest::newRow("a switch that ends the options")
        << help << QStringList{"a", "--files", "--help", "--all"} << "--files | a --help --all";
    // -h counts as help here even though single-dash words are otherwise positional. Nothing after
    // it is checked, so --bogus raises no error.
    QTest::newRow("help where an option is expected")
        << help << QStringList{"x", "-h", "--bogus"} << "| x help";
    QTest::newRow("help after '--' is positional")
        << help << QStringList{"--", "--help"} << "| --help";
    QTest::newRow("help is unknown where not offered")
        << plain << QStringList{"--help"} << "error: unknown option '--help'";
    QTest::newRow("help with a value is not help")
        << help << QStringList{"--help=1"} << "error: unknown option '--help=1'";
    QTest::newRow("repeated option is kept each time")
        << plain << QStringList{"--format", "a", "--all", "--format=b", "--all"}
        << "--format=a --all --format=b --all |";
    QTest::newRow("positional refused where none is taken")
        << noPositionals << QStringList{"--all", "status"} << "error: unknown argument 'status'";
    // With firstPositionalEnds set, "cmd" is the first positional, so the later --bogus and --all
    // become positionals rather than errors.
    QTest::newRow("first positional ends the options")
        << command << QStringList{"--all", "cmd", "--bogus", "--all"}
        << "--all | cmd --bogus --all";
    QTest::newRow("empty argument is positional") << plain << QStringList{""} << "| ";
}

void tst_OptionSyntax::parse()
{
    QFETCH(Tune, tune);
    QFETCH(QStringList, args);
    QFETCH(QString, result);
    const Result<ParsedOptions> parsed = parseOptions(args, syntaxOf(tune));
    QCOMPARE(parsed ? summary(*parsed) : QStringLiteral("error: ") + parsed.error().message,
             result);
}

void tst_OptionSyntax::lastValueWins()
{
    const Result<ParsedOptions> parsed =
        parseOptions({"--format", "a", "--format=b"}, syntaxOf(nullptr));
    QVERIFY(parsed);
    QVERIFY(parsed->has(u"--format"));
    QVERIFY(!parsed->has(u"--all"));
    // given keeps both occurrences, but value returns the last one.
    QCOMPARE(parsed->value(u"--format"), QStringLiteral("b"));
    // An absent option yields the supplied default.
    QCOMPARE(parsed->value(u"--page", QStringLiteral("Rename")), QStringLiteral("Rename"));
}

void tst_OptionSyntax::visitorSeesArgumentsInOrder()
{
    QStringList seen;
    const Result<ParsedOptions> parsed = parseOptions(
        {"a", "--format", "x", "--all", "b"}, syntaxOf(nullptr),
        [&seen](const QString &name, const QString &value) -> Result<bool> {
            // Positionals arrive with an empty name, and a switch arrives with an empty value,
            // which gives "--all ".
            seen << (name.isEmpty() ? QStringLiteral("positional ") + value : name + u' ' + value);
            // Returning true lets the parse continue.
            return true;
        });
    QVERIFY(parsed);
    QCOMPARE(seen, (QStringList{"positional a", "--format x", "--all ", "positional b"}));
}

void tst_OptionSyntax::visitorStopsOrFails()
{
    // A bad value reported by the visitor comes before an unknown option further on.
    const auto check = [](const QString &name, const QString &value) -> Result<bool> {
        if (name == u"--format" && value != u"tsv")
            return Error{0, QStringLiteral("--format must be tsv")};
        // Returning false for --all stops the parse early but leaves it successful, so the
        // trailing --bogus is never seen.
        return name != u"--all";
    };
    const Result<ParsedOptions> failed =
        parseOptions({"--format", "csv", "--bogus"}, syntaxOf(nullptr), check);
    QVERIFY(!failed);
    QCOMPARE(failed.error().message, QStringLiteral("--format must be tsv"));

    const Result<ParsedOptions> stopped =
        parseOptions({"--format", "tsv", "--all", "--bogus"}, syntaxOf(nullptr), check);
    QVERIFY(stopped);
    // --all is still recorded even though its visit stopped the parse.
    QCOMPARE(summary(*stopped), QStringLiteral("--format=tsv --all |"));
}

// Runs without a GUI application. The moc include supplies the Q_OBJECT code for this class, which
// is declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_OptionSyntax)
#include "tst_optionsyntax.moc"
