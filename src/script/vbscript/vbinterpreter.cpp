/*
 * Runs VBScript: a Runner walks the parsed statement and expression trees against the state in
 * Interpreter::Private, which persists across addCode and evaluate calls (globals, constants,
 * procedures, the Err object and the random generator). Runtime errors travel as thrown Failure
 * values; the innermost statement or expression with a position stamps it once, the statement loop
 * either rethrows it or, under On Error Resume Next, records it in Err and moves on, and the
 * public entry points turn it into a ScriptError. Statements, loop turns and name lookups tick a
 * step counter that checks the stop flag and the deadline every 1024 steps, ending the run with a
 * fatal Failure that no handler catches. Values carry the language's subtypes, dates are serial
 * day numbers, and Err, RegExp, its matches and library-made classes answer members by name.
 */
#include "vbinterpreter.h"

#include "script/scriptclass.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <deque>
#include <functional>

namespace VBScript {

// A runtime error on its way to the statement that handles it; it never leaves this file.
struct Interpreter::Failure
{
    // The error number; Runner::fatal uses -1 for the time limit and -2 for the stop flag, and
    // toError reports those as 0.
    int number = 0;
    QString text;
    // 0 until Runner::place sets them at the innermost statement or expression that has a
    // position.
    int line = 0, column = 0;
    QString source;     ///< where line and column are, once they are set
    bool fatal = false; ///< out of time, stopped: On Error Resume Next does not catch it
};

namespace {

using Failure = Interpreter::Failure;

// Known runtime numbers get their message. Every other number, including the negative budget
// markers and numbers a script raises itself, gets the generic text.
QString errorText(int number)
{
    switch (number) {
    case 5:
        return QStringLiteral("Invalid procedure call or argument");
    case 6:
        return QStringLiteral("Overflow");
    case 7:
        return QStringLiteral("Out of memory");
    case 9:
        return QStringLiteral("Subscript out of range");
    case 10:
        return QStringLiteral("This array is fixed or temporarily locked");
    case 11:
        return QStringLiteral("Division by zero");
    case 13:
        return QStringLiteral("Type mismatch");
    case 28:
        return QStringLiteral("Out of stack space");
    case 35:
        return QStringLiteral("Sub or Function not defined");
    case 70:
        return QStringLiteral("Permission denied");
    case 92:
        return QStringLiteral("For loop not initialized");
    case 94:
        return QStringLiteral("Invalid use of Null");
    case 424:
        return QStringLiteral("Object required");
    case 429:
        return QStringLiteral("ActiveX component can't create object");
    case 438:
        return QStringLiteral("Object doesn't support this property or method");
    case 450:
        return QStringLiteral("Wrong number of arguments or invalid property assignment");
    case 500:
        return QStringLiteral("Variable is undefined");
    case 501:
        return QStringLiteral("Illegal assignment");
    case 506:
        return QStringLiteral("Class not defined");
    case 5017:
        return QStringLiteral("Syntax error in regular expression");
    default:
        return QStringLiteral("Unknown runtime error");
    }
}

// Throws a Failure with no position yet. A detail is appended in quotes: raise(35, "Foo") gives
// the text "Sub or Function not defined: 'Foo'".
[[noreturn]] void raise(int number, const QString &detail = {})
{
    Failure f;
    f.number = number;
    f.text = errorText(number);
    if (!detail.isEmpty())
        f.text += QStringLiteral(": '") + detail + u'\'';
    throw f;
}

// ---- dates: serial days since 30 December 1899 ----
constexpr qint64 kSerialZeroJulianDay = 2415019;

// Days before the zero day are negative and their time of day is subtracted, so the fractional
// part always counts away from zero: 6:00 on the day before the zero day is -1.25, not -0.75.
double serialOf(const QDate &date, const QTime &time)
{
    const double days = double(date.toJulianDay() - kSerialZeroJulianDay);
    const double frac = time.msecsSinceStartOfDay() / 86400000.0;
    return days < 0 ? days - frac : days + frac;
}

// The inverse of serialOf: trunc gives the day and the absolute fraction gives the time, following
// the same sign convention. A serial that is not finite or lies beyond the bound raises 5.
void splitSerial(double serial, QDate &date, QTime &time)
{
    if (!std::isfinite(serial) || std::fabs(serial) > 2958465.0 + 1)
        raise(5);
    double days = std::trunc(serial);
    double frac = std::fabs(serial - days);
    // Rounding to whole seconds can reach a full day: a fraction of 0.999999 is 86399913.6 ms,
    // which becomes 86400000. The time then wraps to midnight and the day moves one further from
    // zero.
    qint64 ms = qint64(std::llround(frac * 86400000.0));
    // Whole seconds, as the language keeps them.
    ms = (ms + 500) / 1000 * 1000;
    if (ms >= 86400000) {
        ms -= 86400000;
        days += serial < 0 ? -1 : 1;
    }
    date = QDate::fromJulianDay(qint64(days) + kSerialZeroJulianDay);
    time = QTime::fromMSecsSinceStartOfDay(int(ms));
}

const char *const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};
const char *const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                             "Thursday", "Friday", "Saturday"};

// Month/day/year without padding: 5 March 2024 gives "3/5/2024".
QString shortDate(const QDate &d)
{
    return QStringLiteral("%1/%2/%3").arg(d.month()).arg(d.day()).arg(d.year());
}
QString longDate(const QDate &d)
{
    // QDate::dayOfWeek runs from 1 (Monday) to 7 (Sunday); % 7 turns Sunday into 0, which indexes
    // kDays, a table that starts with Sunday.
    return QStringLiteral("%1, %2 %3, %4")
        .arg(QString::fromLatin1(kDays[d.dayOfWeek() % 7]),
             QString::fromLatin1(kMonths[d.month() - 1]))
        .arg(d.day())
        .arg(d.year());
}
QString longTime(const QTime &t)
{
    // Hours 0 and 12 both show as 12, so midnight is "12:00:00 AM" and 13:05:09 is "1:05:09 PM".
    const int h12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QStringLiteral("%1:%2:%3 %4")
        .arg(h12)
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}
QString shortTime(const QTime &t)
{
    return QStringLiteral("%1:%2")
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

// A serial whose time rounds to midnight shows only the date, and one with no whole day shows only
// the time: 0 gives "12/30/1899", 0.5 gives "12:00:00 PM", and 1.5 gives "12/31/1899 12:00:00 PM".
QString dateText(double serial)
{
    QDate d;
    QTime t;
    splitSerial(serial, d, t);
    const bool hasDate = std::trunc(serial) != 0;
    const bool hasTime = t.msecsSinceStartOfDay() != 0;
    if (!hasTime)
        return shortDate(d);
    if (!hasDate)
        return longTime(t);
    return shortDate(d) + u' ' + longTime(t);
}

/// Parses a date text of the en-US forms: "3/5/2024", "2024-03-05", "March 5, 2024", each with
/// an optional time "14:05[:09] [AM|PM]", or a time alone.
bool parseDate(const QString &text, double &serial)
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return false;
    // The time is matched at the end of the text and cut off, so the rest is parsed as a date.
    // With AM or PM the hour must be 1 to 12, and 12 AM becomes 0: "12:30 AM" is 0:30 and "1:05
    // PM" is 13:05.
    static const QRegularExpression timeRe(
        QStringLiteral("(?:^|\\s)(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*([AaPp][Mm])?$"));
    QTime time(0, 0);
    bool hasTime = false;
    if (const auto m = timeRe.match(s); m.hasMatch()) {
        int h = m.captured(1).toInt();
        const int n = m.captured(2).toInt(), sec = m.captured(3).toInt();
        const QString ap = m.captured(4).toUpper();
        if (!ap.isEmpty()) {
            if (h < 1 || h > 12)
                return false;
            h = h % 12 + (ap == u"PM" ? 12 : 0);
        }
        // QTime is invalid for an hour over 23 or a minute or second over 59, so such texts are
        // refused.
        time = QTime(h, n, sec);
        if (!time.isValid())
            return false;
        hasTime = true;
        s = s.left(m.capturedStart()).trimmed();
    }
    if (s.isEmpty()) {
        if (!hasTime)
            return false;
        // A time alone becomes a serial below 1 with no day part: "6:00" gives 0.25.
        serial = time.msecsSinceStartOfDay() / 86400000.0;
        return true;
    }
    QDate date;
    static const QRegularExpression mdy(QStringLiteral("^(\\d{1,2})[/-](\\d{1,2})[/-](\\d{1,4})$"));
    static const QRegularExpression ymd(QStringLiteral("^(\\d{4})[/-](\\d{1,2})[/-](\\d{1,2})$"));
    static const QRegularExpression named(
        QStringLiteral("^(?:[A-Za-z]+,\\s*)?([A-Za-z]+)\\.?\\s+(\\d{1,2}),?\\s+(\\d{1,4})$"));
    // The two numeric patterns cannot both match, because ymd needs four leading digits and mdy
    // one or two; the named form is tried last.
    if (const auto m = ymd.match(s); m.hasMatch()) {
        date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    } else if (const auto m2 = mdy.match(s); m2.hasMatch()) {
        int y = m2.captured(3).toInt();
        // A year of one or two digits is placed by 30: "3/5/24" is 2024 and "3/5/85" is 1985.
        // Three or four digits are taken as written, so "3/5/024" is year 24 and is refused below.
        if (m2.captured(3).size() <= 2)
            y += y < 30 ? 2000 : 1900;
        date = QDate(y, m2.captured(1).toInt(), m2.captured(2).toInt());
    } else if (const auto m3 = named.match(s); m3.hasMatch()) {
        int month = 0;
        for (int i = 0; i < 12; ++i) {
            const QString name = QString::fromLatin1(kMonths[i]);
            // A month matches when the text has at least three letters and is a case-insensitive
            // prefix of the month's name, so "Mar" and "march" give 3; shorter text never matches,
            // and no match refuses the whole text.
            if (m3.captured(1).size() >= 3 && name.startsWith(m3.captured(1), Qt::CaseInsensitive))
                month = i + 1;
        }
        if (!month)
            return false;
        date = QDate(m3.captured(3).toInt(), month, m3.captured(2).toInt());
    }
    // date is still invalid when no pattern matched, so unrecognized text is refused here, along
    // with years outside 100 to 9999.
    if (!date.isValid() || date.year() < 100 || date.year() > 9999)
        return false;
    serial = serialOf(date, time);
    return true;
}

// ---- numbers ----
QString doubleText(double d, int digits = 15)
{
    // Negative zero compares equal to 0 too, so it also prints "0".
    if (d == 0)
        return QStringLiteral("0");
    // Uses 15 significant digits, or 7 for Single: 0.1 + 0.2 prints "0.3". Very large or very
    // small values switch to exponent form, which toUpper turns to a capital E.
    QString s = QString::number(d, 'g', digits).toUpper();
    // "1E+20", "1E-05" as the language prints them.
    return s;
}

/// A numeric text as the language reads it; false when it is not one.
bool parseNumber(const QString &text, double &out)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return false;
    // Only "&H" (hex) and "&O" (octal) prefixes are accepted; any other letter is refused. A value
    // that fits in 16 bits is read as signed 16-bit, so "&HFFFF" is -1 and "&H8000" is -32768; a
    // larger one wraps as signed 32-bit, so "&HFFFFFFFF" is -1 while "&H10000" stays 65536.
    if (s.startsWith(u'&') && s.size() > 2) {
        const QChar k = s[1].toLower();
        bool ok = false;
        const qint64 v = s.mid(2).toLongLong(&ok, k == u'h' ? 16 : k == u'o' ? 8 : 0);
        if (!ok || (k != u'h' && k != u'o'))
            return false;
        out = double(v <= 0xffff ? qint16(quint16(v)) : qint32(quint32(v)));
        return true;
    }
    // Thousands commas may appear among the digits, and spaces may follow the sign; both are
    // removed before conversion: "1,000.5" reads 1000.5 and "- 3" reads -3.
    static const QRegularExpression re(
        QStringLiteral("^[+-]?\\s*(\\d[\\d,]*\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!re.match(s).hasMatch())
        return false;
    QString t = s;
    t.remove(u',');
    t.remove(u' ');
    bool ok = false;
    out = t.toDouble(&ok);
    // Texts whose value overflows to infinity are not numbers.
    return ok && std::isfinite(out);
}

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
double roundHalfEven(double v)
{
    return std::nearbyint(v); // the default rounding mode is to nearest, ties to even
}

} // namespace

