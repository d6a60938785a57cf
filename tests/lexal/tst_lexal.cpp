/*
 * Exercises the Lexal member library through its name-and-invoke interface. Each test turns
 * QVariant rows into LexalValue arrays with Args, resolves a member id by name, invokes it, and
 * flattens the reply or failure into one string that rows compare against. Data-driven slots cover
 * sprintf/vsprintf, StrConv, GetDateFormat/GetTimeFormat, picture translation into ICU-style
 * patterns, and named constants. The registration entry points are also tested for how they edit a
 * Classes.ini file and hand out a dispatch table. initTestCase must run first so that rows using
 * locale 0 see en-US output whatever the environment.
 */
#include "lexal/lexal.h"
#include "lexal/lexalformat.h"
#include "lexal/lexalpicture.h"
#include "lexal/lexalwrapper.h"

#include <QtTest>

#include <unicode/uloc.h>

#include <deque>

// Argument kinds a table row can name beside the plain QVariant types.
struct DateArg
{
    // Day serial number, with the fraction of a day giving the time, as kAfternoon shows.
    double serial;
};
struct ShortArg
{
    // Wrapped so a row can ask for a 16-bit integer argument, which a plain int QVariant would
    // send as LEXAL_INT32.
    short value;
};
Q_DECLARE_METATYPE(DateArg)
Q_DECLARE_METATYPE(ShortArg)

namespace {

/// LexalValues for QVariants, kept alive as long as the builder.
class Args
{
public:
    // Converts in order through value(). A nested QVariantList recurses and becomes a LEXAL_ARRAY
    // whose items live in m_arrays.
    std::vector<LexalValue> make(const QVariantList &list)
    {
        std::vector<LexalValue> out;
        for (const QVariant &v : list)
            out.push_back(value(v));
        return out;
    }

private:
    // The user types DateArg and ShortArg are checked before the built-in types. Anything
    // unmatched, such as QSize, becomes LEXAL_OBJECT with no payload, and an invalid QVariant
    // becomes LEXAL_EMPTY.
    LexalValue value(const QVariant &v)
    {
        // Value-initialised so the fields a kind does not use stay zero.
        LexalValue x{};
        if (!v.isValid()) {
            x.kind = LEXAL_EMPTY;
        } else if (v.canConvert<DateArg>() && v.userType() == qMetaTypeId<DateArg>()) {
            x.kind = LEXAL_DATE;
            x.real = v.value<DateArg>().serial;
        } else if (v.userType() == qMetaTypeId<ShortArg>()) {
            x.kind = LEXAL_INT16;
            x.integer = v.value<ShortArg>().value;
        } else if (v.typeId() == QMetaType::Bool) {
            x.kind = LEXAL_BOOL;
            // True is sent as -1, matching the "boolean true is -1" sprintf row.
            x.integer = v.toBool() ? -1 : 0;
        } else if (v.typeId() == QMetaType::Int) {
            x.kind = LEXAL_INT32;
            x.integer = v.toInt();
        } else if (v.typeId() == QMetaType::Float) {
            x.kind = LEXAL_REAL32;
            x.real = v.toFloat();
        } else if (v.typeId() == QMetaType::Double) {
            x.kind = LEXAL_REAL64;
            x.real = v.toDouble();
        } else if (v.typeId() == QMetaType::QString) {
            // The pointer refers to the QString stored in the deque; push_back on a deque does not
            // move earlier elements, so pointers taken for earlier arguments stay valid.
            m_texts.push_back(v.toString());
            x.kind = LEXAL_STRING;
            x.text = reinterpret_cast<const uint16_t *>(m_texts.back().utf16());
            x.count = int32_t(m_texts.back().size());
        } else if (v.typeId() == QMetaType::QVariantList) {
            // make() runs first and may itself push nested arrays; the deque keeps those arrays in
            // place, and the moved vector keeps its buffer, so items stays valid.
            m_arrays.push_back(make(v.toList()));
            x.kind = LEXAL_ARRAY;
            x.items = m_arrays.back().data();
            x.count = int32_t(m_arrays.back().size());
        } else {
            x.kind = LEXAL_OBJECT;
        }
        return x;
    }

