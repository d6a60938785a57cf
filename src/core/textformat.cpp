/*
 * Implements a printf-like formatter over UTF-16 and helpers that write fields of tab-separated
 * text. formatInto walks the format, parses flags, width, precision and length modifiers of each
 * conversion, and routes its argument to putNumber, putText or putPadded, all writing into one
 * Sink that cuts output at the buffer's end. format sizes a QString buffer, calls formatInto and
 * doubles the buffer when the output may have been cut. An argument whose kind does not fit its
 * conversion prints "<?>", and the argument counter still advances, so later conversions keep
 * their own arguments. tsvField escapes a field; appendTsvField tries the plain copy of
 * writePlainTsvField first and falls back to it.
 */
#include "textformat.h"

#include "filename.h"

#include <QVarLengthArray>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace TextFormat {

namespace {

/// Appends to a fixed buffer and silently drops what does not fit.
class Sink
{
public:
    // One slot is held back for the terminating null that finish writes, so capacity must be at
    // least 1.
    Sink(char16_t *buffer, qsizetype capacity)
        : m_buffer(buffer)
        , m_limit(capacity - 1)
    {
    }
    void put(char16_t c)
    {
        if (m_size < m_limit)
            m_buffer[m_size++] = c;
    }
    void repeat(char16_t c, qsizetype n)
    {
        for (qsizetype i = 0; i < n; ++i)
            put(c);
    }
    // Once this holds, formatInto stops reading the format, since further puts would be dropped
    // anyway.
    bool full() const { return m_size >= m_limit; }
    qsizetype finish()
    {
        m_buffer[m_size] = 0;
        return m_size;
    }

private:
    char16_t *m_buffer;
    qsizetype m_limit;
    qsizetype m_size = 0;
};

struct Spec
{
    bool left = false;
    bool plus = false;
    bool space = false;
    bool zero = false;
    bool alternate = false;
    int width = 0;
    int precision = -1;
    bool narrow = false; // "h": %hs is an 8-bit text
    bool wide = false;   // "l" or "w": %ls is a UTF-16 text
};

void putPadded(Sink &out, const Spec &spec, const char16_t *body, qsizetype size, char16_t sign,
               bool numeric)
{
    // Example: width 6 with sign '-' and body "42" gives total 3 and pad 3, printing "   -42", or
    // "-00042" with the 0 flag, or "-42   " with the - flag. Zero padding goes after the sign and
    // only for numbers.
    const qsizetype total = size + (sign ? 1 : 0);
    const qsizetype pad = spec.width > total ? spec.width - total : 0;
    if (!spec.left && !(spec.zero && numeric))
        out.repeat(u' ', pad);
    if (sign)
        out.put(sign);
    if (!spec.left && spec.zero && numeric)
        out.repeat(u'0', pad);
    for (qsizetype i = 0; i < size; ++i)
        out.put(body[i]);
    if (spec.left)
        out.repeat(u' ', pad);
}

void putNumber(Sink &out, const Spec &spec, char16_t type, const Arg &arg)
{
    char16_t digits[72];
    qsizetype n = 0;
    char16_t sign = 0;
    unsigned long long value = 0;
    if (type == u'd' || type == u'i') {
        const long long v = arg.asSigned();
        // Negating through unsigned keeps the magnitude of LLONG_MIN, which has no positive long
        // long.
        value =
            v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        sign = v < 0 ? u'-' : spec.plus ? u'+' : spec.space ? u' ' : 0;
    } else {
        value = arg.asUnsigned();
        if (arg.kind() == Arg::Kind::Signed && arg.asSigned() < 0)
            value &= 0xFFFFFFFFULL; // a negative int prints as its 32-bit pattern, as in C
    }
    const unsigned base = (type == u'x' || type == u'X') ? 16 : type == u'o' ? 8 : 10;
    const char16_t *alphabet = type == u'X' ? u"0123456789ABCDEF" : u"0123456789abcdef";
    char16_t reversed[64];
    qsizetype r = 0;
    do {
        reversed[r++] = alphabet[value % base];
        value /= base;
    } while (value != 0);
    // Precision 0 with value 0 prints no digits, as in C.
    if (spec.precision == 0 && r == 1 && reversed[0] == u'0')
        r = 0;
    // The prefix comes before the precision zeros: %#.4x of 255 gives "0x", then "00", then "ff",
    // making "0x00ff". Only hex gets a prefix; # changes nothing for octal.
    if (spec.alternate && base == 16 && r > 0) {
        digits[n++] = u'0';
        digits[n++] = type;
    }
    // Precision zeros stop once digits holds 40 units, which keeps prefix, zeros and up to 22
    // octal digits within its 72.
    for (qsizetype z = r; z < spec.precision && n < 40; ++z)
        digits[n++] = u'0';
    while (r > 0)
        digits[n++] = reversed[--r];
    Spec s = spec;
    // A given precision turns off zero padding, as in C.
    if (spec.precision >= 0)
        s.zero = false;
    putPadded(out, s, digits, n, sign, true);
}

void putText(Sink &out, const Spec &spec, const Arg &arg, bool eightBit)
{
    if (!eightBit) {
        qsizetype size = arg.size();
        if (spec.precision >= 0 && spec.precision < size)
            size = spec.precision;
        putPadded(out, spec, arg.text16(), size, 0, false);
        return;
    }
    // UTF-8 to UTF-16 on the fly; invalid bytes print as U+FFFD.
    // A plain array: GCC's -O2 flow analysis sees QVarLengthArray as maybe-uninitialised.
    char16_t units[4098];
    // units holds 4096 units plus room for one surrogate pair begun at 4095; longer text is cut
    // there.
    qsizetype count = 0;
    const auto *s = reinterpret_cast<const unsigned char *>(arg.text8());
    const qsizetype size = arg.size();
    for (qsizetype i = 0; i < size && count < 4096;) {
        const unsigned char c = s[i];
        char32_t cp = 0xFFFD;
        int len = 1;
        // Each branch needs its continuation bytes present and well-formed; a lead byte without
        // them becomes U+FFFD and consumes one byte, so the next byte is tried as a lead.
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < size && (s[i + 1] & 0xC0) == 0x80) {
            cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
            len = 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < size && (s[i + 1] & 0xC0) == 0x80 &&
                   (s[i + 2] & 0xC0) == 0x80) {
            cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            len = 3;
        } else if ((c & 0xF8) == 0xF0 && i + 3 < size && (s[i + 1] & 0xC0) == 0x80 &&
                   (s[i + 2] & 0xC0) == 0x80 && (s[i + 3] & 0xC0) == 0x80) {
            cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) |
                 (s[i + 3] & 0x3F);
            len = 4;
        }
        if (cp > 0x10FFFF)
            cp = 0xFFFD;
        // Code points above U+FFFF become a surrogate pair: F0 9F 98 80 decodes to 0x1F600 and is
        // stored as D83D DE00.
        if (cp >= 0x10000) {
            units[count++] = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            units[count++] = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            units[count++] = char16_t(cp);
        }
        i += len;
    }
    qsizetype n = count;
    if (spec.precision >= 0 && spec.precision < n)
        n = spec.precision;
    putPadded(out, spec, units, n, 0, false);
}

