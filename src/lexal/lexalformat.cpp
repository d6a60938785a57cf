/*
 * Provides a printf-style formatter for scripts. The dispatch arguments are first flattened into a
 * list like a C argument list. Formatter then walks the UTF-16 format, copying plain text and, for
 * each conversion, parsing flags, width, precision and size prefix, then rendering integers and
 * reals through snprintf in the C locale. Arguments are consumed in order: one per conversion plus
 * one per "*". Every problem is thrown as a Failure carrying a script error number and a message
 * naming the conversion, and format() turns that throw, or a bad_alloc, into its returned variant.
 */
#include "lexal/lexalformat.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale.h>
#include <vector>

namespace Lexal {

namespace {

// What a C argument list would have held for a value.
enum class Packed { Integer, Real, String };

// One slot of the flattened list: packed says which field holds the value. text views the caller's
// string, which must outlive the format call.
struct Argument
{
    Packed packed;
    int64_t integer = 0;
    double real = 0;
    std::u16string_view text;
};

constexpr int kMaxNesting = 64;

// Arrays are spread into their elements in order, depth first, so {1, {2, "x"}} gives three
// arguments. Nesting deeper than kMaxNesting throws error 28 instead of recursing further.
// Booleans become -1 or 0, and a string without a text pointer becomes empty.
void flatten(const LexalValue &v, std::vector<Argument> &out, int depth)
{
    switch (v.kind) {
    case LEXAL_INT16:
    case LEXAL_INT32:
    case LEXAL_INT64:
        out.push_back({Packed::Integer, v.integer, 0, {}});
        break;
    case LEXAL_BOOL:
        out.push_back({Packed::Integer, v.integer ? -1 : 0, 0, {}});
        break;
    case LEXAL_REAL32:
    case LEXAL_REAL64:
        out.push_back({Packed::Real, 0, v.real, {}});
        break;
    case LEXAL_STRING:
        out.push_back({Packed::String, 0, 0,
                       std::u16string_view(reinterpret_cast<const char16_t *>(v.text),
                                           v.text ? size_t(v.count) : 0)});
        break;
    case LEXAL_ARRAY:
        if (depth >= kMaxNesting)
            throw Failure{28, u"Out of stack space: sprintf: arrays nested too deeply"};
        for (int32_t i = 0; v.items && i < v.count; ++i)
            flatten(v.items[i], out, depth + 1);
        break;
    default: // dates, currency, objects, empty and null take no place in the list
        break;
    }
}

// Widens byte by byte, which is exact for the ASCII text that snprintf produces in the C locale.
std::u16string widen(std::string_view s)
{
    return std::u16string(s.begin(), s.end());
}

std::u16string decimal(int n)
{
    return widen(std::to_string(n));
}

// Messages for the error numbers thrown here; any other number reads as an invalid call.
std::u16string errorText(int number)
{
    switch (number) {
    case 6:
        return u"Overflow";
    case 13:
        return u"Type mismatch";
    case 28:
        return u"Out of stack space";
    case 450:
        return u"Wrong number of arguments or invalid property assignment";
    default:
        return u"Invalid procedure call or argument";
    }
}

/// Formats with the C library in the "C" locale, whatever locale the host process set.
class CLocale
{
public:
    // uselocale switches only this thread and returns its previous locale, which the destructor
    // restores. If the C locale could not be made, nothing is switched.
    CLocale()
        : m_previous(c() ? uselocale(c()) : locale_t(nullptr))
    {
    }
    ~CLocale()
    {
        if (c())
            uselocale(m_previous);
    }
    CLocale(const CLocale &) = delete;
    CLocale &operator=(const CLocale &) = delete;

private:
    /// Made once per thread (freed with it), as making it costs more than a short format.
    static locale_t c()
    {
        struct Owner
        {
            // A failed newlocale leaves a null locale, which c() returns and CLocale treats as
            // nothing to switch.
            locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
            ~Owner()
            {
                if (locale)
                    freelocale(locale);
            }
        };
        thread_local Owner owner;
        return owner.locale;
    }
    locale_t m_previous;
};

class Formatter
{
public:
    Formatter(std::u16string_view format, std::vector<Argument> args)
        : m_format(format)
        , m_args(std::move(args))
    {
    }