// ---- objects ----
namespace {

// The interpreter's single Err object. The statement loop fills it under On Error Resume Next, and
// On Error GoTo 0 or Err.Clear empties it.
class ErrObject : public Object
{
public:
    QString typeName() const override { return QStringLiteral("ErrObject"); }
    int number = 0;
    QString description;
    QString source;
    void clear()
    {
        number = 0;
        description.clear();
        source.clear();
    }
};

// One regular-expression match: its text, its start as a 0-based index into the subject, and its
// captured groups in order.
class MatchObject : public Object
{
public:
    QString typeName() const override { return QStringLiteral("IMatch2"); }
    QString value;
    int firstIndex = 0;
    QStringList subMatches;
};

// The result of Execute. For Each walks its items, and the default member indexes them from 0.
class MatchesObject : public Object
{
public:
    QString typeName() const override { return QStringLiteral("IMatchCollection2"); }
    std::vector<std::shared_ptr<MatchObject>> items;
};

class RegExpObject : public Object
{
public:
    QString typeName() const override { return QStringLiteral("IRegExp2"); }
    QString pattern;
    bool ignoreCase = false;
    bool global = false;
    bool multiLine = false;
    // The pattern is compiled on each Test, Replace or Execute from the current properties, so
    // property changes apply to the next call. Global is not a compile option; Replace and Execute
    // read it themselves. An invalid pattern raises 5017.
    QRegularExpression compiled() const
    {
        QRegularExpression::PatternOptions o = QRegularExpression::NoPatternOption;
        if (ignoreCase)
            o |= QRegularExpression::CaseInsensitiveOption;
        if (multiLine)
            o |= QRegularExpression::MultilineOption;
        QRegularExpression re(pattern, o);
        if (!re.isValid())
            raise(5017);
        return re;
    }
};

/// An object of a registered class, called through its library's dispatch table.
class ClassObject : public Object
{
public:
    // The table comes from ScriptClass::create, whose libraries stay loaded for the process, so
    // the pointer is held without ownership.
    explicit ClassObject(const LexalDispatch *d)
        : dispatch(d)
    {
    }
    QString typeName() const override { return QStringLiteral("IWrapper"); }
    const LexalDispatch *dispatch;
};

} // namespace

// The scope of one call: its variables, the running procedure (null at the top level, where
// declarations go to globals), and whether On Error Resume Next is on in this call only.
struct Interpreter::Frame
{
    // Slots are shared pointers so that a ByRef parameter can be the caller's own slot.
    QHash<QString, std::shared_ptr<Value>> locals;
    const Procedure *procedure = nullptr;
    bool resumeNext = false;
};

// State kept across addCode and evaluate calls. The budget fields below are set again by each
// entry point before a run.
struct Interpreter::Private
{
    QHash<QString, std::shared_ptr<Value>> globals;
    QHash<QString, bool> constants; ///< names that may not be assigned
    QHash<QString, std::shared_ptr<Procedure>> procedures;
    // Procedure names in first-definition order; a redefinition keeps its earlier place.
    QStringList order;
    // Owns every parsed program after addCode returns, so what the procedures and later runs refer
    // to stays alive for the interpreter's life.
    std::vector<std::unique_ptr<Program>> programs;
    bool optionExplicit = false;
    // Script code reaches Err as this shared object, so its contents carry over from one run to
    // the next.
    std::shared_ptr<ErrObject> err = std::make_shared<ErrObject>();

    // the budget of the current run
    std::chrono::steady_clock::time_point deadline;
    const std::atomic<bool> *stop = nullptr;
    int timeLimitMs = 0;
    quint64 steps = 0;
    // Nesting of procedure calls, capped at kMaxDepth (error 28).
    int depth = 0;
    // Pointers to the Frames of the active calls, each living on the C++ stack; the back one is
    // the current scope. Entry points clear the vector when a run ends, because the top frame is a
    // local of theirs.
    std::vector<Frame *> frames;
    QString source; ///< of the code run at the top
    // The fixed seed of 42 makes Rnd give the same sequence in each new interpreter until
    // Randomize or a negative Rnd argument reseeds it. rndLast is what Rnd(0) repeats, 0.5 before
    // the first draw.
    double rndLast = 0.5;
    QRandomGenerator random{42};
};

/// Runs statements and expressions for an Interpreter.
class Runner
{
public:
    using Args = std::vector<Value>;
    // How a statement ended: an Exit statement returns its kind up through nested blocks until the
    // loop that consumes it, or until the procedure body ends.
    enum class Flow { Normal, ExitDo, ExitFor, ExitFunction, ExitSub };

    explicit Runner(Interpreter::Private &d)
        : d(d)
    {
    }

    Interpreter::Private &d;

    // ---- budget ----
    void tick()
    {
        // The stop flag and the clock are read only on every 1024th step: when steps goes from
        // 1023 to 1024, its low ten bits are 0 and the checks run. The stop flag is tested before
        // the deadline.
        if ((++d.steps & 1023) != 0)
            return;
        if (d.stop && d.stop->load(std::memory_order_relaxed))
            fatal(BudgetEnd::Stopped);
        if (std::chrono::steady_clock::now() >= d.deadline)
            fatal(BudgetEnd::TimeLimit);
    }
    // A fatal Failure is rethrown by run even under On Error Resume Next, so it ends the whole
    // run; -1 marks the time limit, which toError reports as outOfTime, and -2 marks the stop
    // flag.
    [[noreturn]] void fatal(BudgetEnd end)
    {
        Failure f;
        f.text = budgetEndText(end, d.timeLimitMs);
        f.fatal = true;
        f.number = end == BudgetEnd::TimeLimit ? -1 : -2;
        throw f;
    }

    // Entry points push a top-level frame before running, so there is always a back element here.
    Interpreter::Frame &frame() { return *d.frames.back(); }

    /// Gives a failure its place once: the innermost statement or expression, in its script.
    void place(Failure &f, int line, int column)
    {
        // The first catch site with a real position wins, and outer statements rethrow without
        // overwriting it. The source is the running procedure's script when there is one, else the
        // script run at the top.
        if (f.line != 0 || line == 0)
            return;
        f.line = line;
        f.column = column;
        f.source = frame().procedure ? frame().procedure->source : d.source;
    }

    // ---- conversions ----
    static QString str(const Value &v)
    {
        // Text for concatenation, output and string arguments: Empty gives "", Null raises 94,
        // Booleans give "True" or "False", and any subtype not listed, such as arrays and objects,
        // raises 13.
        switch (v.type()) {
        case Value::Empty:
            return {};
        case Value::Null:
            raise(94);
        case Value::Boolean:
            return v.num() != 0 ? QStringLiteral("True") : QStringLiteral("False");
        case Value::Integer:
        case Value::Long:
        case Value::Byte:
            return QString::number(qint64(v.num()));
        case Value::Single:
            return doubleText(v.num(), 7);
        case Value::Double:
            return doubleText(v.num());
        case Value::Date:
            return dateText(v.num());
        case Value::String:
            return v.str();
        default:
            raise(13);
        }
    }
    static double num(const Value &v)
    {
        // Empty counts as 0 and a string must be a numeric text, so "12" is 12 and "abc" raises
        // 13; Null raises 94.
        switch (v.type()) {
        case Value::Empty:
            return 0;
        case Value::Null:
            raise(94);
        case Value::String: {
            double d = 0;
            if (parseNumber(v.str(), d))
                return d;
            raise(13);
        }
        default:
            if (v.isNumeric())
                return v.num();
            raise(13);
        }
    }
    /// A number Value keeping its subtype (Integer, Long, Double ...).
    static Value numeric(const Value &v)
    {
        // Booleans become an Integer with the same number and Empty becomes Integer 0, so unary
        // operators and Fix, Int, Round and Abs work on an integer subtype. Other values go
        // through num, so a string gets the subtype Value::number chooses.
        if (v.isNumeric())
            return v.type() == Value::Boolean ? Value::ofType(Value::Integer, v.num()) : v;
        if (v.isEmpty())
            return Value::ofType(Value::Integer, 0);
        return Value::number(num(v));
    }
    static bool truth(const Value &v)
    {
        // The texts "true" and "false" in any case are taken as booleans. Any other string must be
        // numeric, so "yes" raises 13 and "0" is False.
        if (v.isString()) {
            if (v.str().compare(u"true", Qt::CaseInsensitive) == 0)
                return true;
            if (v.str().compare(u"false", Qt::CaseInsensitive) == 0)
                return false;
        }
        return num(v) != 0;
    }
    static qint64 toLong(const Value &v)
    {
        // Rounds half to even before the range check: 2.5 gives 2, 3.5 gives 4, and 2147483647.6
        // rounds past the 32-bit range and raises 6.
        const double r = roundHalfEven(num(v));
        if (r < double(INT32_MIN) || r > double(INT32_MAX))
            raise(6);
        return qint64(r);
    }
    // toLong has already kept the value within 32 bits, so the narrowing cannot change it.
    static int toInt(const Value &v) { return int(toLong(v)); }
    // Guards results built outside the operators against kMaxString, raising Out of memory (7).
    static Value checked(const QString &s)
    {
        if (s.size() > Interpreter::kMaxString)
            raise(7);
        return Value::string(s);
    }
    // Dates and numbers other than Booleans are already serials. A string is tried as a date text
    // first and then as a number, so "3/5/2024" and "45356" both work; Null raises 94 and anything
    // else 13.
    static double toDateSerial(const Value &v)
    {
        if (v.type() == Value::Date || (v.isNumeric() && v.type() != Value::Boolean))
            return v.num();
        if (v.isString()) {
            double serial = 0;
            if (parseDate(v.str(), serial))
                return serial;
            double n = 0;
            if (parseNumber(v.str(), n))
                return n;
        }
        if (v.isNull())
            raise(94);
        raise(13);
    }

    /// The subtype a sum or product of a and b is computed in.
    static Value::Type arithmeticType(const Value &a, const Value &b)
    {
        // The wider operand decides: Integer with Long is Long, Long with Single is Single, and
        // anything ranked 3 makes the result Double.
        auto rank = [](const Value &v) {
            switch (v.type()) {
            case Value::Empty:
            case Value::Boolean:
            case Value::Byte:
            case Value::Integer:
                return 0;
            case Value::Long:
                return 1;
            case Value::Single:
                return 2;
            default:
                return 3; // Double, Date, numeric strings
            }
        };
        const int r = std::max(rank(a), rank(b));
        return r == 0   ? Value::Integer
               : r == 1 ? Value::Long
               : r == 2 ? Value::Single
                        : Value::Double;
    }
    // Integer results that outgrow their subtype move up instead of failing: Integer 32767 + 1
    // gives Long 32768, and past 32 bits Value::number chooses the subtype. Single and Double
    // results raise 6 only when they are not finite.
    static Value fitted(Value::Type t, double r)
    {
        if (t == Value::Integer || t == Value::Long) {
            if (t == Value::Integer && r >= -32768 && r <= 32767)
                return Value::ofType(Value::Integer, r);
            if (r >= double(INT32_MIN) && r <= double(INT32_MAX))
                return Value::ofType(Value::Long, r);
            return Value::number(r);
        }
        if (!std::isfinite(r))
            raise(6);
        return Value::ofType(t == Value::Single ? Value::Single : Value::Double, r);
    }