    // Owns every buffer the returned LexalValues point at, so an Args must outlive any invoke that
    // reads them.
    std::deque<QString> m_texts;
    std::deque<std::vector<LexalValue>> m_arrays;
};

// Takes an explicit length, so embedded nulls survive the conversion.
QString text(const std::u16string &s)
{
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

std::u16string u16(const QString &s)
{
    return std::u16string(reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size()));
}

/// The member's text, or "!" and the error's number and text.
QString call(const char *member, const QVariantList &list)
{
    // Kept for the whole call so the text and item pointers in values stay valid during invoke.
    Args args;
    const std::vector<LexalValue> values = args.make(list);
    const QString name = QString::fromLatin1(member);
    // No property flag is requested here; an unknown name gives -1, as the members test checks.
    const int id = Lexal::idOfName(u16(name), nullptr);
    const auto reply = Lexal::invoke(id, values);
    if (const auto *f = std::get_if<Lexal::Failure>(&reply))
        return QStringLiteral("!%1 %2").arg(f->number).arg(text(f->text));
    const Lexal::Reply &r = std::get<Lexal::Reply>(reply);
    // Integer replies are printed in decimal, e.g. LCMAP_UPPERCASE gives "512".
    return r.isText ? text(r.text) : QString::number(r.integer);
}

constexpr double kMarch5th2024 = 45356.0; // a Tuesday
// (14*3600 + 5*60 + 9) / 86400 = 50709/86400 of a day, i.e. 14:05:09 on the same day, which the
// time rows print as "2:05:09 PM".
constexpr double kAfternoon = 45356.0 + (14 * 3600 + 5 * 60 + 9) / 86400.0;

} // namespace

// QtTest runs the private slots in declaration order, feeding each slot the rows from its _data
// companion.
class tst_Lexal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sprintf_data();
    void sprintf();
    void manyArgumentsAreFine();
    void strConv_data();
    void strConv();
    void dateAndTime_data();
    void dateAndTime();
    void picture_data();
    void picture();
    void members_data();
    void members();
    void registration();
    void registrationKeepsOtherSectionsAndEncoding();
};

void tst_Lexal::initTestCase()
{
    // the user's locale is the C one here, which stands for en-US, whatever the environment
    qputenv("LC_ALL", "C");
    // ICU functions do nothing when handed a failing status, so it must start as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault("en_US_POSIX", &status);
    QVERIFY(U_SUCCESS(status));
}