    // Copies plain text as it is and hands each conversion to convert, which moves i past it.
    // m_conversion counts every '%', "%%" included, so message numbers follow the order of '%'
    // signs in the format. The output length is checked against kMaxOutput after each conversion.
    std::u16string run()
    {
        const CLocale c;
        std::u16string out;
        size_t i = 0;
        while (i < m_format.size()) {
            const char16_t ch = m_format[i];
            if (ch != u'%') {
                out += ch;
                ++i;
                continue;
            }
            ++m_conversion;
            const size_t start = i++;
            if (i < m_format.size() && m_format[i] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            convert(start, i, out);
            if (out.size() > kMaxOutput)
                throw Failure{7, u"Out of memory: sprintf: the text would be too long"};
        }
        return out;
    }

private:
    // The message quotes the conversion's text, cut to 40 units plus "...", for example "Type
    // mismatch: sprintf conversion 2 ('%d') needs an integer, not a string".
    [[noreturn]] void fail(int number, size_t start, size_t end, const std::u16string &why) const
    {
        std::u16string spec(m_format.substr(start, std::min(end, m_format.size()) - start));
        if (spec.size() > 40)
            spec = spec.substr(0, 40) + u"...";
        throw Failure{number, errorText(number) + u": sprintf conversion " + decimal(m_conversion) +
                                  u" ('" + spec + u"') " + why};
    }

    // Arguments are consumed strictly in order; running out throws error 450.
    const Argument &next(size_t start, size_t end)
    {
        if (m_next >= m_args.size())
            fail(450, start, end, u"has no argument");
        return m_args[m_next++];
    }

    // When not wide, integers must lie between -2147483648 and 4294967295, so both signed and
    // unsigned 32-bit values pass. A real is accepted only when finite and whole, and is then
    // checked against the same bounds with hi exclusive, so 3.0 gives 3 and 3.5 fails with 13.
    int64_t integerOf(const Argument &a, size_t start, size_t end, bool wide)
    {
        if (a.packed == Packed::Integer) {
            if (!wide && (a.integer < -2147483648LL || a.integer > 4294967295LL))
                fail(6, start, end, u"is given an integer wider than 32 bits");
            return a.integer;
        }
        if (a.packed == Packed::String)
            fail(13, start, end, u"needs an integer, not a string");
        const double v = a.real;
        if (!std::isfinite(v) || v != std::trunc(v))
            fail(13, start, end, u"needs an integer, not a fraction");
        const double lo = wide ? -9223372036854775808.0 : -2147483648.0;
        const double hi = wide ? 9223372036854775808.0 : 4294967296.0;
        if (v < lo || v >= hi)
            fail(6, start, end, u"is given a number out of range");
        return int64_t(v);
    }

    // A '*' width or precision takes the next argument as a 32-bit integer and limits its
    // magnitude to kMaxWidth.
    int starArgument(size_t start, size_t end)
    {
        const int64_t v = integerOf(next(start, end), start, end, false);
        if (v > kMaxWidth || v < -kMaxWidth)
            fail(5, start, end, u"asks for a width or precision over 4096");
        return int(v);
    }

    void convert(size_t start, size_t &i, std::u16string &out)
    {
        auto at = [&](size_t k) -> char16_t { return k < m_format.size() ? m_format[k] : 0; };
        auto unfinished = [&] { fail(5, start, i, u"is unfinished"); };
        // a positional argument ("%1$d")
        size_t k = i;
        while (at(k) >= u'0' && at(k) <= u'9')
            ++k;
        // Only digits directly followed by '$' are positional; in "%5d" the scan stops at 'd', and
        // the 5 is read below as a width.
        if (k > i && at(k) == u'$')
            fail(5, start, k + 1, u"uses a positional argument, which is not supported");

        std::string flags;
        // Each flag is kept once, in the order first seen, and passed on to snprintf as written.
        while (at(i) == u'-' || at(i) == u'+' || at(i) == u' ' || at(i) == u'#' || at(i) == u'0') {
            if (flags.find(char(at(i))) == std::string::npos)
                flags += char(at(i));
            ++i;
        }
        int width = 0;
        if (at(i) == u'*') {
            ++i;
            width = starArgument(start, i);
            if (width < 0) { // a negative width means left-justified
                width = -width;
                if (flags.find('-') == std::string::npos)
                    flags += '-';
            }
        } else {
            // The limit is checked after each digit, so a long run of digits fails before width
            // can overflow.
            while (at(i) >= u'0' && at(i) <= u'9') {
                width = width * 10 + (at(i) - u'0');
                ++i;
                if (width > kMaxWidth)
                    fail(5, start, i, u"asks for a width over 4096");
            }
        }
        // -1 means no precision; a '.' followed by no digits gives 0, as in C.
        int precision = -1;
        if (at(i) == u'.') {
            ++i;
            precision = 0;
            if (at(i) == u'*') {
                ++i;
                precision = starArgument(start, i);
                if (precision < 0)
                    precision = -1; // as if none was given
            } else {
                while (at(i) >= u'0' && at(i) <= u'9') {
                    precision = precision * 10 + (at(i) - u'0');
                    ++i;
                    if (precision > kMaxWidth)
                        fail(5, start, i, u"asks for a precision over 4096");
                }
            }
        }
        // size prefixes; the wide ones take 64-bit integers
        int bits = 32;
        // hh gives 8 bits, h gives 16, ll and I64 give 64; a single l, L, w or I32 leaves 32.
        if (at(i) == u'h') {
            ++i;
            bits = 16;
            if (at(i) == u'h') {
                ++i;
                bits = 8;
            }
        } else if (at(i) == u'l') {
            ++i;
            if (at(i) == u'l') {
                ++i;
                bits = 64;
            }
        } else if (at(i) == u'L' || at(i) == u'w') {
            ++i;
        } else if (at(i) == u'I') {
            ++i;
            if (at(i) == u'6' && at(i + 1) == u'4') {
                i += 2;
                bits = 64;
            } else if (at(i) == u'3' && at(i + 1) == u'2') {
                i += 2;
            }
        }
        // A format that ends after the prefixes, such as "%5", fails as unfinished.
        if (i >= m_format.size())
            unfinished();
        const char16_t type = m_format[i++];
        switch (type) {
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o':
            integer(start, i, flags, width, precision, bits, char(type), out);
            return;
        case u'c':
        case u'C': {
            // The character is the argument's low 16 bits taken as one UTF-16 unit, so 65 gives
            // "A".
            const int64_t v = integerOf(next(start, i), start, i, bits == 64);
            std::u16string s(1, char16_t(uint16_t(v)));
            pad(s, flags, width, out);
            return;
        }
        case u'e':
        case u'E':
        case u'f':
        case u'F':
        case u'g':
        case u'G':
        case u'a':
        case u'A':
            real(start, i, flags, width, precision, char(type), out);
            return;
        case u's':
        case u'S': {
            const Argument &a = next(start, i);
            if (a.packed != Packed::String)
                fail(13, start, i, u"needs a string");
            std::u16string_view s = a.text;
            // Precision counts UTF-16 units. For "a" followed by a two-unit character, precision 2
            // would end between the units, so cut drops to 1 and only "a" remains.
            if (precision >= 0 && size_t(precision) < s.size()) {
                size_t cut = size_t(precision);
                // keep a surrogate pair whole
                if (cut > 0 && s[cut - 1] >= 0xD800 && s[cut - 1] < 0xDC00)
                    --cut;
                s = s.substr(0, cut);
            }
            pad(std::u16string(s), flags, width, out);
            return;
        }
        // Each of these cases throws, so none falls into the next.
        case u'n':
            fail(5, start, i, u"would write through an argument, which is not supported");
        case u'p':
            fail(5, start, i, u"prints a pointer, which is not supported");
        default:
            fail(5, start, i, u"is not a known conversion");
        }
    }

    // Pads only with spaces, even under the '0' flag; '-' puts the padding on the right.
    static void pad(const std::u16string &s, const std::string &flags, int width,
                    std::u16string &out)
    {
        const size_t fill = size_t(width) > s.size() ? size_t(width) - s.size() : 0;
        if (flags.find('-') != std::string::npos) {
            out += s;
            out.append(fill, u' ');
        } else {
            out.append(fill, u' ');
            out += s;
        }
    }

    void integer(size_t start, size_t end, const std::string &flags, int width, int precision,
                 int bits, char type, std::u16string &out)
    {
        // The value is first cut to the prefix's size, so "%hhd" of 300 prints 44 and "%x" of -1
        // prints ffffffff. The spec always uses ll, so snprintf receives a long long or an
        // unsigned long long whatever the prefix.
        const int64_t v = integerOf(next(start, end), start, end, bits == 64);
        const bool isSigned = type == 'd' || type == 'i';
        long long value = 0;
        unsigned long long bitsValue = 0;
        switch (bits) {
        case 8:
            value = int8_t(v);
            bitsValue = uint8_t(v);
            break;
        case 16:
            value = int16_t(v);
            bitsValue = uint16_t(v);
            break;
        case 32:
            value = int32_t(v);
            bitsValue = uint32_t(v);
            break;
        default:
            value = v;
            bitsValue = uint64_t(v);
            break;
        }
        // Width always goes through '*', so "%-5d" becomes "%-*lld" called with 5.
        std::string spec = "%" + flags + "*";
        if (precision >= 0)
            spec += ".*";
        spec += "ll";
        spec += type;
        emit(spec, width, precision, isSigned, value, bitsValue, out);
    }

    void real(size_t start, size_t end, const std::string &flags, int width, int precision,
              char type, std::u16string &out)
    {
        const Argument &a = next(start, end);
        if (a.packed == Packed::String)
            fail(13, start, end, u"needs a number, not a string");
        // An integer argument is formatted as a double.
        const double v = a.packed == Packed::Integer ? double(a.integer) : a.real;
        std::string spec = "%" + flags + "*";
        if (precision >= 0)
            spec += ".*";
        spec += type;
        // Most results fit in 128 bytes; a longer one, such as "%.300f", is formatted again into a
        // buffer of the size snprintf reported.
        char small[128];
        int n = precision >= 0
                    ? std::snprintf(small, sizeof small, spec.c_str(), width, precision, v)
                    : std::snprintf(small, sizeof small, spec.c_str(), width, v);
        if (n < 0)
            fail(5, start, end, u"cannot be formatted");
        if (size_t(n) < sizeof small) {
            out += widen(std::string_view(small, size_t(n)));
            return;
        }
        std::vector<char> big(size_t(n) + 1);
        n = precision >= 0
                ? std::snprintf(big.data(), big.size(), spec.c_str(), width, precision, v)
                : std::snprintf(big.data(), big.size(), spec.c_str(), width, v);
        out += widen(std::string_view(big.data(), size_t(std::max(n, 0))));
    }

    static void emit(const std::string &spec, int width, int precision, bool isSigned,
                     long long value, unsigned long long bitsValue, std::u16string &out)
    {
        // width and precision are at most 4096, so the text fits
        char buffer[2 * kMaxWidth + 64];
        const size_t size = sizeof buffer;
        int n = 0;
        if (precision >= 0)
            n = isSigned ? std::snprintf(buffer, size, spec.c_str(), width, precision, value)
                         : std::snprintf(buffer, size, spec.c_str(), width, precision, bitsValue);
        else
            n = isSigned ? std::snprintf(buffer, size, spec.c_str(), width, value)
                         : std::snprintf(buffer, size, spec.c_str(), width, bitsValue);
        // A negative return adds nothing, and a result longer than the buffer is cut to what the
        // buffer holds.
        if (n > 0)
            out += widen(std::string_view(buffer, std::min(size_t(n), size - 1)));
    }

    std::u16string_view m_format;
    std::vector<Argument> m_args;
    size_t m_next = 0;
    // The count of '%' signs seen so far, used only in messages.
    int m_conversion = 0;
};

} // namespace

std::u16string fromUtf8(const char *text)
{
    // only ASCII messages are made here
    std::u16string out;
    for (const char *p = text; *p; ++p)
        out += char16_t(static_cast<unsigned char>(*p));
    return out;
}

// All arguments are flattened before any formatting, so an array nested too deeply fails even when
// the format never reaches it. A Failure thrown below is returned unchanged, and running out of
// memory becomes error 7.
std::variant<std::u16string, Failure> format(std::u16string_view text,
                                             std::span<const LexalValue> args)
{
    try {
        std::vector<Argument> flat;
        for (const LexalValue &v : args)
            flatten(v, flat, 0);
        Formatter f(text, std::move(flat));
        return f.run();
    } catch (const Failure &failure) {
        return failure;
    } catch (const std::bad_alloc &) {
        return Failure{7, u"Out of memory"};
    }
}

} // namespace Lexal
