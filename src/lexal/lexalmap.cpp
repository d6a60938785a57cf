/*
 * Maps UTF-16 text under a locale and a set of flag bits with ICU, and turns StrConv conversion
 * bits into those flags. mapString takes one of two paths. With the sort-key bit it returns a
 * collator sort key repacked as UTF-16 units. Otherwise it applies case mapping, then the kana,
 * width and Chinese transliterations in a fixed order, then proper case and byte reversal, and
 * cuts the result at its first zero unit.
 */
#include "lexal/lexalmap.h"

#include "lexal/lexalpicture.h"

#include <unicode/coll.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>

namespace Lexal {

namespace {

// Bits of mapString's flags; kLower and kUpper set together ask for proper case rather than either
// case, and the two ignore bits are read only on the sort-key path.
constexpr uint32_t kLower = 0x100;
constexpr uint32_t kUpper = 0x200;
constexpr uint32_t kSortKey = 0x400;
constexpr uint32_t kByteReverse = 0x800;
constexpr uint32_t kHiragana = 0x100000;
constexpr uint32_t kKatakana = 0x200000;
constexpr uint32_t kHalfWidth = 0x400000;
constexpr uint32_t kFullWidth = 0x800000;
constexpr uint32_t kLinguisticCasing = 0x1000000;
constexpr uint32_t kSimplified = 0x2000000;
constexpr uint32_t kTraditional = 0x4000000;
constexpr uint32_t kIgnoreCase = 1;
constexpr uint32_t kIgnoreNonSpace = 2;

/// Transliterators are costly to make and not to be shared between threads.
const icu::Transliterator *transliterator(const char16_t *id)
{
    // A failed createInstance is stored as a null pointer, so that id is not tried again on this
    // thread and apply skips it.
    thread_local std::map<std::u16string, std::unique_ptr<icu::Transliterator>> made;
    auto it = made.find(id);
    if (it == made.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> t(
            icu::Transliterator::createInstance(icu::UnicodeString(id), UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            t.reset();
        it = made.emplace(id, std::move(t)).first;
    }
    return it->second.get();
}

void apply(const char16_t *id, icu::UnicodeString &s)
{
    if (const icu::Transliterator *t = transliterator(id))
        t->transliterate(s);
}

} // namespace

std::u16string mapString(uint32_t lcid, uint32_t flags, std::u16string_view source)
{
    if (source.empty())
        return {};
    const std::optional<std::string> name = localeOfId(lcid);
    if (!name)
        return {};
    const icu::Locale locale(name->c_str());
    // Proper case lowercases the whole string first: the upper bit is cleared so the lower branch
    // runs, and word starts are raised after the transliterations.
    const bool proper = (flags & kLower) && (flags & kUpper);
    if (proper)
        flags &= ~kUpper;
    icu::UnicodeString s(source.data(), int32_t(source.size()));

    if (flags & kSortKey) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status))
            return {};
        if (flags & kIgnoreCase)
            c->setStrength(icu::Collator::SECONDARY);
        // With both ignore bits the result is PRIMARY, because this second setStrength wins.
        if (flags & kIgnoreNonSpace)
            c->setStrength(icu::Collator::PRIMARY);
        // A first call with no buffer returns the key length, which counts ICU's terminating zero
        // byte.
        const int32_t n = c->getSortKey(s, nullptr, 0);
        std::string key(size_t(n), '\0');
        c->getSortKey(s, reinterpret_cast<uint8_t *>(key.data()), n);
        // the key bytes read as UTF-16 units, up to the first zero unit
        std::u16string out;
        for (size_t i = 0; i + 1 < key.size(); i += 2) {
            // Bytes pair low first, so 0x2A then 0x31 give the unit 0x312A; an odd last byte is
            // dropped.
            const char16_t unit = char16_t(uint8_t(key[i]) | (uint16_t(uint8_t(key[i + 1])) << 8));
            if (unit == 0)
                break;
            out += unit;
        }
        return out;
    }

    // Without the linguistic bit, case mapping uses the root locale, so no locale-specific casing
    // applies.
    const icu::Locale &casing = (flags & kLinguisticCasing) ? locale : icu::Locale::getRoot();
    if (flags & kLower)
        s.toLower(casing);
    else if (flags & kUpper)
        s.toUpper(casing);
    if (flags & kHiragana)
        apply(u"Katakana-Hiragana", s);
    if (flags & kKatakana)
        apply(u"Hiragana-Katakana", s);
    if (flags & kHalfWidth)
        apply(u"Fullwidth-Halfwidth", s);
    if (flags & kFullWidth)
        apply(u"Halfwidth-Fullwidth", s);
    if (flags & kSimplified)
        apply(u"Traditional-Simplified", s);
    if (flags & kTraditional)
        apply(u"Simplified-Traditional", s);

    std::u16string out(s.getBuffer(), size_t(s.length()));
    if (proper) {
        // Each letter at the start or after whitespace or a zero unit is raised by u_toupper, unit
        // by unit and not by locale: "hELLO wORLD" gives "Hello World".
        bool wordStart = true;
        for (char16_t &c : out) {
            if (wordStart && u_isalpha(c))
                c = char16_t(u_toupper(c));
            wordStart = u_isspace(c) || c == 0;
        }
    }
    if (flags & kByteReverse) {
        // Swaps the two bytes of each unit, so 0x0041 becomes 0x4100.
        for (char16_t &c : out)
            c = char16_t((c >> 8) | (c << 8));
    }
    const size_t zero = out.find(char16_t(0));
    if (zero != std::u16string::npos)
        out.resize(zero);
    return out;
}

uint32_t mappingFlagsOf(uint32_t conversion)
{
    // Each entry pairs a conversion bit with the flag it sets; unlisted bits are ignored, and 3
    // gives kUpper | kLower, which mapString reads as proper case.
    static const std::pair<uint32_t, uint32_t> kBits[] = {
        {1, kUpper},          {2, kLower},           {4, kFullWidth},
        {8, kHalfWidth},      {0x10, kKatakana},     {0x20, kHiragana},
        {0x100, kSimplified}, {0x200, kTraditional}, {0x400, kLinguisticCasing}};
    uint32_t flags = 0;
    for (const auto &[bit, flag] : kBits) {
        if (conversion & bit)
            flags |= flag;
    }
    return flags;
}

} // namespace Lexal