void tst_Lexal::sprintf_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("expected"); // "!N text start" for an error
    // A DATE argument is skipped by sprintf rather than consumed, so a row can insert it between
    // real arguments.
    const QVariant date = QVariant::fromValue(DateArg{kMarch5th2024});
    QTest::newRow("string and zero-padded integer") << "%s-%03d" << QVariantList{"a", 7} << "a-007";
    QTest::newRow("real from a 4-byte real") << "%.2f" << QVariantList{1.25f} << "1.25";
    QTest::newRow("real from an 8-byte real") << "%.2f" << QVariantList{3.14159} << "3.14";
    QTest::newRow("date argument is skipped") << "%d-%d" << QVariantList{1, date, 2} << "1-2";
    QTest::newRow("empty argument is skipped") << "%d" << QVariantList{QVariant(), 5} << "5";
    QTest::newRow("boolean true is -1") << "%d" << QVariantList{true} << "-1";
    QTest::newRow("16-bit integer sign-extends")
        << "%d" << QVariantList{QVariant::fromValue(ShortArg{-3})} << "-3";
    // -1 is read as an unsigned 32-bit value: 2^32 - 1 = 4294967295.
    QTest::newRow("%u of -1 is 32-bit") << "%u" << QVariantList{-1} << "4294967295";
    QTest::newRow("%x of -1 is 32-bit") << "%x" << QVariantList{-1} << "ffffffff";
    QTest::newRow("%X and %o") << "%X %o" << QVariantList{255, 8} << "FF 10";
    QTest::newRow("integral real takes %d (JScript numbers)") << "%d" << QVariantList{42.0} << "42";
    // 5e12 is an integral double, so %lld accepts it, while %d of 1e10 in a later row overflows 32
    // bits.
    QTest::newRow("%lld takes 64 bits") << "%lld" << QVariantList{5e12} << "5000000000000";
    QTest::newRow("%I64d takes 64 bits") << "%I64d" << QVariantList{-5e12} << "-5000000000000";
    // 65537 is 0x10001, and keeping the low 16 bits leaves 1.
    QTest::newRow("%hd truncates to 16 bits") << "%hd" << QVariantList{65537} << "1";
    QTest::newRow("integer takes %f") << "%.1f" << QVariantList{2} << "2.0";
    QTest::newRow("%e and %g") << "%e|%g" << QVariantList{1234.5, 0.0001} << "1.234500e+03|0.0001";
    QTest::newRow("%c of an integer") << "%c%c" << QVariantList{65, 0x263A} << u"A\u263A"_qs;
    QTest::newRow("flags and widths")
        << "[%-5d|%+d|% d|%#x|%5s|%-3s]" << QVariantList{1, 2, 3, 255, "ab", "c"}
        << "[1    |+2| 3|0xff|   ab|c  ]";
    // Width 8 and precision 2 turn 3.14159 into "3.14" with four leading spaces.
    QTest::newRow("star width and precision")
        << "%*.*f" << QVariantList{8, 2, 3.14159} << "    3.14";
    // A negative star width of -4 means left-justify in 4 columns: "7" followed by three spaces.
    QTest::newRow("negative star width left-justifies") << "%*d|" << QVariantList{-4, 7} << "7   |";
    QTest::newRow("precision cuts a string") << "%.2s" << QVariantList{"abcdef"} << "ab";
    // Precision 1 would split U+1F600's surrogate pair, so the whole pair is dropped and the
    // result is empty.
    QTest::newRow("precision keeps a surrogate pair whole")
        << "%.1s" << QVariantList{u"\U0001F600x"_qs} << "";
    // Nested lists are flattened depth-first: {1, {2, 3}} supplies 1, 2, 3.
    QTest::newRow("arrays are flattened")
        << "%d%d%d" << QVariantList{QVariantList{1, QVariantList{2, 3}}} << "123";
    QTest::newRow("%% is a percent sign") << "100%%" << QVariantList{} << "100%";
    QTest::newRow("decimal point ignores the user's locale")
        << "%.1f" << QVariantList{0.5} << "0.5";
    QTest::newRow("extra arguments are left over") << "%d" << QVariantList{1, 2} << "1";

    // hostile formats: each a script error, never text that becomes a name
    QTest::newRow("%s given an integer") << "%s" << QVariantList{5} << "!13 Type mismatch";
    QTest::newRow("%d given a string") << "%d" << QVariantList{"5"} << "!13 Type mismatch";
    QTest::newRow("%d given a fraction") << "%d" << QVariantList{2.5} << "!13 Type mismatch";
    QTest::newRow("%f given a string") << "%f" << QVariantList{"x"} << "!13 Type mismatch";
    QTest::newRow("%n would write through an argument")
        << "%n" << QVariantList{1}
        << "!5 Invalid procedure call or argument: sprintf "
           "conversion 1 ('%n')";
    // Rows giving only "!5 " pin the error number, since error rows are compared by prefix.
    QTest::newRow("%p prints a pointer") << "%p" << QVariantList{1} << "!5 ";
    QTest::newRow("positional argument") << "%1$d" << QVariantList{1} << "!5 ";
    QTest::newRow("unknown conversion") << "%k" << QVariantList{1} << "!5 ";
    QTest::newRow("unfinished conversion at the end") << "abc%" << QVariantList{} << "!5 ";
    QTest::newRow("unfinished conversion with flags") << "%-08.3l" << QVariantList{1} << "!5 ";
    QTest::newRow("width over 4096") << "%4097d" << QVariantList{1} << "!5 ";
    // The digit run exceeds any integer type, yet it must be rejected as error 5 rather than
    // wrapping to a small width.
    QTest::newRow("huge width does not overflow")
        << "%99999999999999999999d" << QVariantList{1} << "!5 ";
    QTest::newRow("precision over 4096") << "%.5000f" << QVariantList{1.0} << "!5 ";
    QTest::newRow("star width over 4096") << "%*d" << QVariantList{100000, 1} << "!5 ";
    QTest::newRow("missing argument") << "%s %s" << QVariantList{"a"}
                                      << "!450 Wrong number of arguments or invalid property "
                                         "assignment: sprintf conversion 2 ('%s') has no "
                                         "argument";
    // With the date skipped, %d is left without an argument, giving error 450.
    QTest::newRow("only skipped arguments") << "%d" << QVariantList{date} << "!450 ";
    QTest::newRow("integer wider than 32 bits") << "%d" << QVariantList{1e10} << "!6 Overflow";
    QTest::newRow("object is skipped, not read")
        << "%s" << QVariantList{QVariant::fromValue(QSize())} << "!450 ";
    // 4096 is the largest allowed width: 4095 spaces and then "1".
    QTest::newRow("largest width is fine")
        << "%4096d" << QVariantList{1} << QString(4095, u' ') + u'1';
}