    // ---- operators ----
    Value binary(Op op, const Value &a, const Value &b)
    {
        switch (op) {
        // & treats one Null side as "" and gives Null only when both are Null, so "a" & Null is
        // "a". Numbers go through str, so 1 & 2 is "12".
        case Op::Cat: {
            if (a.isNull() && b.isNull())
                return Value::null();
            const QString l = a.isNull() ? QString() : str(a);
            const QString r = b.isNull() ? QString() : str(b);
            if (l.size() + r.size() > Interpreter::kMaxString)
                raise(7);
            return Value::string(l + r);
        }
        // + joins only two strings; "1" + 2 goes on to numeric addition and gives Double 3. Empty
        // + "x" keeps the string as it is.
        case Op::Add:
            if (a.isNull() || b.isNull())
                return Value::null();
            if (a.isString() && b.isString()) {
                if (a.str().size() + b.str().size() > Interpreter::kMaxString)
                    raise(7);
                return Value::string(a.str() + b.str());
            }
            if (a.isEmpty() && b.isString())
                return b;
            if (b.isEmpty() && a.isString())
                return a;
            // A Date on either side keeps the result a Date, so a date + 1 is the next day at the
            // same time.
            if (a.type() == Value::Date || b.type() == Value::Date)
                return Value::date(num(a) + num(b));
            return fitted(arithmeticType(a, b), num(a) + num(b));
        case Op::Sub:
            if (a.isNull() || b.isNull())
                return Value::null();
            // Date minus number is a Date; Date minus Date falls through to arithmeticType and
            // gives a Double number of days.
            if (a.type() == Value::Date && b.type() != Value::Date)
                return Value::date(num(a) - num(b));
            return fitted(arithmeticType(a, b), num(a) - num(b));
        case Op::Mul:
            if (a.isNull() || b.isNull())
                return Value::null();
            return fitted(arithmeticType(a, b), num(a) * num(b));
        case Op::Div: {
            if (a.isNull() || b.isNull())
                return Value::null();
            // / always yields a Double, even for 6 / 3. A zero divisor raises 11, and a non-finite
            // quotient raises 6 in fitted.
            const double r = num(b);
            if (r == 0)
                raise(11);
            return fitted(Value::Double, num(a) / r);
        }
        case Op::IntDiv:
        case Op::Mod: {
            if (a.isNull() || b.isNull())
                return Value::null();
            const qint64 l = toLong(a), r = toLong(b);
            if (r == 0)
                raise(11);
            const qint64 v = op == Op::IntDiv ? l / r : l % r;
            const Value::Type t =
                arithmeticType(a, b) == Value::Integer ? Value::Integer : Value::Long;
            return fitted(t, double(v));
        }
        case Op::Pow: {
            if (a.isNull() || b.isNull())
                return Value::null();
            const double base = num(a), e = num(b);
            // A negative base with a fractional exponent raises 5 instead of yielding NaN: (-8) ^
            // 0.5 fails, while (-8) ^ 3 is -512.
            if (base < 0 && e != std::trunc(e))
                raise(5);
            return fitted(Value::Double, std::pow(base, e));
        }
        case Op::Eq:
        case Op::Ne:
        case Op::Lt:
        case Op::Gt:
        case Op::Le:
        case Op::Ge: {
            // A comparison with Null gives Null rather than False; If, loops and Select treat that
            // as not true.
            if (a.isNull() || b.isNull())
                return Value::null();
            const int c = compare(a, b);
            bool r = false;
            switch (op) {
            case Op::Eq:
                r = c == 0;
                break;
            case Op::Ne:
                r = c != 0;
                break;
            case Op::Lt:
                r = c < 0;
                break;
            case Op::Gt:
                r = c > 0;
                break;
            case Op::Le:
                r = c <= 0;
                break;
            default:
                r = c >= 0;
                break;
            }
            return Value::boolean(r);
        }
        case Op::Is:
            // Is compares object identity by pointer, so two Nothing values are the same.
            if (!a.isObject() || !b.isObject())
                raise(424);
            return Value::boolean(a.obj() == b.obj());
        case Op::And:
        case Op::Or:
        case Op::Xor:
        case Op::Eqv:
        case Op::Imp:
            return logical(op, a, b);
        // Unary operators are handled in evalInner and reach this point only by mistake, which
        // raises 5.
        case Op::Neg:
        case Op::Not:
            break;
        }
        raise(5);
    }

    Value logical(Op op, const Value &a, const Value &b)
    {
        // Null is unknown: the result is known where the other operand decides it.
        if (a.isNull() || b.isNull()) {
            const Value &other = a.isNull() ? b : a;
            if (a.isNull() && b.isNull())
                return Value::null();
            // The known side is rounded to a 32-bit number. And gives 0 when that number is 0, as
            // a Boolean if that side is one, else as an Integer. Or gives True only for a Boolean
            // side whose number is -1. Imp gives True for a Null premise with a conclusion of -1
            // and for a premise of 0 with a Null conclusion. Every other case stays Null.
            const qint64 o = toLong(numeric(other));
            if (op == Op::And && o == 0)
                return Value::ofType(
                    other.type() == Value::Boolean ? Value::Boolean : Value::Integer, 0);
            if (op == Op::Or && o == -1 && other.type() == Value::Boolean)
                return Value::boolean(true);
            if (op == Op::Imp && a.isNull() && o == -1)
                return Value::boolean(true);
            if (op == Op::Imp && b.isNull() && o == 0)
                return Value::boolean(true);
            return Value::null();
        }
        // Two Booleans give a Boolean. Otherwise both sides become 32-bit integers and the bitwise
        // result is fitted to Integer or Long: 12 And 10 is 8, 12 Or 3 is 15, 5 Xor 3 is 6, and
        // Eqv is the complement of Xor, so 0 Eqv 0 is -1.
        const bool booleans = a.type() == Value::Boolean && b.type() == Value::Boolean;
        const qint32 l = qint32(a.type() == Value::Boolean ? qint64(a.num()) : toLong(a));
        const qint32 r = qint32(b.type() == Value::Boolean ? qint64(b.num()) : toLong(b));
        qint32 v = 0;
        switch (op) {
        case Op::And:
            v = l & r;
            break;
        case Op::Or:
            v = l | r;
            break;
        case Op::Xor:
            v = l ^ r;
            break;
        case Op::Eqv:
            v = ~(l ^ r);
            break;
        default:
            v = ~l | r;
            break;
        }
        if (booleans)
            return Value::boolean(v != 0);
        return fitted(arithmeticType(a, b) == Value::Integer ? Value::Integer : Value::Long,
                      double(v));
    }

