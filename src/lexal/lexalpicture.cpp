/*
 * Turns Windows-style date and time pictures, or a locale's default pattern, into ICU
 * SimpleDateFormat patterns and formats date serials with them. tokens splits a picture into field
 * runs and literal text. translatePicture drops fields the flags exclude and rewrites each token
 * as pattern text. formatMoment drives this. It converts the serial to ICU milliseconds, resolves
 * the locale, and for pictures asks ICU for the year and day period. It then formats in GMT on a
 * proleptic Gregorian calendar.
 */
#include "lexal/lexalpicture.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uloc.h>

#include <cmath>
#include <memory>
#include <vector>

namespace Lexal {

namespace {

// Time and date flag bits share values (kTimeNoSeconds and kDateLongDate are both 2); PictureKind
// decides which set is meant.
constexpr uint32_t kTimeNoMinutesOrSeconds = 1;
constexpr uint32_t kTimeNoSeconds = 2;
constexpr uint32_t kTimeNoTimeMarker = 4;
constexpr uint32_t kTimeForce24Hour = 8;
constexpr uint32_t kDateLongDate = 2;
constexpr uint32_t kDateUseAltCalendar = 4;
constexpr uint32_t kDateYearMonth = 8;

// One run of a picture: a field letter with its repeat count, or, with letter 0, literal text.
struct Token
{
    char16_t letter = 0; ///< 0 for literal text
    size_t count = 0;
    std::u16string literal;
};

bool isField(char16_t c, PictureKind kind)
{
    if (kind == PictureKind::Date)
        return c == u'd' || c == u'M' || c == u'y' || c == u'g';
    return c == u'h' || c == u'H' || c == u'm' || c == u's' || c == u't';
}

std::vector<Token> tokens(std::u16string_view picture, PictureKind kind)
{
    std::vector<Token> out;
    // Adjacent literal pieces merge into one token, so dropping a field later removes its whole
    // separator at once.
    auto literal = [&](std::u16string_view s) {
        if (out.empty() || out.back().letter != 0)
            out.push_back({});
        out.back().literal += s;
    };
    size_t i = 0;
    while (i < picture.size()) {
        const char16_t c = picture[i];
        if (c == u'\'') {
            ++i;
            // Outside quotes '' yields one quote; inside quoted text '' is also a quote and a lone
            // ' closes the text.
            if (i < picture.size() && picture[i] == u'\'') { // '' is a quote
                literal(u"'");
                ++i;
                continue;
            }
            std::u16string text;
            while (i < picture.size()) {
                if (picture[i] == u'\'') {
                    if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
                        text += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += picture[i++];
            }
            literal(text); // an unclosed quote runs to the end
            continue;
        }
        if (isField(c, kind)) {
            size_t n = 0;
            // A run of one letter becomes one token: "hh:mm" gives h×2, ':', m×2.
            while (i < picture.size() && picture[i] == c) {
                ++n;
                ++i;
            }
            out.push_back({c, n, {}});
            continue;
        }
        literal(std::u16string_view(&picture[i], 1));
        ++i;
    }
    return out;
}

// Writes text in ICU quoting with inner quotes doubled; empty text writes nothing, since '' would
// print a quote.
void quote(std::u16string_view text, std::u16string &out)
{
    if (text.empty())
        return;
    out += u'\'';
    for (char16_t c : text) {
        if (c == u'\'')
            out += u"''";
        else
            out += c;
    }
    out += u'\'';
}

std::u16string repeat(char16_t c, size_t n)
{
    return std::u16string(n, c);
}

std::u16string fromUnicode(const icu::UnicodeString &s)
{
    return std::u16string(s.getBuffer(), size_t(s.length()));
}

icu::UnicodeString toUnicode(std::u16string_view s)
{
    return icu::UnicodeString(s.data(), int32_t(s.size()));
}

constexpr double kFirstSerial = -657434.0; // 1 January 100
constexpr double kLastSerial = 2958466.0;  // the day after 31 December 9999
constexpr double kUnixEpochSerial = 25569.0;

/// The serial as ICU's milliseconds, the time of day counted forward also before 1899.
std::optional<double> udateOf(double serial)
{
    // NaN, infinities and out-of-range serials are rejected. The time uses the absolute fraction,
    // so -1.25 is day -1 at 06:00, not day -2 at 18:00. For example, 25569.5 gives 43200 s, that
    // is 43200000 ms, noon on the Unix epoch day. Rounding to whole seconds can carry into the
    // next day.
    if (!std::isfinite(serial) || serial <= kFirstSerial - 1 || serial >= kLastSerial)
        return std::nullopt;
    const double days = std::trunc(serial);
    const double fraction = std::fabs(serial - days);
    const double seconds = std::round(fraction * 86400.0);
    return (days - kUnixEpochSerial) * 86400000.0 + seconds * 1000.0;
}

/// Patterns from ICU use a narrow no-break space before the day period in some locales; file
/// names read better, and match other tools, with a plain space.
std::u16string plainSpaces(std::u16string s)
{
    for (char16_t &c : s) {
        if (c == 0x202F || c == 0x00A0)
            c = u' ';
    }
    return s;
}

// Builds the locale's pattern when no picture is given: dates from the full or short style or a
// generated year-month pattern, times from a skeleton.
std::u16string defaultPattern(PictureKind kind, uint32_t flags, const icu::Locale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    if (kind == PictureKind::Date) {
        if (flags & kDateYearMonth) {
            std::unique_ptr<icu::DateTimePatternGenerator> g(
                icu::DateTimePatternGenerator::createInstance(locale, status));
            if (U_FAILURE(status))
                return {};
            return fromUnicode(g->getBestPattern(u"yMMMM", status));
        }
        std::unique_ptr<icu::DateFormat> f(icu::DateFormat::createDateInstance(
            (flags & kDateLongDate) ? icu::DateFormat::kFull : icu::DateFormat::kShort, locale));
        auto *simple = dynamic_cast<icu::SimpleDateFormat *>(f.get());
        if (!simple)
            return {};
        icu::UnicodeString pattern;
        std::u16string p = fromUnicode(simple->toPattern(pattern));
        if (!(flags & kDateLongDate)) {
            // the short date keeps all digits of the year
            const size_t at = p.find(u"yy");
            if (at != std::u16string::npos && p.find(u"yyy") == std::u16string::npos)
                p.erase(at, 1);
        }
        return p;
    }
    // In an ICU skeleton j is the locale's preferred hour and H forces 24 hours; by default the
    // skeleton is "jmmss".
    std::u16string skeleton = (flags & kTimeForce24Hour) ? u"H" : u"j";
    if (!(flags & kTimeNoMinutesOrSeconds)) {
        skeleton += u"mm";
        if (!(flags & kTimeNoSeconds))
            skeleton += u"ss";
    }
    std::unique_ptr<icu::DateTimePatternGenerator> g(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status))
        return {};
    std::u16string p = fromUnicode(g->getBestPattern(toUnicode(skeleton), status));
    if (U_FAILURE(status))
        return {};
    if (flags & kTimeNoTimeMarker) {
        // drop the day period and the blank beside it (outside quoted text)
        std::u16string kept;
        bool quoted = false;
        for (size_t i = 0; i < p.size(); ++i) {
            // A doubled quote toggles twice, leaving the quoted state unchanged.
            if (p[i] == u'\'')
                quoted = !quoted;
            if (!quoted && (p[i] == u'a' || p[i] == u'b' || p[i] == u'B')) {
                // Blanks before the period are removed; blanks after it only when nothing is kept
                // yet, that is when the period leads the pattern.
                while (!kept.empty() && (kept.back() == u' ' || kept.back() == 0x202F))
                    kept.pop_back();
                while (i + 1 < p.size() && (p[i + 1] == u' ' || p[i + 1] == 0x202F) && kept.empty())
                    ++i;
                continue;
            }
            kept += p[i];
        }
        p = kept;
    }
    return p;
}

} // namespace

std::u16string translatePicture(std::u16string_view picture, PictureKind kind, uint32_t flags,
                                const PictureMoment &moment)
{
    std::vector<Token> list = tokens(picture, kind);
    // Seconds go with either no-seconds bit, minutes only with no-minutes-or-seconds, and t with
    // no-time-marker.
    if (kind == PictureKind::Time) {
        auto dropped = [&](const Token &t) {
            if (t.letter == u's')
                return (flags & (kTimeNoSeconds | kTimeNoMinutesOrSeconds)) != 0;
            if (t.letter == u'm')
                return (flags & kTimeNoMinutesOrSeconds) != 0;
            if (t.letter == u't')
                return (flags & kTimeNoTimeMarker) != 0;
            return false;
        };
        std::vector<Token> kept;
        bool dropNextLiteral = false;
        for (const Token &t : list) {
            // A dropped field takes the literal before it, or the one after only when it comes
            // first: with no seconds, "hh:mm:ss tt" becomes "hh:mm tt".
            if (t.letter != 0 && dropped(t)) {
                if (!kept.empty() && kept.back().letter == 0)
                    kept.pop_back(); // the separator before it
                else if (kept.empty())
                    dropNextLiteral = true; // first field: the separator after it
                continue;
            }
            if (t.letter == 0 && dropNextLiteral) {
                dropNextLiteral = false;
                continue;
            }
            // Any kept token ends the chance to drop a following literal.
            dropNextLiteral = false;
            kept.push_back(t);
        }
        list = std::move(kept);
    }
    std::u16string out;
    for (const Token &t : list) {
        switch (t.letter) {
        case 0:
            quote(t.literal, out);
            break;
        case u'd':
            // Counts above four map like four; three and four d give the weekday, short or full.
            out += t.count == 1 ? u"d" : t.count == 2 ? u"dd" : t.count == 3 ? u"EEE" : u"EEEE";
            break;
        case u'M':
            out += repeat(u'M', std::min<size_t>(t.count, 4));
            break;
        case u'y':
            // A single y has no ICU letter, so the moment's year goes in as quoted text: 2005
            // gives '5'. Three or more y become four.
            if (t.count == 1) {
                const std::string digits = std::to_string(std::abs(moment.year) % 100);
                quote(std::u16string(digits.begin(), digits.end()), out);
            } else {
                out += t.count == 2 ? u"yy" : u"yyyy";
            }
            break;
        case u'g':
            out += u"G";
            break;
        case u'h':
        case u'H':
            out +=
                repeat((flags & kTimeForce24Hour) ? u'H' : t.letter, std::min<size_t>(t.count, 2));
            break;
        case u'm':
        case u's':
            out += repeat(t.letter, std::min<size_t>(t.count, 2));
            break;
        case u't':
            // A single t becomes the designator's first letter as literal text; two or more give
            // ICU's day period.
            if (t.count == 1)
                quote(moment.amPmInitial, out);
            else
                out += u"a";
            break;
        }
    }
    return out;
}

std::optional<std::string> localeOfId(uint32_t lcid)
{
    // These ids take the process default locale; an empty, C or POSIX default becomes en_US.
    if (lcid == 0 || lcid == 0x400 || lcid == 0x800) {
        const std::string name = uloc_getDefault();
        if (name.empty() || name == "c" || name == "C" || name.rfind("en_US_POSIX", 0) == 0)
            return std::string("en_US");
        return name;
    }
    char buffer[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    // One byte under capacity is passed so the zero-filled buffer stays terminated.
    const int32_t n = uloc_getLocaleForLCID(lcid, buffer, int32_t(sizeof buffer) - 1, &status);
    if (U_FAILURE(status) || n <= 0)
        return std::nullopt;
    return std::string(buffer, size_t(n));
}

std::u16string formatMoment(PictureKind kind, uint32_t lcid, uint32_t flags, double serial,
                            std::optional<std::u16string_view> picture)
{
    const std::optional<double> when = udateOf(serial);
    const std::optional<std::string> name = localeOfId(lcid);
    if (!when || !name)
        return {};
    std::string localeName = *name;
    // Gregorian is forced unless a date asks for the alternative calendar; the keyword starts with
    // '@', or joins existing keywords with ';'.
    if (!(kind == PictureKind::Date && (flags & kDateUseAltCalendar)))
        localeName += localeName.find('@') == std::string::npos ? "@calendar=gregorian"
                                                                : ";calendar=gregorian";
    const icu::Locale locale(localeName.c_str());
    UErrorCode status = U_ZERO_ERROR;
    std::u16string pattern;
    if (picture && !picture->empty()) {
        PictureMoment moment;
        // Formatting "y|a" yields the year and day period, as in "2005|PM", for the picture's
        // single y and t.
        icu::SimpleDateFormat fields(u"y|a", locale, status);
        if (U_FAILURE(status))
            return {};
        fields.adoptTimeZone(icu::TimeZone::createTimeZone(u"GMT"));
        icu::UnicodeString both;
        fields.format(*when, both);
        const std::u16string text = fromUnicode(both);
        const size_t bar = text.find(u'|');
        if (bar != std::u16string::npos) {
            moment.year = std::atoi(std::string(text.begin(), text.begin() + long(bar)).c_str());
            if (bar + 1 < text.size())
                moment.amPmInitial = text.substr(bar + 1, 1);
        }
        pattern = translatePicture(*picture, kind, flags, moment);
    } else {
        pattern = plainSpaces(defaultPattern(kind, flags, locale));
    }
    // Reset so the check below reflects only this constructor.
    status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(toUnicode(pattern), locale, status);
    if (U_FAILURE(status))
        return {};
    // GMT keeps the serial's clock time from being shifted by the local zone.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(u"GMT"));
    if (auto *gregorian = dynamic_cast<icu::GregorianCalendar *>(
            const_cast<icu::Calendar *>(format.getCalendar())))
        gregorian->setGregorianChange(-1e300, status); // proleptic, like the serials
    icu::UnicodeString out;
    format.format(*when, out);
    return fromUnicode(out);
}

} // namespace Lexal