void tst_Lexal::sprintf()
{
    QFETCH(QString, format);
    QFETCH(QVariantList, args);
    QFETCH(QString, expected);
    // The format goes first, followed by the row's arguments, as sprintf takes them.
    QVariantList all{format};
    all += args;
    const QString got = call("sprintf", all);
    // Error rows hold only a prefix of the message, so they are compared by startsWith.
    if (expected.startsWith(u'!'))
        QVERIFY2(got.startsWith(expected), qPrintable(got));
    else
        QCOMPARE(got, expected);
    // vsprintf takes the same arguments as one array
    QCOMPARE(call("vsprintf", {format, QVariant(args)}), got);
}

// Builds 5000 %d conversions fed the digits i % 10, so the output is 5000 characters repeating 0
// to 9.
void tst_Lexal::manyArgumentsAreFine()
{
    QVariantList args;
    QString format;
    for (int i = 0; i < 5000; ++i) {
        args << i % 10;
        format += QStringLiteral("%d");
    }
    const QString got = call("sprintf", QVariantList{format} + args);
    QCOMPARE(got.size(), 5000);
    QVERIFY(got.startsWith(QStringLiteral("0123456789")));
    // and a format asking for more than was given fails cleanly
    QVERIFY(call("sprintf", QVariantList{format + QStringLiteral("%d")} + args).startsWith("!450"));
}

// Conversion values used here: 1 upper, 2 lower, 3 proper, 4 wide, 8 narrow, 0x10 katakana, 0x20
// hiragana, 0x100 simplified Chinese.
void tst_Lexal::strConv_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("conversion");
    QTest::addColumn<QString>("expected");
    QTest::newRow("proper case") << "hello world" << 3 << "Hello World";
    QTest::newRow("proper case keeps a word starting with a digit")
        << "1st place" << 3 << "1st Place";
    QTest::newRow("proper case only after white space") << "a-b" << 3 << "A-b";
    QTest::newRow("proper case lowers the rest") << "hELLO" << 3 << "Hello";
    // Upper-casing expands ß to "SS", so the result is longer than the source.
    QTest::newRow("upper case") << "straße" << 1 << "STRASSE";
    QTest::newRow("lower case") << "ÄBC" << 2 << "äbc";
    // 0x40 has no meaning for StrConv, so 1 | 0x40 acts as plain upper case.
    QTest::newRow("undefined bit is ignored") << "abc" << (1 | 0x40) << "ABC";
    QTest::newRow("wide") << "AB1" << 4 << u"\uFF21\uFF22\uFF11"_qs;
    QTest::newRow("narrow") << u"\uFF21\uFF22"_qs << 8 << "AB";
    QTest::newRow("katakana") << u"\u3042"_qs << 0x10 << u"\u30A2"_qs;
    QTest::newRow("hiragana") << u"\u30A2"_qs << 0x20 << u"\u3042"_qs;
    QTest::newRow("simplified Chinese") << u"\u6F22"_qs << 0x100 << u"\u6C49"_qs;
    QTest::newRow("none") << "aBc" << 0 << "aBc";
    QTest::newRow("empty text") << "" << 1 << "";
}

