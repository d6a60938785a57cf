/*
 * Serves a script-facing object whose members are the rows of one fixed table: named integer
 * constants and six text-producing methods (string mapping, StrConv, sprintf, vsprintf, date and
 * time formatting). idOfName turns a name, matched without regard to ASCII case, into
 * LEXAL_DISPID_BASE plus the row's position, and invoke turns such an id back into the row and
 * runs call. The argument coercions and count checks throw Failure deep inside call; invoke
 * catches it and returns it as a value, as it does for std::bad_alloc.
 */
#include "lexal/lexalwrapper.h"

#include "lexal/lexalformat.h"
#include "lexal/lexalmap.h"
#include "lexal/lexalpicture.h"

#include <cmath>
#include <cstdio>

namespace Lexal {

namespace {

// Selects the handler in call; every row marked Constant just returns its Entry value.
enum class Member { Constant, LCMapString, StrConv, Sprintf, Vsprintf, DateFormat, TimeFormat };

// One table row: the script-visible name, its handler and, for Constant rows only, the value
// returned.
struct Entry
{
    const char *name;
    Member member;
    uint32_t value; ///< of a constant
};

// In interface order: the dispatch id is the base plus the position.
const Entry kMembers[] = {
    {"LCMAP_LOWERCASE", Member::Constant, 0x100},
    {"LCMAP_UPPERCASE", Member::Constant, 0x200},
    {"LCMAP_PROPERCASE", Member::Constant, 0x300},
    {"LCMAP_SORTKEY", Member::Constant, 0x400},
    {"LCMAP_BYTEREV", Member::Constant, 0x800},
    {"LCMAP_HIRAGANA", Member::Constant, 0x100000},
    {"LCMAP_KATAKANA", Member::Constant, 0x200000},
    {"LCMAP_HALFWIDTH", Member::Constant, 0x400000},
    {"LCMAP_FULLWIDTH", Member::Constant, 0x800000},
    {"LCMAP_LINGUISTIC_CASING", Member::Constant, 0x1000000},
    {"LCMAP_SIMPLIFIED_CHINESE", Member::Constant, 0x2000000},
    {"LCMAP_TRADITIONAL_CHINESE", Member::Constant, 0x4000000},
    {"NORM_IGNORENONSPACE", Member::Constant, 2},
    {"NORM_IGNORESYMBOLS", Member::Constant, 4},
    {"NORM_IGNORECASE", Member::Constant, 1},
    {"NORM_IGNOREKANATYPE", Member::Constant, 0x10000},
    {"NORM_IGNOREWIDTH", Member::Constant, 0x20000},
    {"SORT_STRINGSORT", Member::Constant, 0x1000},
    {"LCMapString", Member::LCMapString, 0},
    {"vbNone", Member::Constant, 0},
    {"vbUpperCase", Member::Constant, 1},
    {"vbLowerCase", Member::Constant, 2},
    {"vbProperCase", Member::Constant, 3},
    {"vbWide", Member::Constant, 4},
    {"vbNarrow", Member::Constant, 8},
    {"vbKatakana", Member::Constant, 0x10},
    {"vbHiragana", Member::Constant, 0x20},
    {"vbSimplifiedChinese", Member::Constant, 0x100},
    {"vbTraditionalChinese", Member::Constant, 0x200},
    {"vbLinguisticCasing", Member::Constant, 0x400},
    {"StrConv", Member::StrConv, 0},
    {"sprintf", Member::Sprintf, 0},
    {"vsprintf", Member::Vsprintf, 0},
    {"LOCALE_NOUSEROVERRIDE", Member::Constant, 0x80000000u},
    {"LOCALE_USE_CP_ACP", Member::Constant, 0x40000000},
    {"DATE_SHORTDATE", Member::Constant, 1},
    {"DATE_LONGDATE", Member::Constant, 2},
    {"DATE_USE_ALT_CALENDAR", Member::Constant, 4},
    {"DATE_YEARMONTH", Member::Constant, 8},
    {"DATE_LTRREADING", Member::Constant, 0x10},
    {"DATE_RTLREADING", Member::Constant, 0x20},
    {"GetDateFormat", Member::DateFormat, 0},
    {"TIME_NOMINUTESORSECONDS", Member::Constant, 1},
    {"TIME_NOSECONDS", Member::Constant, 2},
    {"TIME_NOTIMEMARKER", Member::Constant, 4},
    {"TIME_FORCE24HOURFORMAT", Member::Constant, 8},
    {"GetTimeFormat", Member::TimeFormat, 0},
};
// Since ids are positions, inserting a row shifts the id of every later one; the pinned count
// makes any change to the table fail to compile until the assertion is updated.
constexpr int kMemberCount = int(sizeof kMembers / sizeof kMembers[0]);
static_assert(kMemberCount == 47);

// Folds only ASCII A to Z, which suffices because every table name is ASCII.
char16_t lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// Throws rather than returns so that nested coercion helpers can abort a whole call; invoke is the
// one place that catches it.
[[noreturn]] void raise(int number, const char *text)
{
    throw Failure{number, fromUtf8(text)};
}

// Bounds are inclusive; callers pass size_t(-1) as hi to mean no upper limit.
void wantCount(size_t count, size_t lo, size_t hi)
{
    if (count < lo || count > hi)
        raise(450, "Wrong number of arguments or invalid property assignment");
}

/// A 32-bit integer parameter, coerced the way automation coerces (numbers, booleans, texts of
/// numbers); the flags' top bit may come as a positive number from JScript.
uint32_t integerOf(const LexalValue &v)
{
    // The accepted range spans both signed and unsigned 32-bit values before the wrap to uint32_t:
    // -1 gives 0xFFFFFFFF, and 2147483648 passed as a positive number gives 0x80000000, the same
    // bits.
    switch (v.kind) {
    case LEXAL_EMPTY:
        return 0;
    case LEXAL_INT16:
    case LEXAL_INT32:
    case LEXAL_INT64:
    case LEXAL_BYTE:
    case LEXAL_BOOL:
        if (v.integer < -2147483648LL || v.integer > 4294967295LL)
            raise(6, "Overflow");
        return uint32_t(v.integer);
    case LEXAL_REAL32:
    case LEXAL_REAL64:
    case LEXAL_CURRENCY:
    case LEXAL_DECIMAL: {
        if (!std::isfinite(v.real))
            raise(6, "Overflow");
        // Example: 2.5 gives 2 and 3.5 gives 4, both before the range check.
        const double r = std::nearbyint(v.real); // half to even, as automation rounds
        if (r < -2147483648.0 || r > 4294967295.0)
            raise(6, "Overflow");
        return uint32_t(int64_t(r));
    }
    case LEXAL_STRING: {
        std::string digits;
        // A null text pointer yields an empty digit string, reported as a type mismatch below;
        // code units above 0x7F fail at once, so strtod only ever sees ASCII.
        for (int32_t i = 0; v.text && i < v.count; ++i) {
            const char16_t c = char16_t(v.text[i]);
            if (c > 0x7f)
                raise(13, "Type mismatch");
            digits += char(c);
        }
        char *end = nullptr;
        const double d = std::strtod(digits.c_str(), &end);
        // Trailing blanks and tabs are allowed and strtod already skips leading white space, so "
        // 12 " converts to 12 while "12x" is a mismatch.
        while (end && (*end == ' ' || *end == '\t'))
            ++end;
        if (digits.empty() || !end || *end != 0)
            raise(13, "Type mismatch");
        // Passed back through the real case so that text follows the same rounding and overflow
        // rules as a real argument.
        LexalValue real{LEXAL_REAL64, 0, 0, d, nullptr, nullptr};
        return integerOf(real);
    }
    // Null and any kind not listed, such as a date, are errors rather than zero.
    case LEXAL_NULL:
        raise(94, "Invalid use of Null");
    default:
        raise(13, "Type mismatch");
    }
}

// The text a method argument stands for: strings are copied by their count, integers printed in
// decimal, booleans as True or False, reals with 15 significant digits so 0.1 prints as 0.1.
// Currency, decimal and date kinds fall to the type mismatch.
std::u16string textOf(const LexalValue &v)
{
    switch (v.kind) {
    case LEXAL_STRING:
        return std::u16string(reinterpret_cast<const char16_t *>(v.text),
                              v.text ? size_t(v.count) : 0);
    case LEXAL_EMPTY:
        return {};
    case LEXAL_INT16:
    case LEXAL_INT32:
    case LEXAL_INT64:
    case LEXAL_BYTE: {
        const std::string s = std::to_string(v.integer);
        return std::u16string(s.begin(), s.end());
    }
    case LEXAL_BOOL:
        return v.integer ? u"True" : u"False";
    case LEXAL_REAL32:
    case LEXAL_REAL64: {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.15g", v.real);
        return fromUtf8(buffer);
    }
    case LEXAL_NULL:
        raise(94, "Invalid use of Null");
    default:
        raise(13, "Type mismatch");
    }
}

/// The Date argument: a date or a number as a date serial. Texts are converted by the script
/// language before the call, as its own date conversion reads them.
double serialOf(const LexalValue &v)
{
    switch (v.kind) {
    case LEXAL_DATE:
    case LEXAL_REAL32:
    case LEXAL_REAL64:
    case LEXAL_CURRENCY:
    case LEXAL_DECIMAL:
        return v.real;
    case LEXAL_INT16:
    case LEXAL_INT32:
    case LEXAL_INT64:
    case LEXAL_BYTE:
    case LEXAL_BOOL:
        return double(v.integer);
    case LEXAL_NULL:
        raise(94, "Invalid use of Null");
    default:
        raise(13, "Type mismatch: the Date argument is not a date");
    }
}

// Wraps a method's result; isText tells the caller to read text rather than integer.
Reply text(std::u16string s)
{
    Reply r;
    r.isText = true;
    r.text = std::move(s);
    return r;
}

Reply call(const Entry &e, std::span<const LexalValue> args)
{
    switch (e.member) {
    case Member::Constant: {
        // A constant takes no arguments; its value is cast to int32_t, so 0x80000000 reaches the
        // script as the most negative 32-bit integer.
        wantCount(args.size(), 0, 0);
        Reply r;
        r.integer = int32_t(e.value);
        return r;
    }
    case Member::LCMapString:
        wantCount(args.size(), 3, 3);
        // Arguments are the locale id, the mapping flags and the text.
        return text(mapString(integerOf(args[0]), integerOf(args[1]), textOf(args[2])));
    case Member::StrConv: {
        wantCount(args.size(), 2, 3);
        // StrConv takes the text first and the conversion second; a missing third argument gives
        // locale id 0, and the conversion value goes through mappingFlagsOf before reaching
        // mapString.
        const uint32_t lcid = args.size() > 2 ? integerOf(args[2]) : 0;
        return text(mapString(lcid, mappingFlagsOf(integerOf(args[1])), textOf(args[0])));
    }
    case Member::Sprintf:
    case Member::Vsprintf: {
        // vsprintf takes exactly the format and one further argument, which format receives as a
        // one-element span; sprintf takes the format and any number of values after it.
        if (e.member == Member::Vsprintf)
            wantCount(args.size(), 2, 2);
        else
            wantCount(args.size(), 1, size_t(-1));
        std::variant<std::u16string, Failure> made = format(textOf(args[0]), args.subspan(1));
        // format reports failures as a value; rethrowing lets invoke return it like every other
        // error.
        if (auto *failure = std::get_if<Failure>(&made))
            throw *failure;
        return text(std::move(std::get<std::u16string>(made)));
    }
    case Member::DateFormat:
    case Member::TimeFormat: {
        wantCount(args.size(), 3, 4);
        // Arguments are the locale id, the flags, the date and an optional picture.
        const uint32_t lcid = integerOf(args[0]);
        const uint32_t flags = integerOf(args[1]);
        const double serial = serialOf(args[2]);
        std::optional<std::u16string> picture;
        // An Empty or Null fourth argument counts as no picture, the same as omitting it, so
        // formatMoment gets nullopt.
        if (args.size() > 3 && args[3].kind != LEXAL_EMPTY && args[3].kind != LEXAL_NULL)
            picture = textOf(args[3]);
        return text(formatMoment(
            e.member == Member::DateFormat ? PictureKind::Date : PictureKind::Time, lcid, flags,
            serial, picture ? std::optional<std::u16string_view>(*picture) : std::nullopt));
    }
    }
    // Reached only by a Member value the switch does not handle.
    raise(438, "Object doesn't support this property or method");
}

} // namespace

// Walks the table in order, comparing character by character; a match needs both strings to end
// together, so "sprint" matches nothing while "VSPRINTF" matches the vsprintf row at position 32,
// giving LEXAL_DISPID_BASE + 32. isProperty may be null and is set only on a match.
int idOfName(std::u16string_view name, bool *isProperty)
{
    for (int i = 0; i < kMemberCount; ++i) {
        const char *n = kMembers[i].name;
        size_t k = 0;
        while (n[k] && k < name.size() && lower(char16_t(n[k])) == lower(name[k]))
            ++k;
        if (!n[k] && k == name.size()) {
            if (isProperty)
                *isProperty = kMembers[i].member == Member::Constant;
            return LEXAL_DISPID_BASE + i;
        }
    }
    return -1;
}

// Inverse of idOfName; ids outside the table give nullptr.
const char *nameOf(int dispid)
{
    const int i = dispid - LEXAL_DISPID_BASE;
    return i >= 0 && i < kMemberCount ? kMembers[i].name : nullptr;
}

std::variant<Reply, Failure> invoke(int dispid, std::span<const LexalValue> args)
{
    // Out-of-range ids get the same 438 failure as call's fallback.
    const int i = dispid - LEXAL_DISPID_BASE;
    if (i < 0 || i >= kMemberCount)
        return Failure{438, u"Object doesn't support this property or method"};
    // Only Failure and std::bad_alloc become a returned Failure; any other exception passes on to
    // the caller.
    try {
        return call(kMembers[i], args);
    } catch (const Failure &f) {
        return f;
    } catch (const std::bad_alloc &) {
        return Failure{7, u"Out of memory"};
    }
}

} // namespace Lexal