    /// The comparison table: numbers by value, strings by code unit, a number below any
    /// string, Empty as 0 beside a number and "" beside a string.
    static int compare(const Value &a, const Value &b, bool text = false)
    {
        // A string against a non-empty, non-string value always sorts above it, so "1" < 2 is
        // False. Empty beside a string compares as "", and beside anything else as 0. The calls
        // shown here use the case-sensitive default.
        const bool as = a.isString(), bs = b.isString();
        if (as && bs)
            return sign(
                QString::compare(a.str(), b.str(), text ? Qt::CaseInsensitive : Qt::CaseSensitive));
        if (as && b.isEmpty())
            return sign(QString::compare(a.str(), QString()));
        if (bs && a.isEmpty())
            return sign(QString::compare(QString(), b.str()));
        if (as != bs)
            return as ? 1 : -1;
        const double x = num(a), y = num(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    static int sign(int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; }

    // ---- variables ----
    std::shared_ptr<Value> *find(const QString &name)
    {
        // The current call's locals shadow globals. The top-level frame has no locals, so only
        // globals are seen there, and a callee never sees its caller's locals.
        Interpreter::Frame &f = frame();
        if (auto it = f.locals.find(name); it != f.locals.end())
            return &it.value();
        if (auto it = d.globals.find(name); it != d.globals.end())
            return &it.value();
        return nullptr;
    }
    std::shared_ptr<Value> &declare(const QString &name)
    {
        // Inside a procedure a new name is local, and at the top level it is global. An existing
        // slot is returned unchanged, so Dim of a variable that already has a value does not clear
        // it.
        Interpreter::Frame &f = frame();
        auto &scope = f.procedure ? f.locals : d.globals;
        auto &slot = scope[name];
        if (!slot)
            slot = std::make_shared<Value>();
        return slot;
    }

    // ---- expressions ----
    Value eval(const Expr &e)
    {
        // Stamps a failure with this expression's position unless an inner expression already did,
        // then rethrows it.
        try {
            return evalInner(e);
        } catch (Failure &f) {
            place(f, e.line, e.column);
            throw;
        }
    }

    Value evalInner(const Expr &e)
    {
        switch (e.kind) {
        case Expr::Literal:
            return e.literal;
        case Expr::Unary: {
            const Value v = eval(*e.left);
            // Null passes through both minus and Not unchanged.
            if (v.isNull())
                return v;
            // -Empty is Integer 0, a negated Date stays a Date, and Byte widens to Integer;
            // -(-32768) does not fit Integer and is fitted to Long 32768.
            if (e.op == Op::Neg) {
                if (v.isEmpty())
                    return Value::ofType(Value::Integer, 0);
                const Value n = numeric(v);
                return n.type() == Value::Date
                           ? Value::date(-n.num())
                           : fitted(n.type() == Value::Byte ? Value::Integer : n.type(), -n.num());
            }
            // Not on a Boolean flips it; on numbers it is the 32-bit complement, fitted to the
            // subtype: Not 0 is -1 and Not 5 is -6.
            if (v.type() == Value::Boolean)
                return Value::boolean(v.num() == 0);
            const Value n = numeric(v);
            return fitted(n.type() == Value::Integer || n.type() == Value::Byte ? Value::Integer
                                                                                : Value::Long,
                          double(~qint32(toLong(n))));
        }
        case Expr::Binary: {
            // Both sides are always evaluated, left first, so And and Or do not short-circuit.
            const Value a = eval(*e.left);
            const Value b = eval(*e.right);
            return binary(e.op, a, b);
        }
        case Expr::New:
            // Only RegExp can be created with New; any other class name raises 506.
            if (e.name == u"regexp")
                return Value::object(std::make_shared<RegExpObject>());
            raise(506, e.display);
        case Expr::Name:
            return name(e);
        case Expr::Member: {
            const Value o = eval(*e.left);
            // A member needs an object that is not Nothing (424). Its arguments are evaluated
            // before dispatch, even for a property read.
            if (!o.isObject() || !o.obj())
                raise(424);
            Args args = evalArgs(e);
            return member(*o.obj(), e, args);
        }
        }
        raise(5);
    }

    // Arguments are evaluated left to right; each one can throw, which leaves the rest
    // unevaluated.
    Args evalArgs(const Expr &e)
    {
        Args args;
        args.reserve(e.args.size());
        for (const auto &a : e.args)
            args.push_back(eval(*a));
        return args;
    }

    // The lookup order is: a variable (an element for an array, or the default member for an
    // object, when called with arguments), then a procedure, then Err, then constants and
    // built-ins. An unknown name with arguments raises 35; without them it raises 500 under Option
    // Explicit and is Empty otherwise.
    Value name(const Expr &e)
    {
        tick();
        if (std::shared_ptr<Value> *slot = find(e.name)) {
            const Value &v = **slot;
            // Inside a function its own name is its result, unless called with arguments.
            const bool ownResult = frame().procedure && frame().procedure->name == e.name;
            // A function's own name with arguments skips its result variable and reaches the
            // procedure lookup below, which makes a recursive call.
            if (!(ownResult && e.hasArgs)) {
                if (!e.hasArgs)
                    return v;
                // The element is copied out of the array.
                if (v.isArray())
                    return *element(*v.arr(), evalArgs(e));
                if (v.isObject() && v.obj())
                    return defaultMember(*v.obj(), evalArgs(e));
                // Arguments on a variable that is neither an array nor an object raise 13.
                raise(13, e.display);
            }
        }
        if (auto it = d.procedures.find(e.name); it != d.procedures.end())
            return call(*it.value(), e);
        if (e.name == u"err") {
            if (e.hasArgs)
                raise(450, e.display);
            return Value::object(d.err);
        }
        // Arguments are evaluated before the built-ins are searched, so an unknown function's
        // arguments still run, and their errors come before error 35.
        Args args = evalArgs(e);
        bool known = true;
        Value v = builtin(e, args, known);
        if (known)
            return v;
        if (e.hasArgs)
            raise(35, e.display);
        if (d.optionExplicit)
            raise(500, e.display);
        return Value();
    }

    // Arrays are stored row-major with lower bound 0: in Dim a(2, 3), a(1, 2) is at offset 1 * 4 +
    // 2 = 6. The index count must equal the dimension count, and an array with no dimensions, as
    // after Dim a() or Erase, has no elements at all.
    Value *element(Array &a, const Args &index)
    {
        if (index.size() != a.upper.size() || a.upper.empty())
            raise(9);
        size_t offset = 0;
        for (size_t i = 0; i < index.size(); ++i) {
            const qint64 k = toLong(index[i]);
            if (k < 0 || k > a.upper[i])
                raise(9);
            offset = offset * size_t(a.upper[i] + 1) + size_t(k);
        }
        return &a.items[offset];
    }

    // The argument count must match the parameter count exactly (450).
    Value call(const Procedure &p, const Expr &e)
    {
        if (e.args.size() != p.params.size())
            raise(450, p.display);
        // At most kMaxDepth calls can be nested, so deep recursion ends with error 28.
        if (d.depth >= Interpreter::kMaxDepth)
            raise(28);
        Interpreter::Frame f;
        f.procedure = &p;
        // Releases the element locks taken below however the call ends, including when a Failure
        // is thrown.
        struct Unlock
        {
            std::vector<std::shared_ptr<Array>> arrays;
            ~Unlock()
            {
                for (const auto &a : arrays)
                    --a->locked;
            }
        } unlock;
        std::vector<std::shared_ptr<Array>> &locked = unlock.arrays;
        for (size_t i = 0; i < p.params.size(); ++i) {
            const Expr &a = *e.args[i];
            std::shared_ptr<Value> slot;
            // ByRef: a variable or an array element is shared with the callee; an argument
            // in parentheses of its own is a value.
            if (!p.params[i].byVal && a.kind == Expr::Name && !a.parenthesized) {
                std::shared_ptr<Value> *s = find(a.name);
                if (s && !a.hasArgs) {
                    slot = *s;
                } else if (s && (*s)->isArray()) {
                    // The array stays locked against ReDim and Erase while the callee runs,
                    // and alive should the callee give the variable another value.
                    const std::shared_ptr<Array> array = (*s)->arr();
                    // An aliasing shared_ptr: it points at the element but shares ownership of the
                    // array, so the element stays valid for as long as the callee holds the slot.
                    slot = std::shared_ptr<Value>(array, element(*array, evalArgs(a)));
                    ++array->locked;
                    locked.push_back(array);
                }
            }
            // Anything else, including ByVal parameters, expressions, literals and parenthesized
            // variables, is evaluated into a new slot, so assigning to the parameter does not
            // change the caller's variable.
            if (!slot)
                slot = std::make_shared<Value>(eval(a));
            f.locals.insert(p.params[i].name, slot);
        }
        // A function's result variable starts Empty and is read back after the body has run.
        if (p.isFunction)
            f.locals.insert(p.name, std::make_shared<Value>());
        ++d.depth;
        d.frames.push_back(&f);
        // A destructor pops the frame and restores the depth, so a Failure thrown from the body
        // leaves the frame stack as it was before the call.
        struct Leave
        {
            Interpreter::Private &d;
            ~Leave()
            {
                d.frames.pop_back();
                --d.depth;
            }
        } leave{d};
        // The Flow the body returns is dropped: Exit Function or Exit Sub simply ends the body
        // here.
        run(p.body);
        if (!p.isFunction)
            return Value();
        return *f.locals.value(p.name);
    }

    // ---- statements ----
    Flow run(const Block &block)
    {
        // A failed statement is placed, then rethrown, or, when Resume Next is on in the current
        // call, recorded in Err and skipped, and execution goes on with the next statement of the
        // same block. A failure in a callee without its own Resume Next leaves the call and is
        // handled at the caller's statement.
        for (const auto &s : block) {
            Flow flow = Flow::Normal;
            try {
                flow = exec(*s);
            } catch (Failure &f) {
                place(f, s->line, s->column);
                if (f.fatal || !frame().resumeNext)
                    throw;
                d.err->number = f.number;
                // Err.Description is set from the standard text for the number.
                d.err->description = errorText(f.number);
                d.err->source = QStringLiteral("VBScript runtime error");
                continue;
            }
            if (flow != Flow::Normal)
                return flow;
        }
        return Flow::Normal;
    }

    Flow exec(const Stmt &s)
    {
        tick();
        switch (s.kind) {
        case Stmt::Dim:
            for (const auto &dcl : s.declared) {
                std::shared_ptr<Value> &slot = declare(dcl.name);
                // Dim a(3) makes a fixed array of 4 Empty elements; Dim a() makes an empty dynamic
                // array that ReDim can size.
                if (dcl.isArray)
                    *slot = makeArray(dcl.bounds, !dcl.bounds.empty());
            }
            return Flow::Normal;
        case Stmt::ReDim:
            for (const auto &dcl : s.declared) {
                std::shared_ptr<Value> *found = find(dcl.name);
                std::shared_ptr<Value> &slot = found ? *found : declare(dcl.name);
                // A fixed array, or one with an element passed ByRef to a running call, cannot be
                // resized (10).
                if (slot->isArray() && (slot->arr()->fixed || slot->arr()->locked > 0))
                    raise(10);
                // ReDim always builds a new dynamic array; with Preserve, the old elements are
                // then copied into it.
                Value fresh = makeArray(dcl.bounds, false);
                if (s.preserve && slot->isArray()) {
                    const Array &old = *slot->arr();
                    Array &now = *fresh.arr();
                    if (old.upper.size() != now.upper.size())
                        raise(9);
                    // With one dimension the common prefix is copied, so shrinking with ReDim
                    // Preserve a(1) keeps only a(0) and a(1).
                    if (now.upper.size() == 1) {
                        for (size_t i = 0; i < std::min(old.items.size(), now.items.size()); ++i)
                            now.items[i] = old.items[i];
                    } else {
                        // Only the last dimension may change with Preserve.
                        for (size_t k = 0; k + 1 < now.upper.size(); ++k)
                            if (old.upper[k] != now.upper[k])
                                raise(9);
                        // With several dimensions, each row is copied up to the shorter last
                        // dimension: going from (1, 2) to (1, 4), the 2 rows copy columns 0 to 2
                        // from r * 3 + c to r * 5 + c.
                        const size_t oldLast = size_t(old.upper.back() + 1);
                        const size_t newLast = size_t(now.upper.back() + 1);
                        const size_t rows = old.items.size() / oldLast;
                        for (size_t r = 0; r < rows; ++r)
                            for (size_t c = 0; c < std::min(oldLast, newLast); ++c)
                                now.items[r * newLast + c] = old.items[r * oldLast + c];
                    }
                }
                *slot = fresh;
            }
            return Flow::Normal;
        // A constant is stored as an ordinary variable, and its name is marked so that assign
        // refuses it with 501.
        case Stmt::Const:
            for (const auto &dcl : s.declared) {
                *declare(dcl.name) = eval(*dcl.value);
                d.constants.insert(dcl.name, true);
            }
            return Flow::Normal;
        case Stmt::Erase: {
            std::shared_ptr<Value> *slot = find(s.declared.front().name);
            if (!slot || !(*slot)->isArray())
                raise(13);
            Array &a = *(*slot)->arr();
            if (a.locked > 0)
                raise(10);
            // A fixed array is emptied in place, keeping its shape; a dynamic one is replaced by
            // an array with no dimensions.
            if (a.fixed) {
                for (Value &v : a.items)
                    v = Value();
            } else {
                // a new array: an element passed ByRef may still point into the old one
                **slot = Value::array(std::make_shared<Array>());
            }
            return Flow::Normal;
        }
        case Stmt::Assign:
        case Stmt::Set: {
            const Value v = eval(*s.value);
            // Set requires an object value (424); plain assignment accepts objects as well.
            if (s.kind == Stmt::Set && !v.isObject())
                raise(424);
            assign(*s.target, v);
            return Flow::Normal;
        }
        case Stmt::Call: {
            const Expr &t = *s.target;
            // A bare procedure name not shadowed by a variable is called directly, so a Sub needs
            // no parentheses and gives no value. Everything else is evaluated like an expression.
            if (t.kind == Expr::Name && !find(t.name)) {
                if (auto it = d.procedures.find(t.name); it != d.procedures.end()) {
                    call(*it.value(), t);
                    return Flow::Normal;
                }
            }
            (void)eval(t); // a value as a statement is computed and dropped
            return Flow::Normal;
        }
        case Stmt::If:
            for (const auto &b : s.branches) {
                // Branches are tried in order and only the first true one runs; a branch without
                // tests is Else. A Null condition counts as false.
                if (b.tests.empty() || isTrue(eval(*b.tests.front())))
                    return run(b.body);
            }
            return Flow::Normal;
        case Stmt::Select: {
            const Value subject = eval(*s.value);
            for (const auto &b : s.branches) {
                bool hit = b.tests.empty();
                for (const auto &t : b.tests) {
                    const Value v = eval(*t);
                    // A case matches when any of its values compares equal to the subject. A Null
                    // subject or value never matches, so only Case Else can catch Null.
                    if (!subject.isNull() && !v.isNull() && compare(subject, v) == 0) {
                        hit = true;
                        break;
                    }
                }
                if (hit)
                    return run(b.body);
            }
            return Flow::Normal;
        }
        case Stmt::For: {
            // Start, end and step are evaluated once, before the loop, and the counter starts with
            // the start value's subtype. An existing variable is reused as the counter, and an
            // unknown one is declared.
            const Value from = numeric(eval(*s.value));
            const double to = num(eval(*s.to));
            const double step = s.step ? num(eval(*s.step)) : 1;
            std::shared_ptr<Value> *found = find(s.variable);
            std::shared_ptr<Value> counter = found ? *found : declare(s.variable);
            *counter = from;
            for (;;) {
                tick();
                const double i = num(*counter);
                // A step of 0 or more runs while the counter is at most the end, and a negative
                // step while it is at least the end: For i = 10 To 1 Step -3 runs 10, 7, 4 and 1.
                if (step >= 0 ? i > to : i < to)
                    break;
                const Flow f = run(s.body);
                // Exit For ends this loop only; any other Exit kind passes up to the enclosing
                // construct.
                if (f == Flow::ExitFor)
                    break;
                if (f != Flow::Normal)
                    return f;
                *counter = binary(Op::Add, *counter,
                                  s.step ? Value::number(step) : Value::ofType(Value::Integer, 1));
                // When adding a whole-number step produced a Double although the start was not a
                // Double, the counter is fitted back to Long (or wider past 32 bits), so the
                // counter stays integral.
                if (counter->type() == Value::Double && from.type() != Value::Double &&
                    step == std::trunc(step))
                    *counter = fitted(Value::Long, counter->num());
            }
            return Flow::Normal;
        }
        case Stmt::ForEach: {
            const Value c = eval(*s.value);
            std::vector<Value> items;
            // The items are copied before the loop, so changing the array in the body does not
            // change the iteration. Only arrays and Matches collections can be walked, and
            // anything else raises 13.
            if (c.isArray())
                items = c.arr()->items;
            else if (c.isObject() && c.obj() && dynamic_cast<MatchesObject *>(c.obj().get())) {
                for (const auto &m : static_cast<MatchesObject *>(c.obj().get())->items)
                    items.push_back(Value::object(m));
            } else {
                raise(13);
            }
            std::shared_ptr<Value> *found = find(s.variable);
            std::shared_ptr<Value> var = found ? *found : declare(s.variable);
            for (const Value &v : items) {
                *var = v;
                const Flow f = run(s.body);
                if (f == Flow::ExitFor)
                    break;
                if (f != Flow::Normal)
                    return f;
            }
            return Flow::Normal;
        }
        case Stmt::Do:
        case Stmt::While:
            for (;;) {
                tick();
                // While loops and Do loops with a leading test check before the body, Do loops
                // with a trailing test after it, and a Do with no condition runs until an Exit.
                // The loop ends when the test equals until: While and Do While stop on False, Do
                // Until stops on True.
                if (s.value && (s.kind == Stmt::While || s.testFirst)) {
                    const bool t = isTrue(eval(*s.value));
                    if (t == s.until)
                        break;
                }
                const Flow f = run(s.body);
                // Exit Do ends only a Do loop; inside While...Wend it passes up to an enclosing
                // loop or to the procedure body.
                if (f == Flow::ExitDo && s.kind == Stmt::Do)
                    break;
                if (f != Flow::Normal)
                    return f;
                if (s.value && s.kind == Stmt::Do && !s.testFirst) {
                    const bool t = isTrue(eval(*s.value));
                    if (t == s.until)
                        break;
                }
            }
            return Flow::Normal;
        case Stmt::Exit:
            if (s.exitWhat == u"do")
                return Flow::ExitDo;
            if (s.exitWhat == u"for")
                return Flow::ExitFor;
            return s.exitWhat == u"function" ? Flow::ExitFunction : Flow::ExitSub;
        case Stmt::OnErrorResumeNext:
            frame().resumeNext = true;
            return Flow::Normal;
        case Stmt::OnErrorGoto0:
            frame().resumeNext = false;
            // Turning error handling off also clears Err.
            d.err->clear();
            return Flow::Normal;
        }
        return Flow::Normal;
    }

    // Null is false in a condition, unlike CBool(Null), which raises 94.
    static bool isTrue(const Value &v) { return !v.isNull() && truth(v); }

    // Each bound is an upper index, so a dimension holds bound + 1 elements and a bound of -1
    // holds none. The total is the product of those counts, checked against kMaxString after each
    // factor: Dim a(2, 3) has 3 * 4 = 12 elements.
    Value makeArray(const std::vector<ExprPtr> &bounds, bool fixed)
    {
        auto a = std::make_shared<Array>();
        a->fixed = fixed;
        size_t total = 1;
        for (const auto &b : bounds) {
            const qint64 u = toLong(eval(*b));
            if (u < -1)
                raise(9);
            a->upper.push_back(int(u));
            total *= size_t(u + 1);
            if (total > size_t(Interpreter::kMaxString))
                raise(7);
        }
        // No bounds means no dimensions and no elements, even though the product started at 1.
        if (bounds.empty())
            total = 0;
        a->items.resize(total);
        return Value::array(a);
    }

    void assign(const Expr &t, const Value &v)
    {
        if (t.kind == Expr::Name) {
            // A name marked constant raises 501 unless the current call has a local of that name.
            if (d.constants.contains(t.name) &&
                !(frame().procedure && frame().locals.contains(t.name)))
                raise(501);
            std::shared_ptr<Value> *slot = find(t.name);
            if (!t.hasArgs) {
                if (!slot) {
                    // An undeclared name is created on its first assignment, unless Option
                    // Explicit is on (500) or the name is a procedure (501).
                    if (d.procedures.contains(t.name) || d.optionExplicit)
                        raise(d.optionExplicit ? 500 : 501, t.display);
                    slot = &declare(t.name);
                }
                // A fixed array cannot be overwritten as a whole (501); a dynamic one can.
                if ((*slot)->isArray() && (*slot)->arr()->fixed)
                    raise(501);
                **slot = v;
                return;
            }
            if (!slot || !(*slot)->isArray())
                raise(13, t.display);
            *element(*(*slot)->arr(), evalArgs(t)) = v;
            return;
        }
        if (t.kind == Expr::Member) {
            const Value o = eval(*t.left);
            if (!o.isObject() || !o.obj())
                raise(424);
            setMember(*o.obj(), t.name, v);
            return;
        }
        raise(501);
    }

    // ---- objects ----
    Value defaultMember(Object &o, const Args &args)
    {
        // Only a Matches collection has a default member: m(0) is its first match, indexes run
        // from 0 to Count - 1, and any other index raises 5.
        if (auto *m = dynamic_cast<MatchesObject *>(&o)) {
            if (args.size() != 1)
                raise(450);
            const qint64 i = toLong(args[0]);
            if (i < 0 || i >= qint64(m->items.size()))
                raise(5);
            return Value::object(m->items[size_t(i)]);
        }
        raise(438);
    }

    // Dispatches on the object's concrete type; a member name the type does not know falls through
    // to error 438 at the end.
    Value member(Object &o, const Expr &e, const Args &args)
    {
        const QString &n = e.name;
        // Checks the argument count, raising 450 with the member's display text.
        auto want = [&](size_t lo, size_t hi) {
            if (args.size() < lo || args.size() > hi)
                raise(450, e.display);
        };
        if (auto *err = dynamic_cast<ErrObject *>(&o)) {
            if (n == u"number")
                return Value::integer(err->number);
            if (n == u"description")
                return Value::string(err->description);
            if (n == u"source")
                return Value::string(err->source);
            if (n == u"clear") {
                err->clear();
                return Value();
            }
            // Reads the number and, when there are three or more arguments, the third argument as
            // the text; the Failure is not fatal, so On Error Resume Next can record it.
            if (n == u"raise") {
                want(1, 5);
                Failure f;
                f.number = toInt(args[0]);
                f.text = args.size() > 2 ? str(args[2]) : errorText(f.number);
                throw f;
            }
        } else if (auto *re = dynamic_cast<RegExpObject *>(&o)) {
            if (n == u"pattern")
                return Value::string(re->pattern);
            if (n == u"ignorecase")
                return Value::boolean(re->ignoreCase);
            if (n == u"global")
                return Value::boolean(re->global);
            if (n == u"multiline")
                return Value::boolean(re->multiLine);
            if (n == u"test") {
                want(1, 1);
                return Value::boolean(re->compiled().match(str(args[0])).hasMatch());
            }
            if (n == u"replace") {
                want(2, 2);
                const QString subject = str(args[0]);
                const QString with = str(args[1]);
                const QRegularExpression rx = re->compiled();
                QString out;
                qsizetype last = 0;
                // Walks every match but stops after the first unless Global is set; the text
                // between matches is copied as it is. With pattern "a" and Global, replacing in
                // "banana" with "o" gives "bonono".
                auto it = rx.globalMatch(subject);
                while (it.hasNext()) {
                    tick();
                    const QRegularExpressionMatch m = it.next();
                    out += subject.mid(last, m.capturedStart() - last);
                    out += expandReplacement(with, m);
                    last = m.capturedEnd();
                    if (out.size() > Interpreter::kMaxString)
                        raise(7);
                    if (!re->global)
                        break;
                }
                out += subject.mid(last);
                return checked(out);
            }
            if (n == u"execute") {
                want(1, 1);
                const QString subject = str(args[0]);
                auto matches = std::make_shared<MatchesObject>();
                auto it = re->compiled().globalMatch(subject);
                while (it.hasNext()) {
                    tick();
                    const QRegularExpressionMatch m = it.next();
                    auto mo = std::make_shared<MatchObject>();
                    // FirstIndex is a 0-based UTF-16 offset. A group that did not take part in the
                    // match adds an empty text.
                    mo->value = m.captured();
                    mo->firstIndex = int(m.capturedStart());
                    for (int i = 1; i <= m.lastCapturedIndex(); ++i)
                        mo->subMatches.append(m.captured(i));
                    matches->items.push_back(mo);
                    if (!re->global)
                        break;
                }
                return Value::object(matches);
            }
        } else if (auto *c = dynamic_cast<ClassObject *>(&o)) {
            return callClass(*c, e, args);
        } else if (auto *ms = dynamic_cast<MatchesObject *>(&o)) {
            if (n == u"count")
                return Value::integer(qint64(ms->items.size()));
            if (n == u"item")
                return defaultMember(o, args);
        } else if (auto *m = dynamic_cast<MatchObject *>(&o)) {
            if (n == u"value")
                return Value::string(m->value);
            if (n == u"firstindex")
                return Value::integer(m->firstIndex);
            if (n == u"length")
                return Value::integer(m->value.size());
            if (n == u"submatches") {
                // SubMatches(i) reads one group, counting from 0. Without an index it returns all
                // groups as a one-dimensional array, which has upper bound -1 and no elements when
                // the pattern has no groups.
                if (args.size() == 1) {
                    const qint64 i = toLong(args[0]);
                    if (i < 0 || i >= m->subMatches.size())
                        raise(5);
                    return Value::string(m->subMatches[i]);
                }
                auto a = std::make_shared<Array>();
                a->upper.push_back(int(m->subMatches.size()) - 1);
                for (const QString &s : std::as_const(m->subMatches))
                    a->items.push_back(Value::string(s));
                return Value::array(a);
            }
        }
        raise(438, e.display);
    }

    /// Arguments as the library takes them; texts and arrays live in the keeper.
    struct Marshal
    {
        // Deques keep pushed elements at fixed addresses, so the text and item pointers handed out
        // stay valid while later arguments are added; a Marshal must outlive the library call that
        // reads them.
        std::deque<QString> texts;
        std::deque<std::vector<LexalValue>> arrays;

        LexalValue of(const Value &v)
        {
            LexalValue x{};
            // The kind is the Value type number, except for arrays, which use LEXAL_ARRAY.
            x.kind = v.isArray() ? LEXAL_ARRAY : int32_t(v.type());
            switch (v.type()) {
            case Value::Integer:
            case Value::Long:
            case Value::Byte:
                x.integer = qint64(v.num());
                break;
            case Value::Boolean:
                // Booleans go as -1 or 0 in the integer field.
                x.integer = v.num() != 0 ? -1 : 0;
                break;
            case Value::String:
                texts.push_back(v.str());
                x.text = reinterpret_cast<const uint16_t *>(texts.back().utf16());
                x.count = int32_t(texts.back().size());
                break;
            case Value::Array: {
                std::vector<LexalValue> items;
                // Elements are converted recursively in storage order; only their total count is
                // passed, not the bounds.
                for (const Value &item : v.arr()->items)
                    items.push_back(of(item));
                arrays.push_back(std::move(items));
                x.items = arrays.back().data();
                x.count = int32_t(arrays.back().size());
                break;
            }
            default:
                x.real = v.num();
                break;
            }
            return x;
        }
    };

    Value callClass(ClassObject &c, const Expr &e, const Args &args)
    {
        const QString name = e.display.isEmpty() ? e.name : e.display;
        int32_t isProperty = 0;
        // The library resolves the member name to an id; a negative id means the class has no such
        // member (438).
        const int32_t id =
            c.dispatch->getIdOfName(reinterpret_cast<const uint16_t *>(e.name.utf16()),
                                    int32_t(e.name.size()), &isProperty);
        if (id < 0)
            raise(438, name);
        Marshal m;
        std::vector<LexalValue> values;
        for (size_t i = 0; i < args.size(); ++i) {
            Value a = args[i];
            // the Date argument of the date and time pictures is read as CDate reads it
            if (i == 2 && a.isString() &&
                (e.name == u"getdateformat" || e.name == u"gettimeformat"))
                a = Value::date(toDateSerial(a));
            // The converted values point into m, which lives until after the call.
            values.push_back(m.of(a));
        }
        LexalResult result{};
        const int32_t error =
            c.dispatch->invoke(id, values.data(), int32_t(values.size()), &result);
        // The text, kind and integer are copied out before clear gives the result back to the
        // library.
        const QString text =
            result.text
                ? QString::fromUtf16(reinterpret_cast<const char16_t *>(result.text), result.length)
                : QString();
        const int32_t kind = result.kind;
        const qint64 integer = result.integer;
        c.dispatch->clear(&result);
        // A nonzero return is thrown as that error number, with the library's text when it gave
        // one and the standard text otherwise.
        if (error != 0) {
            Failure f;
            f.number = error;
            f.text = text.isEmpty() ? errorText(error) : text;
            throw f;
        }
        // Any result that is not a string is taken as a Long from the integer field.
        if (kind == LEXAL_STRING)
            return checked(text);
        return Value::ofType(Value::Long, double(integer));
    }

    // $$ gives a dollar sign, $& the whole match and $1 to $99 a group. Two digits are used only
    // when that group exists: with 3 groups, "$12" is group 1 followed by "2". "$0", a missing
    // group and a trailing "$" are copied literally.
    static QString expandReplacement(const QString &with, const QRegularExpressionMatch &m)
    {
        QString out;
        for (qsizetype i = 0; i < with.size(); ++i) {
            if (with[i] == u'$' && i + 1 < with.size()) {
                const QChar c = with[i + 1];
                if (c == u'$') {
                    out += u'$';
                    ++i;
                    continue;
                }
                if (c == u'&') {
                    out += m.captured();
                    ++i;
                    continue;
                }
                if (c.isDigit() && c != u'0') {
                    int k = c.digitValue();
                    if (i + 2 < with.size() && with[i + 2].isDigit() &&
                        k * 10 + with[i + 2].digitValue() <= m.lastCapturedIndex()) {
                        k = k * 10 + with[i + 2].digitValue();
                        ++i;
                    }
                    if (k <= m.lastCapturedIndex()) {
                        out += m.captured(k);
                        ++i;
                        continue;
                    }
                }
            }
            out += with[i];
        }
        return out;
    }

    // Only RegExp's Pattern and flags and Err's Number, Description and Source can be set;
    // anything else raises 438 with the member name.
    void setMember(Object &o, const QString &n, const Value &v)
    {
        if (auto *re = dynamic_cast<RegExpObject *>(&o)) {
            if (n == u"pattern") {
                re->pattern = str(v);
                return;
            }
            if (n == u"ignorecase") {
                re->ignoreCase = truth(v);
                return;
            }
            if (n == u"global") {
                re->global = truth(v);
                return;
            }
            if (n == u"multiline") {
                re->multiLine = truth(v);
                return;
            }
        }
        if (auto *err = dynamic_cast<ErrObject *>(&o)) {
            if (n == u"number") {
                err->number = toInt(v);
                return;
            }
            if (n == u"description") {
                err->description = str(v);
                return;
            }
            if (n == u"source") {
                err->source = str(v);
                return;
            }
        }
        raise(438, n);
    }

    // ---- built-in functions ----
    Value builtin(const Expr &e, Args &a, bool &known);
};

namespace {

// The compare argument at index: missing or Empty gives 0, anything else is rounded. Callers treat
// exactly 1 as case-insensitive.
int compareMode(const Runner::Args &a, size_t index)
{
    return a.size() > index && !a[index].isEmpty() ? int(Runner::toLong(a[index])) : 0;
}

// Arrays are "Variant()", and objects report their own typeName, or "Nothing" when the pointer is
// null.
QString typeName(const Value &v)
{
    switch (v.type()) {
    case Value::Empty:
        return QStringLiteral("Empty");
    case Value::Null:
        return QStringLiteral("Null");
    case Value::Integer:
        return QStringLiteral("Integer");
    case Value::Long:
        return QStringLiteral("Long");
    case Value::Single:
        return QStringLiteral("Single");
    case Value::Double:
        return QStringLiteral("Double");
    case Value::Date:
        return QStringLiteral("Date");
    case Value::String:
        return QStringLiteral("String");
    case Value::Boolean:
        return QStringLiteral("Boolean");
    case Value::Byte:
        return QStringLiteral("Byte");
    case Value::Array:
        return QStringLiteral("Variant()");
    case Value::Object:
        return v.obj() ? v.obj()->typeName() : QStringLiteral("Nothing");
    }
    return QStringLiteral("Unknown");
}

// A digits value of -1 means 2. leading and group mean no when 0 and yes otherwise, and parens of
// -1 puts negatives in brackets. 1234.5 with the defaults gives "1,234.50"; -0.5 with leading 0
// and parens -1 gives "(.50)".
QString formatNumber(double v, int digits, int leading, int parens, int group, bool percent)
{
    if (digits < -1 || digits > 255)
        raise(5);
    if (digits == -1)
        digits = 2;
    if (percent)
        v *= 100;
    const bool negative = v < 0;
    // Half away from zero, as the formatter rounds.
    const double scale = std::pow(10.0, digits);
    double r = std::fabs(v);
    // Adding 0.5 before floor rounds halves away from zero on the absolute value: 0.125 with 2
    // digits gives 0.13. Above 15 digits there is no rounding step.
    if (digits <= 15)
        r = std::floor(r * scale + 0.5) / scale;
    QString s = QString::number(r, 'f', digits);
    QString whole = s.section(u'.', 0, 0), frac = digits > 0 ? s.section(u'.', 1) : QString();
    if (whole == u"0" && leading == 0 && digits > 0)
        whole.clear();
    if (group != 0) {
        for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
            whole.insert(i, u',');
    }
    QString out = whole + (digits > 0 ? u'.' + frac : QString());
    if (percent)
        out += u'%';
    // A value that rounds to zero loses its sign: -0.001 with 2 digits gives "0.00".
    const bool zero = r == 0;
    if (negative && !zero)
        out = parens == -1 ? u'(' + out + u')' : u'-' + out;
    return out;
}

// Seconds since local midnight, with milliseconds as the fraction.
double timerNow()
{
    const QTime t = QTime::currentTime();
    return t.msecsSinceStartOfDay() / 1000.0;
}

} // namespace

// Sets known to false and returns Empty only when the name matches nothing below. Branches check
// their argument counts with want, raising 450.
Value Runner::builtin(const Expr &e, Args &a, bool &known)
{
    const QString &n = e.name;
    known = true;
    auto want = [&](size_t lo, size_t hi) {
        if (a.size() < lo || a.size() > hi)
            raise(450, e.display);
    };
    // A length or count: rounded, and raising 5 when negative.
    auto count = [&](size_t i) {
        const qint64 v = toLong(a[i]);
        if (v < 0)
            raise(5);
        return v;
    };
    // A 1-based position: rounded, and raising 5 below 1.
    auto startPos = [&](size_t i) {
        const qint64 v = toLong(a[i]);
        if (v < 1)
            raise(5);
        return v;
    };
    // constants
    static const QHash<QString, Value> constants = [] {
        // Built once on first use and shared by every interpreter; a name called with arguments
        // skips this table.
        QHash<QString, Value> c;
        c.insert(QStringLiteral("vbcrlf"), Value::string(QStringLiteral("\r\n")));
        c.insert(QStringLiteral("vbnewline"), Value::string(QStringLiteral("\r\n")));
        c.insert(QStringLiteral("vbcr"), Value::string(QStringLiteral("\r")));
        c.insert(QStringLiteral("vblf"), Value::string(QStringLiteral("\n")));
        c.insert(QStringLiteral("vbtab"), Value::string(QStringLiteral("\t")));
        c.insert(QStringLiteral("vbnullstring"), Value::string(QString()));
        c.insert(QStringLiteral("vbnullchar"), Value::string(QString(QChar(0))));
        c.insert(QStringLiteral("vbformfeed"), Value::string(QStringLiteral("\f")));
        c.insert(QStringLiteral("vbverticaltab"), Value::string(QStringLiteral("\v")));
        const std::pair<const char *, int> ints[] = {{"vbbinarycompare", 0},
                                                     {"vbtextcompare", 1},
                                                     {"vbtrue", -1},
                                                     {"vbfalse", 0},
                                                     {"vbusedefault", -2},
                                                     {"vbusesystemdayofweek", 0},
                                                     {"vbsunday", 1},
                                                     {"vbmonday", 2},
                                                     {"vbtuesday", 3},
                                                     {"vbwednesday", 4},
                                                     {"vbthursday", 5},
                                                     {"vbfriday", 6},
                                                     {"vbsaturday", 7},
                                                     {"vbusesystem", 0},
                                                     {"vbfirstjan1", 1},
                                                     {"vbfirstfourdays", 2},
                                                     {"vbfirstfullweek", 3},
                                                     {"vbgeneraldate", 0},
                                                     {"vblongdate", 1},
                                                     {"vbshortdate", 2},
                                                     {"vblongtime", 3},
                                                     {"vbshorttime", 4},
                                                     {"vbempty", 0},
                                                     {"vbnull", 1},
                                                     {"vbinteger", 2},
                                                     {"vblong", 3},
                                                     {"vbsingle", 4},
                                                     {"vbdouble", 5},
                                                     {"vbcurrency", 6},
                                                     {"vbdate", 7},
                                                     {"vbstring", 8},
                                                     {"vbobject", 9},
                                                     {"vberror", 10},
                                                     {"vbboolean", 11},
                                                     {"vbvariant", 12},
                                                     {"vbdataobject", 13},
                                                     {"vbdecimal", 14},
                                                     {"vbbyte", 17},
                                                     {"vbarray", 8192},
                                                     {"vbokonly", 0},
                                                     {"vbokcancel", 1},
                                                     {"vbyesno", 4},
                                                     {"vbok", 1},
                                                     {"vbcancel", 2},
                                                     {"vbyes", 6},
                                                     {"vbno", 7}};
        for (const auto &[name, value] : ints)
            c.insert(QString::fromLatin1(name), Value::integer(value));
        // Stored as a Long, since it lies outside the Integer range.
        c.insert(QStringLiteral("vbobjecterror"), Value::ofType(Value::Long, -2147221504.0));
        return c;
    }();
    if (!e.hasArgs) {
        if (auto it = constants.find(n); it != constants.end())
            return it.value();
    }

    // ---- strings ----
    if (n == u"len") {
        want(1, 1);
        if (a[0].isNull())
            return Value::null();
        // Null gives Null, and other values are measured by their text, so Len(123) is 3.
        return Value::integer(str(a[0]).size());
    }
    if (n == u"lcase" || n == u"ucase") {
        want(1, 1);
        if (a[0].isNull())
            return Value::null();
        return Value::string(n == u"lcase" ? str(a[0]).toLower() : str(a[0]).toUpper());
    }
    // Only spaces are removed, not tabs or line breaks.
    if (n == u"trim" || n == u"ltrim" || n == u"rtrim") {
        want(1, 1);
        if (a[0].isNull())
            return Value::null();
        QString s = str(a[0]);
        qsizetype b = 0, end = s.size();
        if (n != u"rtrim")
            while (b < end && s[b] == u' ')
                ++b;
        if (n != u"ltrim")
            while (end > b && s[end - 1] == u' ')
                --end;
        return Value::string(s.mid(b, end - b));
    }
    // A count beyond the length gives the whole string: Left("abc", 5) is "abc".
    if (n == u"left" || n == u"right") {
        want(2, 2);
        if (a[0].isNull())
            return Value::null();
        const QString s = str(a[0]);
        const qint64 k = count(1);
        return Value::string(n == u"left" ? s.left(k) : s.right(k));
    }
    // Mid("hello", 2, 3) is "ell": the 1-based start becomes index 1. A start past the end gives
    // "", and an Empty length takes the rest.
    if (n == u"mid") {
        want(2, 3);
        if (a[0].isNull())
            return Value::null();
        const QString s = str(a[0]);
        const qint64 start = startPos(1);
        if (a.size() == 3 && !a[2].isEmpty())
            return Value::string(s.mid(start - 1, count(2)));
        return Value::string(s.mid(start - 1));
    }
    // With three or more arguments the first is the start position; with two, the search starts at
    // 1. InStr(1, "abcabc", "c") is 3 and InStr(4, "abcabc", "c") is 6, while an empty search text
    // returns the start.
    if (n == u"instr") {
        want(2, 4);
        size_t i = 0;
        qint64 start = 1;
        if (a.size() >= 3) {
            if (a[0].isNull())
                raise(94);
            start = startPos(0);
            i = 1;
        }
        if (a[i].isNull() || a[i + 1].isNull())
            return Value::null();
        const QString s = str(a[i]), f = str(a[i + 1]);
        const auto cs = compareMode(a, i + 2) == 1 ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (start > s.size())
            return Value::integer(f.isEmpty() && start == s.size() + 1 ? 0 : 0);
        if (f.isEmpty())
            return Value::integer(start);
        return Value::integer(s.indexOf(f, start - 1, cs) + 1);
    }
    // A missing start or -1 means the end, and a match must end at or before start:
    // InStrRev("abcabc", "c", 5) searches back from index 5 - 1 = 4 and returns 3.
    if (n == u"instrrev") {
        want(2, 4);
        if (a[0].isNull() || a[1].isNull())
            return Value::null();
        const QString s = str(a[0]), f = str(a[1]);
        qint64 start = a.size() >= 3 ? toLong(a[2]) : -1;
        if (start == 0 || start < -1)
            raise(5);
        const auto cs = compareMode(a, 3) == 1 ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (start == -1)
            start = s.size();
        if (f.isEmpty())
            return Value::integer(start);
        if (start > s.size())
            return Value::integer(0);
        const qsizetype from = start - f.size();
        if (from < 0)
            return Value::integer(0);
        return Value::integer(s.lastIndexOf(f, from, cs) + 1);
    }
    // The result starts at the start position, and the part before it is dropped:
    // Replace("abcabc", "b", "x", 3) is "caxc". A count of -1 or a missing count replaces every
    // match, and count 1 replaces only the first.
    if (n == u"replace") {
        want(3, 6);
        if (a[0].isNull() || a[1].isNull() || a[2].isNull())
            raise(94);
        const QString s = str(a[0]), f = str(a[1]), w = str(a[2]);
        const qint64 start = a.size() > 3 && !a[3].isEmpty() ? startPos(3) : 1;
        const qint64 limit = a.size() > 4 && !a[4].isEmpty() ? toLong(a[4]) : -1;
        if (limit < -1)
            raise(5);
        const auto cs = compareMode(a, 5) == 1 ? Qt::CaseInsensitive : Qt::CaseSensitive;
        QString rest = s.mid(start - 1);
        if (f.isEmpty() || limit == 0)
            return Value::string(rest);
        QString out;
        qsizetype pos = 0;
        qint64 done = 0;
        for (;;) {
            tick();
            const qsizetype hit = rest.indexOf(f, pos, cs);
            if (hit < 0 || (limit >= 0 && done >= limit))
                break;
            out += rest.mid(pos, hit - pos);
            out += w;
            if (out.size() > Interpreter::kMaxString)
                raise(7);
            pos = hit + f.size();
            ++done;
        }
        out += rest.mid(pos);
        return checked(out);
    }
    if (n == u"space") {
        want(1, 1);
        const qint64 k = count(0);
        if (k > Interpreter::kMaxString)
            raise(7);
        return Value::string(QString(k, u' '));
    }
    // A text character argument uses its first character; a number keeps its low 8 bits, so
    // String(3, 65) and String(3, 321) both give "AAA".
    if (n == u"string") {
        want(2, 2);
        if (a[1].isNull())
            return Value::null();
        const qint64 k = count(0);
        if (k > Interpreter::kMaxString)
            raise(7);
        QChar c;
        if (a[1].isString()) {
            if (a[1].str().isEmpty())
                raise(5);
            c = a[1].str()[0];
        } else {
            c = QChar(char16_t(toLong(a[1]) & 0xff));
        }
        return Value::string(QString(k, c));
    }
    if (n == u"strreverse") {
        want(1, 1);
        QString s = str(a[0]);
        std::reverse(s.begin(), s.end());
        return Value::string(s);
    }
    if (n == u"strcomp") {
        want(2, 3);
        if (a[0].isNull() || a[1].isNull())
            return Value::null();
        const auto cs = compareMode(a, 2) == 1 ? Qt::CaseInsensitive : Qt::CaseSensitive;
        return Value::integer(sign(QString::compare(str(a[0]), str(a[1]), cs)));
    }
    // AscW gives the code unit as a signed 16-bit number, so U+FFFF is -1; Asc gives codes above
    // 255 as 63.
    if (n == u"asc" || n == u"ascw") {
        want(1, 1);
        const QString s = str(a[0]);
        if (s.isEmpty())
            raise(5);
        const int c = s[0].unicode();
        return Value::integer(n == u"ascw" ? qint16(c) : (c < 256 ? c : 63));
    }
    // ChrW accepts -32768 to 65535, and a negative value maps to the same 16-bit unit, so ChrW(-1)
    // is U+FFFF.
    if (n == u"chr" || n == u"chrw") {
        want(1, 1);
        const qint64 c = toLong(a[0]);
        if (n == u"chr" ? (c < 0 || c > 255) : (c < -32768 || c > 65535))
            raise(5);
        return Value::string(QString(QChar(char16_t(quint16(c)))));
    }
    // The default separator is a space, and a count limits the pieces, the last holding the rest:
    // Split("a,b,c", ",", 2) gives "a" and "b,c". An empty string gives an array with no elements
    // (upper bound -1), and an empty separator returns the whole string as one element.
    if (n == u"split") {
        want(1, 4);
        const QString s = str(a[0]);
        const QString sep = a.size() > 1 && !a[1].isEmpty() ? str(a[1]) : QStringLiteral(" ");
        const qint64 limit = a.size() > 2 && !a[2].isEmpty() ? toLong(a[2]) : -1;
        const auto cs = compareMode(a, 3) == 1 ? Qt::CaseInsensitive : Qt::CaseSensitive;
        auto arr = std::make_shared<Array>();
        if (!s.isEmpty()) {
            if (sep.isEmpty()) {
                arr->items.push_back(Value::string(s));
            } else {
                qsizetype pos = 0;
                for (;;) {
                    tick();
                    if (limit >= 0 && qint64(arr->items.size()) == limit - 1)
                        break;
                    const qsizetype hit = s.indexOf(sep, pos, cs);
                    if (hit < 0)
                        break;
                    arr->items.push_back(Value::string(s.mid(pos, hit - pos)));
                    pos = hit + sep.size();
                }
                arr->items.push_back(Value::string(s.mid(pos)));
            }
        }
        arr->upper.push_back(int(arr->items.size()) - 1);
        return Value::array(arr);
    }
    // Only arrays with at most one dimension are joined; the default separator is a space.
    if (n == u"join") {
        want(1, 2);
        if (!a[0].isArray() || a[0].arr()->upper.size() > 1)
            raise(13);
        const QString sep = a.size() > 1 ? str(a[1]) : QStringLiteral(" ");
        QString out;
        bool first = true;
        for (const Value &v : a[0].arr()->items) {
            if (!first)
                out += sep;
            first = false;
            out += str(v);
            if (out.size() > Interpreter::kMaxString)
                raise(7);
        }
        return Value::string(out);
    }
    // Include defaults to true, and Filter(a, "x", False) keeps the elements that do not contain
    // "x". Elements are converted to text.
    if (n == u"filter") {
        want(2, 4);
        if (!a[0].isArray())
            raise(13);
        const QString f = str(a[1]);
        const bool include = a.size() < 3 || truth(a[2]);
        const auto cs = compareMode(a, 3) == 1 ? Qt::CaseInsensitive : Qt::CaseSensitive;
        auto arr = std::make_shared<Array>();
        for (const Value &v : a[0].arr()->items) {
            const QString s = str(v);
            if (s.contains(f, cs) == include)
                arr->items.push_back(Value::string(s));
        }
        arr->upper.push_back(int(arr->items.size()) - 1);
        return Value::array(arr);
    }

    // ---- conversions ----
    if (n == u"cstr") {
        want(1, 1);
        return Value::string(str(a[0]));
    }
    if (n == u"cbool") {
        want(1, 1);
        if (a[0].isNull())
            raise(94);
        return Value::boolean(truth(a[0]));
    }
    // Rounded half to even before the range check: CInt(2.5) is 2, and CInt(32767.5) rounds to
    // 32768 and raises 6.
    if (n == u"cint" || n == u"clng" || n == u"cbyte") {
        want(1, 1);
        const double r = roundHalfEven(num(a[0]));
        if (n == u"cint" && (r < -32768 || r > 32767))
            raise(6);
        if (n == u"cbyte" && (r < 0 || r > 255))
            raise(6);
        if (n == u"clng" && (r < double(INT32_MIN) || r > double(INT32_MAX)))
            raise(6);
        return Value::ofType(n == u"cint"   ? Value::Integer
                             : n == u"clng" ? Value::Long
                                            : Value::Byte,
                             r);
    }
    // CSng rounds through float and raises 6 for magnitudes beyond the bound.
    if (n == u"cdbl" || n == u"csng") {
        want(1, 1);
        const double v = num(a[0]);
        if (n == u"csng") {
            if (std::fabs(v) > 3.402823466e38)
                raise(6);
            return Value::ofType(Value::Single, double(float(v)));
        }
        return Value::number(v);
    }
    // DateValue keeps the whole days and TimeValue the unsigned fraction: for 45356.75 they give
    // 45356 and 0.75.
    if (n == u"cdate" || n == u"datevalue" || n == u"timevalue") {
        want(1, 1);
        const double serial = toDateSerial(a[0]);
        if (n == u"datevalue")
            return Value::date(std::trunc(serial));
        if (n == u"timevalue")
            return Value::date(std::fabs(serial - std::trunc(serial)));
        return Value::date(serial);
    }
    // Fix truncates toward zero and Int rounds down: Fix(-2.5) is -2 and Int(-2.5) is -3. The
    // subtype is kept.
    if (n == u"fix" || n == u"int") {
        want(1, 1);
        if (a[0].isNull())
            return Value::null();
        const Value v = numeric(a[0]);
        const double r = n == u"fix" ? std::trunc(v.num()) : std::floor(v.num());
        return Value::ofType(v.type() == Value::Date     ? Value::Date
                             : v.type() == Value::Single ? Value::Single
                             : v.type() == Value::Double ? Value::Double
                                                         : v.type(),
                             r);
    }
    // Half to even at the requested digit: Round(2.5) is 2 and Round(0.125, 2) is 0.12. Integer
    // subtypes come back unchanged.
    if (n == u"round") {
        want(1, 2);
        if (a[0].isNull())
            return Value::null();
        const Value v = numeric(a[0]);
        const qint64 digits = a.size() > 1 ? toLong(a[1]) : 0;
        if (digits < 0 || digits > 22)
            raise(5);
        const double scale = std::pow(10.0, double(digits));
        const double r = roundHalfEven(v.num() * scale) / scale;
        if (v.type() == Value::Integer || v.type() == Value::Long || v.type() == Value::Byte)
            return v;
        return Value::ofType(v.type() == Value::Single ? Value::Single : Value::Double, r);
    }
    // An Integer in the 16-bit range prints as 16-bit two's complement and any other value as
    // 32-bit: an Integer -1 gives "FFFF", a Long -1 gives "FFFFFFFF", and 255 gives "FF".
    if (n == u"hex" || n == u"oct") {
        want(1, 1);
        if (a[0].isNull())
            return Value::null();
        const Value v = numeric(a[0]);
        const qint64 l = toLong(v);
        const quint32 bits = v.type() == Value::Integer && l >= -32768 && l <= 32767
                                 ? quint32(quint16(qint16(l)))
                                 : quint32(qint32(l));
        return Value::string(QString::number(bits, n == u"hex" ? 16 : 8).toUpper());
    }
    // A missing tristate or one of -2 becomes -1, meaning yes; a missing parens argument stays 0.
    if (n == u"formatnumber" || n == u"formatpercent") {
        want(1, 5);
        auto opt = [&](size_t i, int def) {
            return a.size() > i && !a[i].isEmpty() ? int(toLong(a[i])) : def;
        };
        const int digits = opt(1, -1);
        const int leading = opt(2, -2) == -2 ? -1 : opt(2, -1);
        const int parens = opt(3, 0);
        const int group = opt(4, -2) == -2 ? -1 : opt(4, -1);
        return Value::string(
            formatNumber(num(a[0]), digits, leading, parens, group, n == u"formatpercent"));
    }
    // 0 is the general form of dateText, 1 the long date, 2 the short date, 3 the long time and 4
    // the 24-hour hh:mm; other kinds raise 5.
    if (n == u"formatdatetime") {
        want(1, 2);
        const double serial = toDateSerial(a[0]);
        const qint64 kind = a.size() > 1 ? toLong(a[1]) : 0;
        QDate d;
        QTime t;
        splitSerial(serial, d, t);
        switch (kind) {
        case 0:
            return Value::string(dateText(serial));
        case 1:
            return Value::string(longDate(d));
        case 2:
            return Value::string(shortDate(d));
        case 3:
            return Value::string(longTime(t));
        case 4:
            return Value::string(shortTime(t));
        default:
            raise(5);
        }
    }

    // ---- dates ----
    if (n == u"now" || n == u"date" || n == u"time") {
        // Milliseconds are dropped, so Now, Date and Time hold whole seconds.
        want(0, 0);
        const QDateTime now = QDateTime::currentDateTime();
        const double serial = serialOf(
            now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
        if (n == u"date")
            return Value::date(std::trunc(serial));
        if (n == u"time")
            return Value::date(serial - std::trunc(serial));
        return Value::date(serial);
    }
    // Returned as a Single, so it carries only about seven significant digits.
    if (n == u"timer") {
        want(0, 0);
        return Value::ofType(Value::Single, timerNow());
    }
    // Weekday counts from the firstdayofweek argument, Sunday = 1 when it is missing or not
    // positive: with Monday (2) first, a Wednesday gives (4 - 2 + 7) % 7 + 1 = 3.
    if (n == u"year" || n == u"month" || n == u"day" || n == u"hour" || n == u"minute" ||
        n == u"second" || n == u"weekday") {
        want(1, n == u"weekday" ? 2 : 1);
        if (a[0].isNull())
            return Value::null();
        QDate d;
        QTime t;
        splitSerial(toDateSerial(a[0]), d, t);
        if (n == u"year")
            return Value::integer(d.year());
        if (n == u"month")
            return Value::integer(d.month());
        if (n == u"day")
            return Value::integer(d.day());
        if (n == u"hour")
            return Value::integer(t.hour());
        if (n == u"minute")
            return Value::integer(t.minute());
        if (n == u"second")
            return Value::integer(t.second());
        const int first = a.size() > 1 && toLong(a[1]) > 0 ? int(toLong(a[1])) : 1;
        const int sunday1 = d.dayOfWeek() % 7 + 1; // Sunday = 1
        return Value::integer((sunday1 - first + 7) % 7 + 1);
    }
    // A true abbreviate argument keeps the first three letters.
    if (n == u"monthname") {
        want(1, 2);
        const qint64 m = toLong(a[0]);
        if (m < 1 || m > 12)
            raise(5);
        const QString name = QString::fromLatin1(kMonths[m - 1]);
        return Value::string(a.size() > 1 && truth(a[1]) ? name.left(3) : name);
    }
    // The weekday number is counted from the first day: WeekdayName(1, False, 2) is "Monday".
    if (n == u"weekdayname") {
        want(1, 3);
        const qint64 w = toLong(a[0]);
        if (w < 1 || w > 7)
            raise(5);
        const int first = a.size() > 2 && toLong(a[2]) > 0 ? int(toLong(a[2])) : 1;
        const QString name = QString::fromLatin1(kDays[(w - 1 + first - 1) % 7]);
        return Value::string(a.size() > 1 && truth(a[1]) ? name.left(3) : name);
    }
    // TimeSerial adds hours, minutes and seconds into one day fraction, so out-of-range parts
    // carry: TimeSerial(0, 90, 0) is 5400 / 86400 = 0.0625.
    if (n == u"dateserial" || n == u"timeserial") {
        want(3, 3);
        const qint64 x = toLong(a[0]), y = toLong(a[1]), z = toLong(a[2]);
        if (n == u"timeserial") {
            const double secs = double(x) * 3600 + double(y) * 60 + double(z);
            return Value::date(secs / 86400.0);
        }
        qint64 year = x < 100 && x >= 0 ? (x < 30 ? 2000 + x : 1900 + x) : x;
        const qint64 months = year * 12 + (y - 1);
        const QDate first(int(months / 12), int(months % 12) + 1, 1);
        if (!first.isValid() || first.year() < 100 || first.year() > 9999)
            raise(5);
        const QDate date = first.addDays(z - 1);
        return Value::date(serialOf(date, QTime(0, 0)));
    }
    // Years of 0 to 99 are placed by 30 as in parseDate. Months are counted from year 0, so months
    // outside 1 to 12 roll the year: DateSerial(2024, 14, 1) is 1 February 2025. The day is an
    // offset from the 1st, so DateSerial(2024, 3, 0) is 29 February 2024.
    if (n == u"dateadd" || n == u"datediff" || n == u"datepart") {
        const bool add = n == u"dateadd", diff = n == u"datediff";
        want(add ? 3 : 2, add ? 3 : diff ? 5 : 4);
        const QString iv = str(a[0]).toLower();
        if (add) {
            const double k = num(a[1]);
            const double serial = toDateSerial(a[2]);
            QDate d;
            QTime t;
            splitSerial(serial, d, t);
            // The number is truncated, so DateAdd("d", 1.9, x) adds one day. Month steps keep the
            // time and clamp the day to the month's end, so adding one month to 31 January 2024
            // gives 29 February 2024. Hour, minute and second steps add a fraction of a day to the
            // serial directly.
            const qint64 whole = qint64(std::trunc(k));
            QDate nd = d;
            if (iv == u"yyyy")
                nd = d.addYears(int(whole));
            else if (iv == u"q")
                nd = d.addMonths(int(whole * 3));
            else if (iv == u"m")
                nd = d.addMonths(int(whole));
            else if (iv == u"y" || iv == u"d" || iv == u"w")
                nd = d.addDays(whole);
            else if (iv == u"ww")
                nd = d.addDays(whole * 7);
            else if (iv == u"h" || iv == u"n" || iv == u"s") {
                const double unit = iv == u"h" ? 1.0 / 24 : iv == u"n" ? 1.0 / 1440 : 1.0 / 86400;
                return Value::date(serial + whole * unit);
            } else
                raise(5);
            if (!nd.isValid() || nd.year() < 100 || nd.year() > 9999)
                raise(5);
            return Value::date(serialOf(nd, t));
        }
        if (diff) {
            QDate d1, d2;
            QTime t1, t2;
            const double s1 = toDateSerial(a[1]), s2 = toDateSerial(a[2]);
            splitSerial(s1, d1, t1);
            splitSerial(s2, d2, t2);
            // Year, quarter and month counts compare calendar fields only, so from 31 December
            // 2023 to 1 January 2024 is one year. "w" counts whole 7-day spans and "ww" the week
            // starts between the dates.
            const double secs = std::round((s2 - s1) * 86400.0);
            if (iv == u"yyyy")
                return Value::integer(d2.year() - d1.year());
            if (iv == u"q")
                return Value::integer((d2.year() * 4 + (d2.month() - 1) / 3) -
                                      (d1.year() * 4 + (d1.month() - 1) / 3));
            if (iv == u"m")
                return Value::integer((d2.year() * 12 + d2.month()) -
                                      (d1.year() * 12 + d1.month()));
            if (iv == u"y" || iv == u"d")
                return Value::integer(d1.daysTo(d2));
            if (iv == u"w")
                return Value::integer(d1.daysTo(d2) / 7);
            if (iv == u"ww") {
                const int first =
                    a.size() > 3 && !a[3].isEmpty() && toLong(a[3]) > 0 ? int(toLong(a[3])) : 1;
                auto weekStart = [&](const QDate &x) {
                    return x.addDays(-((x.dayOfWeek() % 7 + 1 - first + 7) % 7));
                };
                return Value::integer(weekStart(d1).daysTo(weekStart(d2)) / 7);
            }
            // Hours and minutes count boundary crossings from the floor of the scaled serial: from
            // 10:59 to 11:01 is one hour.
            if (iv == u"h")
                return Value::integer(qint64(std::floor(s2 * 24) - std::floor(s1 * 24)));
            if (iv == u"n")
                return Value::integer(qint64(std::floor(s2 * 1440) - std::floor(s1 * 1440)));
            if (iv == u"s")
                return Value::integer(qint64(secs));
            raise(5);
        }
        QDate d;
        QTime t;
        splitSerial(toDateSerial(a[1]), d, t);
        const int first =
            a.size() > 2 && !a[2].isEmpty() && toLong(a[2]) > 0 ? int(toLong(a[2])) : 1;
        if (iv == u"yyyy")
            return Value::integer(d.year());
        if (iv == u"q")
            return Value::integer((d.month() - 1) / 3 + 1);
        if (iv == u"m")
            return Value::integer(d.month());
        if (iv == u"y")
            return Value::integer(d.dayOfYear());
        if (iv == u"d")
            return Value::integer(d.day());
        if (iv == u"w")
            return Value::integer((d.dayOfWeek() % 7 + 1 - first + 7) % 7 + 1);
        if (iv == u"ww") {
            const QDate jan1(d.year(), 1, 1);
            // offset counts the days of the first week that come before 1 January: with Sunday
            // first and 1 January a Wednesday, offset is 3, so 4 January is week 1 and 5 January
            // week 2.
            const int offset = (jan1.dayOfWeek() % 7 + 1 - first + 7) % 7;
            return Value::integer((d.dayOfYear() - 1 + offset) / 7 + 1);
        }
        if (iv == u"h")
            return Value::integer(t.hour());
        if (iv == u"n")
            return Value::integer(t.minute());
        if (iv == u"s")
            return Value::integer(t.second());
        raise(5);
    }

    // ---- math ----
    if (n == u"abs" || n == u"sgn") {
        // Abs keeps the subtype, widening Byte to Integer and turning a Date into a Double; the
        // Abs of Integer -32768 becomes Long 32768.
        want(1, 1);
        if (a[0].isNull())
            return Value::null();
        const Value v = numeric(a[0]);
        if (n == u"sgn")
            return Value::integer(v.num() < 0 ? -1 : v.num() > 0 ? 1 : 0);
        return fitted(v.type() == Value::Date   ? Value::Double
                      : v.type() == Value::Byte ? Value::Integer
                                                : v.type(),
                      std::fabs(v.num()));
    }
    // Exp raises 6 above its bound, Log raises 5 for 0 and below, and Sqr raises 5 for negatives.
    if (n == u"atn" || n == u"cos" || n == u"sin" || n == u"tan" || n == u"exp" || n == u"log" ||
        n == u"sqr") {
        want(1, 1);
        if (a[0].isNull())
            return Value::null();
        const double v = num(a[0]);
        double r = 0;
        if (n == u"atn")
            r = std::atan(v);
        else if (n == u"cos")
            r = std::cos(v);
        else if (n == u"sin")
            r = std::sin(v);
        else if (n == u"tan")
            r = std::tan(v);
        else if (n == u"exp") {
            if (v > 709.782712893384)
                raise(6);
            r = std::exp(v);
        } else if (n == u"log") {
            if (v <= 0)
                raise(5);
            r = std::log(v);
        } else {
            if (v < 0)
                raise(5);
            r = std::sqrt(v);
        }
        return Value::number(r);
    }
    // Without an argument the seed comes from the clock; with one, from the number truncated to 32
    // bits.
    if (n == u"randomize") {
        want(0, 1);
        d.random.seed(a.empty() ? quint32(QDateTime::currentMSecsSinceEpoch())
                                : quint32(qint64(num(a[0]))));
        return Value();
    }
    // Rnd and Rnd of a positive number give the next value, Rnd(0) repeats the last, and Rnd of a
    // negative number reseeds with it first, so the same negative argument always gives the same
    // value. Values are rounded to float precision.
    if (n == u"rnd") {
        want(0, 1);
        const double x = a.empty() ? 1 : num(a[0]);
        if (x > 0 || a.empty())
            d.rndLast = double(float(d.random.generateDouble()));
        else if (x < 0) {
            d.random.seed(quint32(qint64(x)));
            d.rndLast = double(float(d.random.generateDouble()));
        }
        return Value::ofType(Value::Single, d.rndLast);
    }

    // ---- inspection ----
    if (n == u"array") {
        // The arguments become the elements as they are, with upper bound count - 1, so Array()
        // has upper bound -1.
        auto arr = std::make_shared<Array>();
        arr->items = a;
        arr->upper.push_back(int(a.size()) - 1);
        return Value::array(arr);
    }
    if (n == u"isarray") {
        want(1, 1);
        return Value::boolean(a[0].isArray());
    }
    if (n == u"isempty") {
        want(1, 1);
        return Value::boolean(a[0].isEmpty());
    }
    if (n == u"isnull") {
        want(1, 1);
        return Value::boolean(a[0].isNull());
    }
    if (n == u"isobject") {
        want(1, 1);
        return Value::boolean(a[0].isObject());
    }
    // Empty counts as numeric, Dates do not, and strings must be numeric texts.
    if (n == u"isnumeric") {
        want(1, 1);
        double x = 0;
        return Value::boolean(a[0].isEmpty() || (a[0].isNumeric() && a[0].type() != Value::Date) ||
                              (a[0].isString() && parseNumber(a[0].str(), x)));
    }
    if (n == u"isdate") {
        want(1, 1);
        double x = 0;
        return Value::boolean(a[0].type() == Value::Date ||
                              (a[0].isString() && parseDate(a[0].str(), x)));
    }
    // The lower bound is always 0; a dimension outside 1 to the dimension count raises 9.
    if (n == u"lbound" || n == u"ubound") {
        want(1, 2);
        if (!a[0].isArray())
            raise(13);
        const Array &arr = *a[0].arr();
        const qint64 dim = a.size() > 1 ? toLong(a[1]) : 1;
        if (dim < 1 || dim > qint64(arr.upper.size()))
            raise(9);
        return Value::integer(n == u"lbound" ? 0 : arr.upper[size_t(dim - 1)]);
    }
    if (n == u"typename") {
        want(1, 1);
        return Value::string(typeName(a[0]));
    }
    // Arrays report 8204, the sum of vbArray and vbVariant in the table above; other values report
    // their type number.
    if (n == u"vartype") {
        want(1, 1);
        return Value::integer(a[0].isArray() ? 8204 : int(a[0].type()));
    }

    // ---- objects and the outside ----
    if (n == u"createobject") {
        // Only classes that ScriptClass::create finds can be made. Its failure message becomes the
        // 429 text in place of the standard one.
        want(1, 2);
        const QString progId = str(a[0]);
        const Result<const LexalDispatch *> made = ScriptClass::create(progId);
        if (made)
            return Value::object(std::make_shared<ClassObject>(*made));
        Failure f;
        f.number = 429;
        f.text = made.error().message;
        throw f;
    }
    // These names are recognized but refused with Permission denied (70).
    if (n == u"getobject" || n == u"msgbox" || n == u"inputbox" || n == u"loadpicture" ||
        n == u"getlocale" || n == u"setlocale" || n == u"scriptengine" || n == u"eval")
        raise(70, e.display);
    known = false;
    return Value();
}

// ---- the interpreter ----

Interpreter::Interpreter()
    : d(std::make_unique<Private>())
{
}

Interpreter::~Interpreter() = default;

// Display names in first-definition order; a redefinition shows the latest display.
QStringList Interpreter::procedures() const
{
    QStringList names;
    for (const QString &n : d->order)
        names.append(d->procedures.value(n)->display);
    return names;
}

namespace {
// A failure with no source of its own takes the given one. Numbers below 1 (the budget markers)
// report 0, and outOfTime is set only for the time limit.
ScriptError toError(const Failure &f, const QString &source)
{
    ScriptError e;
    e.source = f.source.isEmpty() ? source : f.source;
    e.line = f.line;
    e.column = f.column;
    e.number = f.number > 0 ? f.number : 0;
    e.text = f.text;
    e.outOfTime = f.number == -1;
    return e;
}
} // namespace

Result<void, ScriptError> Interpreter::addCode(const QString &source, const QString &code,
                                               const ScriptBudget &budget)
{
    // A syntax error rejects the whole text before anything is changed.
    SyntaxError syntax;
    std::unique_ptr<Program> program = parseProgram(code, syntax);
    if (!program)
        return ScriptError{source, syntax.line, syntax.column, syntax.number, syntax.text};
    // Once any added text uses Option Explicit, it stays on for all later code and evaluations.
    if (program->optionExplicit)
        d->optionExplicit = true;
    d->source = source;
    // Procedures are registered before the global code runs, so top-level code can call one
    // defined below it, and they stay registered even if that code then fails.
    for (const auto &p : program->procedures) {
        p->source = source;
        if (!d->procedures.contains(p->name))
            d->order.append(p->name);
        d->procedures.insert(p->name, p); // one defined again replaces the earlier
    }
    d->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(budget.timeLimitMs);
    d->stop = budget.stop;
    d->timeLimitMs = budget.timeLimitMs;
    d->depth = 0;
    // The top-level frame lives on this stack, so frames is cleared on both exit paths to leave no
    // pointer to it.
    Frame global;
    d->frames.assign(1, &global);
    Runner runner(*d);
    const Program *kept = program.get();
    // The program is moved into programs before running, and kept points into it.
    d->programs.push_back(std::move(program));
    try {
        runner.run(kept->globals);
    } catch (const Failure &f) {
        d->frames.clear();
        return toError(f, source);
    }
    d->frames.clear();
    return {};
}

Result<Value, ScriptError> Interpreter::evaluate(const QString &expression,
                                                 const ScriptBudget &budget)
{
    const QString source = QString::fromUtf16(kExpressionSource);
    SyntaxError syntax;
    ExprPtr e = parseExpression(expression, syntax);
    if (!e)
        return ScriptError{source, syntax.line, syntax.column, syntax.number, syntax.text};
    d->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(budget.timeLimitMs);
    d->stop = budget.stop;
    d->timeLimitMs = budget.timeLimitMs;
    d->depth = 0;
    // Unlike addCode, evaluate restarts the step count, so the 1024-step checks are counted from
    // the start of each evaluation.
    d->steps = 0;
    d->source = source;
    Frame global;
    d->frames.assign(1, &global);
    Runner runner(*d);
    try {
        // The expression runs in a fresh top-level frame, so it sees the globals and procedures
        // but no locals.
        Value v = runner.eval(*e);
        d->frames.clear();
        return v;
    } catch (const Failure &f) {
        d->frames.clear();
        return toError(f, source);
    }
}

// Null and Empty both give ""; arrays and objects fail with error 13 through Runner::str.
Result<QString, ScriptError> Interpreter::toName(const Value &v)
{
    if (v.isNull() || v.isEmpty())
        return QString();
    try {
        return Runner::str(v);
    } catch (const Failure &f) {
        return toError(f, QString::fromUtf16(kExpressionSource));
    }
}

} // namespace VBScript