void tst_Lexal::strConv()
{
    QFETCH(QString, source);
    QFETCH(int, conversion);
    QFETCH(QString, expected);
    QCOMPARE(call("StrConv", {source, conversion}), expected);
}

// Arguments are locale id, flags, date and picture; locale 0 is the user's locale, forced to en-US
// in initTestCase, and 0x409 and 0x407 are the Windows LCIDs for en-US and de-DE.
void tst_Lexal::dateAndTime_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("expected");
    const QVariant date = QVariant::fromValue(DateArg{kAfternoon});
    QTest::newRow("short date, user's locale")
        << "GetDateFormat" << QVariantList{0, 0, date, ""} << "3/5/2024";
    QTest::newRow("long date, no format")
        << "GetDateFormat" << QVariantList{0, 2, date, QVariant()} << "Tuesday, March 5, 2024";
    QTest::newRow("year and month")
        << "GetDateFormat" << QVariantList{0x409, 8, date, ""} << "March 2024";
    QTest::newRow("picture") << "GetDateFormat" << QVariantList{0x409, 0, date, "yyyy-MM-dd ddd"}
                             << "2024-03-05 Tue";
    QTest::newRow("German long date")
        << "GetDateFormat" << QVariantList{0x407, 2, date, ""} << "Dienstag, 5. März 2024";
    // A plain double serial is accepted as a date just like a DateArg.
    QTest::newRow("date as a serial number")
        << "GetDateFormat" << QVariantList{0, 0, kMarch5th2024, "d.M.yy"} << "5.3.24";
    QTest::newRow("date as an integer")
        << "GetDateFormat" << QVariantList{0, 0, 45356, "d.M"} << "5.3";
    QTest::newRow("date text is a type mismatch")
        << "GetDateFormat" << QVariantList{0, 0, "2024-03-05", ""} << "!13 ";
    QTest::newRow("empty date is a type mismatch")
        << "GetDateFormat" << QVariantList{0, 0, QVariant(), ""} << "!13 ";
    // An unknown locale yields empty text rather than an error.
    QTest::newRow("unknown locale gives nothing")
        << "GetDateFormat" << QVariantList{0x7777, 0, date, ""} << "";
    QTest::newRow("date out of range gives nothing")
        << "GetDateFormat" << QVariantList{0, 0, 1e9, ""} << "";
    QTest::newRow("time, user's locale")
        << "GetTimeFormat" << QVariantList{0, 0, date, ""} << "2:05:09 PM";
    QTest::newRow("time without seconds")
        << "GetTimeFormat" << QVariantList{0, 2, date, ""} << "2:05 PM";
    QTest::newRow("time in 24 hours")
        << "GetTimeFormat" << QVariantList{0, 8, date, ""} << "14:05:09";
    QTest::newRow("time without marker")
        << "GetTimeFormat" << QVariantList{0, 4, date, ""} << "2:05:09";
    QTest::newRow("time picture") << "GetTimeFormat" << QVariantList{0, 0, date, "hh'h'mm tt"}
                                  << "02h05 PM";
    // Flag 2 drops the seconds together with the ':' before them.
    QTest::newRow("time picture without seconds drops their separator")
        << "GetTimeFormat" << QVariantList{0, 2, date, "H:mm:ss"} << "14:05";
    // GetTimeFormat given only two arguments fails with 450.
    QTest::newRow("missing argument") << "GetTimeFormat" << QVariantList{0, 0} << "!450 ";
}

void tst_Lexal::dateAndTime()
{
    QFETCH(QString, member);
    QFETCH(QVariantList, args);
    QFETCH(QString, expected);
    // call takes a char pointer, so the member name is converted through Latin-1.
    const QString got = call(member.toLatin1().constData(), args);
    if (expected.startsWith(u'!'))
        QVERIFY2(got.startsWith(expected), qPrintable(got));
    else
        QCOMPARE(got, expected);
}