void putMismatch(Sink &out)
{
    // The range over the literal includes its terminating null, which the test skips.
    for (char16_t c : u"<?>")
        if (c)
            out.put(c);
}

} // namespace

qsizetype formatInto(char16_t *buffer, qsizetype capacity, QStringView format, const Arg *args,
                     qsizetype argCount)
{
    Sink out(buffer, capacity);
    qsizetype next = 0;
    const qsizetype size = format.size();
    for (qsizetype i = 0; i < size && !out.full(); ++i) {
        const char16_t c = format[i].unicode();
        // A % as the last unit prints as itself.
        if (c != u'%' || i + 1 >= size) {
            out.put(c);
            continue;
        }
        const qsizetype start = i;
        ++i;
        if (format[i] == u'%') {
            out.put(u'%');
            continue;
        }
        Spec spec;
        for (; i < size; ++i) {
            const char16_t f = format[i].unicode();
            if (f == u'-')
                spec.left = true;
            else if (f == u'+')
                spec.plus = true;
            else if (f == u' ')
                spec.space = true;
            else if (f == u'0')
                spec.zero = true;
            else if (f == u'#')
                spec.alternate = true;
            else
                break;
        }
        // Width and precision are capped at 4096, so long digit runs cannot overflow int.
        for (; i < size && format[i] >= u'0' && format[i] <= u'9'; ++i)
            spec.width = std::min(spec.width * 10 + (format[i].unicode() - u'0'), 4096);
        if (i < size && format[i] == u'.') {
            spec.precision = 0;
            for (++i; i < size && format[i] >= u'0' && format[i] <= u'9'; ++i)
                spec.precision = std::min(spec.precision * 10 + (format[i].unicode() - u'0'), 4096);
        }
        // h marks 8-bit text and l, w, L, q, j, z and t mark wide text; I64 is skipped. None of
        // them changes the size of a number, which comes from the argument itself.
        for (; i < size; ++i) {
            const char16_t m = format[i].unicode();
            if (m == u'h')
                spec.narrow = true;
            else if (m == u'l' || m == u'w' || m == u'L' || m == u'q' || m == u'j' || m == u'z' ||
                     m == u't')
                spec.wide = true;
            else if (m == u'I' && i + 2 < size && format[i + 1] == u'6' && format[i + 2] == u'4')
                i += 2;
            else
                break;
        }
        if (i >= size) {
            // An unfinished conversion prints as it stands.
            for (qsizetype k = start; k < size; ++k)
                out.put(format[k].unicode());
            break;
        }
        const char16_t type = format[i].unicode();
        // A conversion past the last argument gets null here and prints "<?>".
        const Arg *arg = next < argCount ? &args[next] : nullptr;
        switch (type) {
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o':
            ++next;
            if (arg && (arg->kind() == Arg::Kind::Signed || arg->kind() == Arg::Kind::Unsigned))
                putNumber(out, spec, type, *arg);
            else
                putMismatch(out);
            break;
        case u'c':
        case u'C':
            ++next;
            if (arg && (arg->kind() == Arg::Kind::Signed || arg->kind() == Arg::Kind::Unsigned)) {
                // The value is cut to 16 bits, so a code point above U+FFFF does not print whole.
                const char16_t ch = char16_t(arg->asUnsigned());
                putPadded(out, spec, &ch, 1, 0, false);
            } else {
                putMismatch(out);
            }
            break;
        case u's':
        case u'S': {
            ++next;
            // Each text kind still prints with its own decoder when it disagrees with the
            // requested width, so eightBit only decides which branch matches first; non-text
            // arguments print "<?>".
            const bool eightBit = (type == u'S' && !spec.wide) || spec.narrow;
            if (arg && arg->kind() == Arg::Kind::Text16 && !eightBit)
                putText(out, spec, *arg, false);
            else if (arg && arg->kind() == Arg::Kind::Text8 && eightBit)
                putText(out, spec, *arg, true);
            else if (arg && arg->kind() == Arg::Kind::Text8)
                putText(out, spec, *arg, true); // an 8-bit text given for %s still prints
            else if (arg && arg->kind() == Arg::Kind::Text16)
                putText(out, spec, *arg, false);
            else
                putMismatch(out);
            break;
        }
        default:
            // Unknown conversions print as they stand and take no argument.
            for (qsizetype k = start; k <= i; ++k)
                out.put(format[k].unicode());
            break;
        }
    }
    return out.finish();
}