// Windows-style picture letters map to ICU pattern letters, with literal text wrapped in single
// quotes.
void tst_Lexal::picture_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("time");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("date fields") << "d dd ddd dddd M MM MMM MMMM yy yyyy gg" << false << 0
                                 << "d' 'dd' 'EEE' 'EEEE' 'M' 'MM' 'MMM' 'MMMM' 'yy' 'yyyy' 'G";
    // A lone 'y' becomes the last digit of the moment's year, 2004, quoted as the literal '4'.
    QTest::newRow("one-letter year is a literal") << "y" << false << 0 << "'4'";
    QTest::newRow("quoted text") << "'Day' d" << false << 0 << "'Day 'd";
    QTest::newRow("two quotes are a quote") << "d''M" << false << 0 << "d''''M";
    QTest::newRow("quote inside quoted text") << "'it''s' d" << false << 0 << "'it''s 'd";
    QTest::newRow("unclosed quote runs to the end") << "d 'abc" << false << 0 << "d' abc'";
    QTest::newRow("ICU letters are literal") << "d EG" << false << 0 << "d' EG'";
    QTest::newRow("time letters are literal in a date") << "h:m" << false << 0 << "'h:m'";
    QTest::newRow("time fields") << "h hh H HH m mm s ss tt t" << true << 0
                                 << "h' 'hh' 'H' 'HH' 'm' 'mm' 's' 'ss' 'a' ''P'";
    QTest::newRow("no seconds") << "hh:mm:ss tt" << true << 2 << "hh':'mm' 'a";
    // Flag 1 drops minutes and seconds along with their separators, leaving hh' 'a.
    QTest::newRow("no minutes or seconds") << "hh:mm:ss tt" << true << 1 << "hh' 'a";
    QTest::newRow("no marker") << "hh:mm:ss tt" << true << 4 << "hh':'mm':'ss";
    // With flag 4 the leading marker and the space after it both go, leaving just hh.
    QTest::newRow("marker first") << "tt hh" << true << 4 << "hh";
    // Flag 8 turns the 12-hour 'h' into 'H'.
    QTest::newRow("force 24 hours") << "h:mm" << true << 8 << "H':'mm";
}

void tst_Lexal::picture()
{
    QFETCH(QString, picture);
    QFETCH(bool, time);
    QFETCH(int, flags);
    QFETCH(QString, pattern);
    // A fixed year and marker make the literal outputs, like '4' and 'P', predictable.
    const Lexal::PictureMoment moment{2004, u"P"};
    QCOMPARE(text(Lexal::translatePicture(
                 u16(picture), time ? Lexal::PictureKind::Time : Lexal::PictureKind::Date,
                 uint32_t(flags), moment)),
             pattern);
}

// Constants resolve as properties, and call prints their values as integers.
void tst_Lexal::members_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("constant") << "LCMAP_UPPERCASE"
                              << "512";
    // Name lookup ignores case: the lower-case name still finds the constant.
    QTest::newRow("names without case") << "lcmap_propercase"
                                        << "768";
    // 0x80000000 cast to int is negative, so the expected text is "-2147483648".
    QTest::newRow("top bit") << "LOCALE_NOUSEROVERRIDE" << QString::number(int(0x80000000u));
    QTest::newRow("last constant") << "TIME_FORCE24HOURFORMAT"
                                   << "8";
}

void tst_Lexal::members()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    bool property = false;
    const int id = Lexal::idOfName(u16(name), &property);
    QVERIFY(property);
    QCOMPARE(call(name.toLatin1().constData(), {}), expected);
    // Member ids sit at fixed offsets from LEXAL_DISPID_BASE, and a method such as GetTimeFormat
    // clears the property flag.
    QCOMPARE(Lexal::idOfName(u"GetTimeFormat", &property), LEXAL_DISPID_BASE + 46);
    QVERIFY(!property);
    QCOMPARE(Lexal::idOfName(u"sprintf", nullptr), LEXAL_DISPID_BASE + 31);
    QCOMPARE(Lexal::idOfName(u"NoSuchMember", nullptr), -1);
    QVERIFY(id >= LEXAL_DISPID_BASE);
    // a constant called with arguments
    QVERIFY(call(name.toLatin1().constData(), {1}).startsWith(u"!450"));
}

void tst_Lexal::registration()
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("Classes.ini")));
    // Unregistering when no file exists still returns 0 and must not create the file.
    QCOMPARE(DllUnregisterServer(path.constData()), 0);
    QVERIFY2(!QFile::exists(dir.filePath(QStringLiteral("Classes.ini"))),
             "unregistering nothing writes nothing");
    QCOMPARE(DllRegisterServer(path.constData()), 0);
    // A second registration replaces the section instead of adding one, so the section name
    // appears exactly once.
    QCOMPARE(DllRegisterServer(path.constData()), 0); // twice keeps one copy
    QFile f(QString::fromLocal8Bit(path));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(f.readAll());
    f.close();
    QCOMPARE(written.count(QStringLiteral("[Lexal.Wrapper]")), 1);
    QVERIFY(written.contains(QStringLiteral("CurVer=Lexal.Wrapper.1")));
    QVERIFY(written.contains(QStringLiteral("CLSID=" LEXAL_CLSID)));
    QVERIFY(written.contains(QStringLiteral("Library=/")));
    // Unregistering strips every Lexal entry while leaving the file in place.
    QCOMPARE(DllUnregisterServer(path.constData()), 0);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(!f.readAll().contains("Lexal"));

    const LexalDispatch *dispatch = nullptr;
    // An unknown CLSID gives a nonzero result and leaves the dispatch pointer null.
    QCOMPARE(DllGetClassObject("{00000000-0000-0000-0000-000000000000}", &dispatch) != 0, true);
    QVERIFY(!dispatch);
    QCOMPARE(DllGetClassObject(LEXAL_CLSID, &dispatch), 0);
    QVERIFY(dispatch);
    const std::u16string name = u"StrConv";
    int32_t property = -1;
    // The name is passed as UTF-16 code units plus a length, and property comes back 0 because
    // StrConv is a method.
    const int32_t id = dispatch->getIdOfName(reinterpret_cast<const uint16_t *>(name.data()),
                                             int32_t(name.size()), &property);
    QCOMPARE(property, 0);
    Args args;
    // args stays alive until both invoke calls below have returned, since values points into it.
    const std::vector<LexalValue> values = args.make({"abc", 1});
    LexalResult result{};
    QCOMPARE(dispatch->invoke(id, values.data(), int32_t(values.size()), &result), 0);
    QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t *>(result.text), result.length),
             QStringLiteral("ABC"));
    // clear releases the result's text before the same LexalResult is reused.
    dispatch->clear(&result);
    // Passing a count of 1 hides the conversion argument, giving 450 with a message in result that
    // also needs clear.
    QCOMPARE(dispatch->invoke(id, values.data(), 1, &result), 450);
    QVERIFY(result.length > 0);
    dispatch->clear(&result);
}

// Seeds a UTF-16LE file with a BOM and CRLF lines, holding another class and a lower-case
// lexal.wrapper section with a stale key.
void tst_Lexal::registrationKeepsOtherSectionsAndEncoding()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Classes.ini"));
    const QString before = QStringLiteral("[Other.Class]\r\nLibrary=/x/libother.so\r\n\r\n"
                                          "[lexal.wrapper]\r\nstale=1\r\n");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("\xFF\xFE");
    // size() counts UTF-16 code units, so the byte count is twice that.
    f.write(reinterpret_cast<const char *>(before.utf16()), before.size() * 2);
    f.close();
    QCOMPARE(DllRegisterServer(QFile::encodeName(path).constData()), 0);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    QVERIFY(bytes.startsWith("\xFF\xFE"));
    // Skips the 2-byte BOM and halves the remaining byte count to get code units.
    const QString after = QString::fromUtf16(
        reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    QVERIFY(after.startsWith(QStringLiteral("[Other.Class]\r\nLibrary=/x/libother.so\r\n")));
    // The lower-case section was matched and replaced, so its stale key is gone.
    QVERIFY(!after.contains(QStringLiteral("stale")));
    QVERIFY(after.contains(QStringLiteral("[Lexal.Wrapper.1]\r\n")));
    QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() <= 2); // no temporaries
}

// Runs without a GUI application; the moc include is needed because Q_OBJECT is declared in this
// .cpp.
QTEST_GUILESS_MAIN(tst_Lexal)
#include "tst_lexal.moc"