QString format(QStringView format, std::initializer_list<Arg> args)
{
    // The first guess is twice the format, plus 256, plus every text argument's length. Example:
    // "%5d" with 42 gives 262, and the result "   42" has 5 units, below 261, so it is returned at
    // once.
    qsizetype capacity = format.size() * 2 + 256;
    for (const Arg &a : args)
        capacity += a.kind() == Arg::Kind::Text16 || a.kind() == Arg::Kind::Text8 ? a.size() : 0;
    while (true) {
        QString out(capacity, Qt::Uninitialized);
        const qsizetype n = formatInto(reinterpret_cast<char16_t *>(out.data()), capacity, format,
                                       args.begin(), qsizetype(args.size()));
        // A result that filled the buffer may have been cut: try again with more room.
        if (n < capacity - 1 || capacity > (qsizetype(1) << 26)) {
            out.truncate(n);
            return out;
        }
        capacity *= 2;
    }
}

QByteArray tsvField(const QString &text)
{
    // Encoding comes first, so the escapes are checked on the bytes FileName::encode produces.
    QByteArray bytes = FileName::encode(text);
    if (!bytes.contains('\\') && !bytes.contains('\t') && !bytes.contains('\n') &&
        !bytes.contains('\r'))
        return bytes;
    QByteArray out;
    out.reserve(bytes.size() + 8);
    for (const char c : std::as_const(bytes)) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

char *writePlainTsvField(char *out, QStringView text)
{
    // On success writes text.size() bytes from out and returns their end; on nullptr the bytes
    // already written stay behind for the caller to discard.
    const qsizetype n = text.size();
    const char16_t *const s = text.utf16();
    qsizetype i = 0;
#ifdef __SSE2__
    // Eight units at a time: each below 0x80, none a control character (below U+0020, which
    // also catches the units from 0x8000 up, negative as signed) and none a backslash.
    const __m128i high = _mm_set1_epi16(short(0xFF80));
    const __m128i space = _mm_set1_epi16(0x20);
    const __m128i backslash = _mm_set1_epi16(0x5C);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        // The vector test is stricter than the scalar one and rejects every control character; a
        // batch it rejects is rechecked unit by unit by the loop below, starting at that batch.
        const __m128i bad = _mm_or_si128(
            _mm_or_si128(_mm_cmplt_epi16(units, space), _mm_cmpeq_epi16(units, backslash)),
            _mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(units, high), zero), _mm_set1_epi16(-1)));
        if (_mm_movemask_epi8(bad) != 0)
            break;
        // packus narrows the eight units to bytes, exactly since each is below 0x80, and storel
        // writes just those eight.
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(units, units));
    }
#endif
    for (; i < n; ++i) {
        const char16_t u = s[i];
        // Among control characters only tab, LF and CR need escaping here; other units below 0x80
        // are copied as they are.
        if (u >= 0x80 || u == u'\\' || u == u'\t' || u == u'\n' || u == u'\r')
            return nullptr;
        out[i] = char(u);
    }
    return out + n;
}

void appendTsvField(QByteArray &out, const QString &text)
{
    const qsizetype start = out.size();
    // One byte per unit is reserved for the plain copy; on failure the room is cut back and the
    // escaped form appended instead.
    out.resize(start + text.size());
    if (!writePlainTsvField(out.data() + start, text)) {
        out.truncate(start);
        out += tsvField(text);
    }
}

} // namespace TextFormat
