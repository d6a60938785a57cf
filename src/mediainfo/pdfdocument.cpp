/*
 * Reads a PDF's cross-reference data from a ByteSource and then produces indirect objects on
 * demand. Open looks near the end for startxref and walks the chain of cross-reference tables and
 * streams, newest first, through /Prev. It keeps the first entry seen for each object number, so
 * newer sections win, and then builds a decryptor from the trailer's /Encrypt. Objects are lexed
 * lazily, either from the file through a block cache or from decoded object streams that are
 * cached by number. Errors are thrown as Failure and turned into error() and needsPassword() by
 * the public methods. A shared Work budget limits the bytes lexed and inflated, and the resolving
 * set stops an object that needs itself.
 */
#include "pdfdocument.h"

#include "mediainfo/pdfcrypt.h"

#include <QSet>

#include <zlib.h>

#include <cstring>
#include <map>

namespace MediaInfo {

// A non-dictionary has no keys. The search runs backwards, so a duplicated key yields its last
// value; readChain relies on this when it appends /Info.
const CBPdfObject *CBPdfObject::get(const char *key) const
{
    if (!isDictionary())
        return nullptr;
    for (size_t i = keys.size(); i-- > 0;) {
        if (keys[i] == key)
            return &items[i];
    }
    return nullptr;
}

namespace {

// Blocks of 64 KiB, and at most 64 of them cached, so the cache holds about 4 MiB of file at once.
constexpr qint64 kBlock = 64 * 1024;
constexpr int kMaxCachedBlocks = 64;
// Every byte lexed or inflated counts; past this a file is refused rather than read slowly.
constexpr qint64 kMaxWork = 128 * 1024 * 1024;
// Caps on cross-reference sections followed, entries recorded in total, and objects declared by
// one object stream.
constexpr int kMaxSections = 1024;
constexpr qsizetype kMaxEntries = 1 << 20;
constexpr int kMaxObjectsInStream = 1 << 20;

/// Thrown inside the reader, caught at its public operations.
struct Failure
{
    QString reason;
    bool password = false;
};

// Every Failure unwinds to the catch in Open, Resolve or FindObject, which stores the reason.
[[noreturn]] void fail(const QString &reason, bool password = false)
{
    throw Failure{reason, password};
}

// PDF white space: NUL, tab, LF, FF, CR and space.
bool isWhite(int c)
{
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}
bool isDelimiter(int c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '/' || c == '%';
}
// The end-of-input value −1 is not regular, so every token loop also stops at the end.
bool isRegular(int c)
{
    return c >= 0 && !isWhite(c) && !isDelimiter(c);
}
int hexValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// Bytes to lex: the file through a small block cache, or a decoded object stream.
class Input
{
public:
    virtual ~Input() = default;
    virtual qint64 size() const = 0;
    /// The byte at pos, or -1 past the end.
    virtual int at(qint64 pos) = 0;
};

// Serves decoded object-stream data to the lexer by keeping its own QByteArray of it.
class MemoryInput : public Input
{
public:
    explicit MemoryInput(const QByteArray &bytes)
        : m_bytes(bytes)
    {
    }
    qint64 size() const override { return m_bytes.size(); }
    int at(qint64 pos) override
    {
        return pos >= 0 && pos < m_bytes.size() ? uchar(m_bytes[qsizetype(pos)]) : -1;
    }

private:
    QByteArray m_bytes;
};

class FileInput : public Input
{
public:
    explicit FileInput(const ByteSource &source)
        : m_source(source)
        , m_size(source.size())
    {
    }
    qint64 size() const override { return m_size; }
    // The last block used is checked first. On a miss the map is searched, and only then is the
    // block read. m_last points into the map, so it is reassigned right after any clear() or
    // insert.
    int at(qint64 pos) override
    {
        if (pos < 0 || pos >= m_size)
            return -1;
        const qint64 block = pos / kBlock;
        if (block != m_lastBlock) {
            auto it = m_blocks.find(block);
            if (it == m_blocks.end()) {
                // The whole cache is dropped at once rather than one block at a time.
                if (m_blocks.size() >= kMaxCachedBlocks)
                    m_blocks.clear();
                auto bytes = m_source.read(block * kBlock, kBlock);
                if (!bytes)
                    fail(QStringLiteral("the file cannot be read"));
                it = m_blocks.emplace(block, std::move(*bytes)).first;
            }
            m_last = &it->second;
            m_lastBlock = block;
        }
        const qint64 i = pos - m_lastBlock * kBlock;
        // The file's final block may be shorter than kBlock, so a position past its bytes reads as
        // −1.
        return i < m_last->size() ? uchar((*m_last)[qsizetype(i)]) : -1;
    }
    // Reads bulk stream data straight from the source, outside the block cache.
    QByteArray read(qint64 offset, qint64 length)
    {
        auto bytes = m_source.read(offset, length);
        if (!bytes)
            fail(QStringLiteral("the file cannot be read"));
        return std::move(*bytes);
    }

private:
    const ByteSource &m_source;
    qint64 m_size;
    std::map<qint64, QByteArray> m_blocks;
    const QByteArray *m_last = nullptr;
    qint64 m_lastBlock = -1;
};

/// Shared budget of one open.
struct Work
{
    qint64 used = 0;
    // The count is cumulative over one open and later lookups, and it throws once the total passes
    // kMaxWork.
    void spend(qint64 n)
    {
        used += n;
        if (used > kMaxWork)
            fail(QStringLiteral("the file needs too much work to read"));
    }
};

/// Tokens and objects of PDF syntax at a position of an input.
class Lexer
{
public:
    Lexer(Input &input, qint64 pos, Work &work)
        : m_in(input)
        , m_pos(pos)
        , m_work(work)
    {
    }

    qint64 pos() const { return m_pos; }
    void seek(qint64 pos) { m_pos = pos; }
    int peek(qint64 ahead = 0) { return m_in.at(m_pos + ahead); }
    // Lexing is charged in 4096-byte lumps: every 4096th byte consumed spends 4096, and smaller
    // remainders are never charged.
    int next()
    {
        const int c = m_in.at(m_pos);
        if (c >= 0) {
            ++m_pos;
            if ((++m_count & 0xFFF) == 0)
                m_work.spend(0x1000);
        }
        return c;
    }

    // A comment runs to the end of its line. The CR or LF that ends it is then skipped as white
    // space on the next pass.
    void skipWhite()
    {
        for (;;) {
            const int c = peek();
            if (isWhite(c)) {
                next();
            } else if (c == '%') {
                while (peek() >= 0 && peek() != '\n' && peek() != '\r')
                    next();
            } else {
                return;
            }
        }
    }

    /// Whether the bytes at the position are keyword, followed by a non-regular byte.
    bool atKeyword(const char *keyword)
    {
        // The position does not move. For example, "trailer" matches before "trailer<<" but not
        // before "trailers".
        const qint64 n = qint64(std::strlen(keyword));
        for (qint64 i = 0; i < n; ++i) {
            if (peek(i) != uchar(keyword[i]))
                return false;
        }
        return !isRegular(peek(n));
    }
    void expectKeyword(const char *keyword)
    {
        skipWhite();
        if (!atKeyword(keyword))
            fail(QStringLiteral("'%1' expected at offset %2")
                     .arg(QLatin1String(keyword))
                     .arg(m_pos));
        m_pos += qint64(std::strlen(keyword));
    }

    /// An unsigned decimal integer, or nullopt (position unchanged).
    std::optional<qint64> readUnsigned()
    {
        // There is no sign. The 18-digit cap keeps the value inside qint64. Digits followed by a
        // regular byte, as in "12.5" or "12a", give nullopt. Callers that need the old position,
        // like parseObject, save it and restore it themselves.
        skipWhite();
        qint64 value = 0;
        int digits = 0;
        while (peek() >= '0' && peek() <= '9') {
            // Past 18 digits no offset or count is meant.
            if (++digits > 18)
                return std::nullopt;
            value = value * 10 + (next() - '0');
        }
        if (digits == 0 || isRegular(peek()))
            return std::nullopt;
        return value;
    }
    qint64 expectUnsigned()
    {
        // Remembered before skipping white space, so the message names where the number was
        // expected.
        const qint64 at = m_pos;
        const auto value = readUnsigned();
        if (!value)
            fail(QStringLiteral("a number expected at offset %1").arg(at));
        return *value;
    }

    CBPdfObject parseObject(int depth)
    {
        // depth grows with each nested array or dictionary, which bounds the recursion.
        if (depth > CBPdfDocument::kMaxDepth)
            fail(QStringLiteral("objects nest too deeply"));
        skipWhite();
        CBPdfObject obj;
        const int c = peek();
        if (c < 0)
            fail(QStringLiteral("the file ends inside an object"));
        if (c == '/') {
            next();
            obj.type = CBPdfObject::Type::Name;
            obj.bytes = readName();
        } else if (c == '(') {
            next();
            obj.type = CBPdfObject::Type::String;
            obj.bytes = readLiteral();
        } else if (c == '<' && peek(1) == '<') {
            m_pos += 2;
            obj.type = CBPdfObject::Type::Dictionary;
            for (;;) {
                skipWhite();
                if (peek() == '>' && peek(1) == '>') {
                    m_pos += 2;
                    break;
                }
                if (peek() != '/')
                    fail(QStringLiteral("a dictionary key expected at offset %1").arg(m_pos));
                next();
                QByteArray key = readName();
                CBPdfObject value = parseObject(depth + 1);
                obj.keys.push_back(std::move(key));
                obj.items.push_back(std::move(value));
            }
        } else if (c == '<') {
            next();
            obj.type = CBPdfObject::Type::String;
            obj.bytes = readHex();
        } else if (c == '[') {
            next();
            obj.type = CBPdfObject::Type::Array;
            for (;;) {
                skipWhite();
                if (peek() == ']') {
                    next();
                    break;
                }
                obj.items.push_back(parseObject(depth + 1));
            }
        } else if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
            obj = readNumber();
            if (obj.type == CBPdfObject::Type::Integer && c != '+' && c != '-') {
                const qint64 save = m_pos;
                const auto generation = readUnsigned();
                skipWhite();
                // The limits make the object number and generation fit in int.
                if (generation && *generation < 65536 && obj.integer < (qint64(1) << 31) &&
                    peek() == 'R' && !isRegular(peek(1))) {
                    next();
                    obj.type = CBPdfObject::Type::Reference;
                    obj.refNumber = int(obj.integer);
                    obj.refGeneration = int(*generation);
                } else {
                    m_pos = save;
                }
            }
        } else if (isRegular(c)) {
            // A bare word of up to 32 bytes is true, false or null. A null leaves the default
            // object, and a boolean keeps its text in bytes.
            QByteArray word;
            while (isRegular(peek()) && word.size() < 32)
                word += char(next());
            if (word == "true" || word == "false") {
                obj.type = CBPdfObject::Type::Boolean;
                obj.bytes = word;
            } else if (word != "null") {
                fail(QStringLiteral("unexpected '%1' at offset %2")
                         .arg(QString::fromLatin1(word))
                         .arg(m_pos));
            }
        } else {
            // A delimiter that cannot start an object, such as ')', '>' or '{', fails here.
            fail(QStringLiteral("unexpected '%1' at offset %2").arg(QChar(c)).arg(m_pos));
        }
        return obj;
    }

private:
    // "#" followed by two hex digits is one byte, so "A#20B" becomes "A B". A "#" without two hex
    // digits after it is kept as it is.
    QByteArray readName()
    {
        QByteArray name;
        while (isRegular(peek())) {
            int c = next();
            if (c == '#' && hexValue(peek()) >= 0 && hexValue(peek(1)) >= 0) {
                c = hexValue(next()) * 16;
                c += hexValue(next());
            }
            name += char(c);
        }
        return name;
    }

    // Every escape of the literal-string syntax; the string ends at the unescaped ")" that
    // balances the nesting. A line end inside the string reads as LF.
    QByteArray readLiteral()
    {
        QByteArray text;
        int nesting = 1;
        for (;;) {
            int c = next();
            if (c < 0)
                fail(QStringLiteral("the file ends inside a string"));
            // The escapes here: an unknown escape keeps just the escaped byte, so "\q" gives "q".
            // A backslash before a line end joins the lines. An octal escape of up to three digits
            // is taken mod 256, so "\777" gives 0xFF.
            if (c == '\\') {
                c = next();
                switch (c) {
                case 'n':
                    text += '\n';
                    break;
                case 'r':
                    text += '\r';
                    break;
                case 't':
                    text += '\t';
                    break;
                case 'b':
                    text += '\b';
                    break;
                case 'f':
                    text += '\f';
                    break;
                case '\r':
                    if (peek() == '\n')
                        next();
                    break;
                case '\n':
                    break;
                case -1:
                    // fail never returns, so this case cannot fall into default.
                    fail(QStringLiteral("the file ends inside a string"));
                default:
                    if (c >= '0' && c <= '7') {
                        int value = c - '0';
                        for (int i = 0; i < 2 && peek() >= '0' && peek() <= '7'; ++i)
                            value = value * 8 + (next() - '0');
                        text += char(value & 0xFF);
                    } else {
                        text += char(c);
                    }
                }
                continue;
            }
            // Unescaped inner parentheses stay in the text, and they count towards the nesting.
            if (c == '(') {
                ++nesting;
            } else if (c == ')') {
                if (--nesting == 0)
                    break;
            } else if (c == '\r') {
                if (peek() == '\n')
                    next();
                c = '\n';
            }
            text += char(c);
        }
        return text;
    }

    // White space is skipped. Input that ends before ">" gives −1, which is no hex digit, so the
    // string fails. An odd digit count pads the last nibble with zero, so "<ABC>" gives AB C0.
    QByteArray readHex()
    {
        QByteArray bytes;
        int high = -1;
        for (;;) {
            const int c = next();
            if (c == '>')
                break;
            if (isWhite(c))
                continue;
            const int v = hexValue(c);
            if (v < 0)
                fail(QStringLiteral("a broken hexadecimal string at offset %1").arg(m_pos));
            if (high < 0) {
                high = v;
            } else {
                bytes += char(high * 16 + v);
                high = -1;
            }
        }
        if (high >= 0)
            bytes += char(high * 16);
        return bytes;
    }

    // A token is up to 64 regular bytes. An integer keeps its value. A real keeps only its text in
    // bytes, and a lone sign or dot is accepted as a real.
    CBPdfObject readNumber()
    {
        QByteArray token;
        while ((isRegular(peek())) && token.size() < 64)
            token += char(next());
        CBPdfObject obj;
        bool ok = false;
        const qint64 integer = token.toLongLong(&ok);
        if (ok) {
            obj.type = CBPdfObject::Type::Integer;
            obj.integer = integer;
        } else {
            token.toDouble(&ok);
            if (!ok && token != "-" && token != "+" && token != ".")
                fail(QStringLiteral("a broken number at offset %1").arg(m_pos));
            obj.type = CBPdfObject::Type::Real;
        }
        obj.bytes = token;
        return obj;
    }

    Input &m_in;
    qint64 m_pos;
    Work &m_work;
    qint64 m_count = 0;
};

/// Inflates with zlib, stopping (failing) past the cap.
QByteArray inflate(const QByteArray &input, Work &work)
{
    // inflateInit expects the zlib wrapper, not raw deflate data. Each chunk produced is charged
    // to work.
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        fail(QStringLiteral("zlib cannot start"));
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    // streamData refuses raw data longer than kMaxInflate before calling this, which keeps the
    // size within uInt.
    zs.avail_in = uInt(input.size());
    // Inflated straight into the result, which grows by doubling up to one byte past the cap.
    QByteArray out;
    qsizetype produced = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (produced == out.size()) {
            if (produced > CBPdfDocument::kMaxInflate) {
                inflateEnd(&zs);
                fail(QStringLiteral("a stream inflates past %1 MiB")
                         .arg(CBPdfDocument::kMaxInflate / (1024 * 1024)));
            }
            // The buffer sizes go 64 KiB, 128 KiB, 256 KiB and so on, capped at kMaxInflate + 1.
            // Filling that extra byte proves the output is over the cap.
            out.resize(std::min<qsizetype>(std::max<qsizetype>(produced * 2, 65536),
                                           CBPdfDocument::kMaxInflate + 1));
        }
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        zs.avail_out = uInt(out.size() - produced);
        const uInt before = zs.avail_out;
        rc = ::inflate(&zs, Z_NO_FLUSH);
        work.spend(before - zs.avail_out);
        produced += before - zs.avail_out;
        // Input that ends before the stream's end (a short /Length) keeps what came out.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0)
            break;
        // A buffer error with the output full only means inflate needs more room, so the loop
        // grows the buffer and continues.
        if (rc == Z_BUF_ERROR && produced == out.size())
            rc = Z_OK;
    }
    out.truncate(produced);
    inflateEnd(&zs);
    if (produced > CBPdfDocument::kMaxInflate)
        fail(QStringLiteral("a stream inflates past %1 MiB")
                 .arg(CBPdfDocument::kMaxInflate / (1024 * 1024)));
    // After the loop rc is Z_STREAM_END, a Z_BUF_ERROR from a truncated input (which is kept), or
    // a zlib error such as Z_DATA_ERROR, which fails.
    if (rc != Z_STREAM_END && rc != Z_BUF_ERROR)
        fail(QStringLiteral("a compressed stream is broken"));
    return out;
}

qint64 intOf(const CBPdfObject *obj, qint64 fallback)
{
    return obj && obj->type == CBPdfObject::Type::Integer ? obj->integer : fallback;
}

/// Undoes a PNG or TIFF predictor.
QByteArray unpredict(const QByteArray &data, const CBPdfObject *parms)
{
    // With no parameters or /Predictor 1 the data is unchanged. 2 is the TIFF predictor, for 8
    // bits only. 10 and above mean PNG rows, each led by a filter byte. Values 3 to 9 fail.
    const qint64 predictor = intOf(parms ? parms->get("Predictor") : nullptr, 1);
    if (predictor <= 1)
        return data;
    const qint64 colors = intOf(parms->get("Colors"), 1);
    const qint64 bits = intOf(parms->get("BitsPerComponent"), 8);
    const qint64 columns = intOf(parms->get("Columns"), 1);
    if (colors < 1 || colors > 32 ||
        (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) || columns < 1 ||
        columns > (1 << 24))
        fail(QStringLiteral("unsupported predictor parameters"));
    // pixel is the bytes per pixel, rounded up to at least 1, and row is the bytes per row. For
    // /Colors 3 and 8 bits, pixel is 3 and 100 columns give a row of 300.
    const qsizetype pixel = qsizetype(std::max<qint64>(1, (colors * bits + 7) / 8));
    const qsizetype row = qsizetype((columns * colors * bits + 7) / 8);
    if (predictor == 2) {
        if (bits != 8)
            fail(QStringLiteral("unsupported predictor parameters"));
        QByteArray out = data;
        // Each byte after the first pixel of a row adds the byte one pixel to its left, mod 256,
        // working left to right.
        for (qsizetype start = 0; start < out.size(); start += row) {
            for (qsizetype i = start + pixel; i < std::min(start + row, out.size()); ++i)
                out[i] = char(uchar(out[i]) + uchar(out[i - pixel]));
        }
        return out;
    }
    if (predictor < 10)
        fail(QStringLiteral("unsupported predictor %1").arg(predictor));
    // Less than one full row plus its filter byte yields nothing. Later, a partial trailing row is
    // simply left out.
    if (qint64(row) + 1 > data.size())
        return QByteArray();
    QByteArray out;
    // The first row is decoded against a row of zeros.
    QByteArray prior(row, '\0');
    for (qsizetype start = 0; start + 1 + row <= data.size(); start += row + 1) {
        const int filter = uchar(data[start]);
        QByteArray current = data.mid(start + 1, row);
        for (qsizetype i = 0; i < row; ++i) {
            const int left = i >= pixel ? uchar(current[i - pixel]) : 0;
            const int up = uchar(prior[i]);
            const int upLeft = i >= pixel ? uchar(prior[i - pixel]) : 0;
            int add = 0;
            switch (filter) {
            case 0:
                break;
            case 1:
                add = left;
                break;
            case 2:
                add = up;
                break;
            case 3:
                // Average rounds down, so left 5 and up 6 add 5.
                add = (left + up) / 2;
                break;
            case 4: {
                // Paeth picks whichever of left, up and upLeft is nearest to left + up − upLeft,
                // with ties going to left and then to up. For left 10, up 20 and upLeft 15, p is
                // 15 and upLeft wins.
                const int p = left + up - upLeft;
                const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
                add = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
                break;
            }
            default:
                fail(QStringLiteral("a broken predictor row"));
            }
            current[i] = char(uchar(current[i]) + add);
        }
        out += current;
        prior = current;
    }
    return out;
}

enum class EntryType : quint8 { Free, InFile, InStream };

// A Free entry also marks a number freed in a newer section. Because addEntry keeps the first
// entry, it hides the older sections' entries for that number.
struct Entry
{
    EntryType type = EntryType::Free;
    int generation = 0; ///< InFile
    qint64 offset = 0;  ///< InFile: file offset; InStream: the object stream's number
    int index = 0;      ///< InStream: index within the stream
};

// data is the decoded stream and first is its /First. offsets holds each object's position
// relative to first, read from the stream's header pairs.
struct ObjectStream
{
    QByteArray data;
    qint64 first = 0;
    QHash<int, qint64> offsets; ///< object number -> offset after first
};

} // namespace

class CBPdfDocument::Impl
{
public:
    explicit Impl(const ByteSource &source)
        : file(source)
    {
    }

    FileInput file;
    Work work;
    QHash<int, Entry> entries;
    CBPdfObject trailer;
    QString error;
    bool needsPassword = false;
    std::unique_ptr<PdfDecryptor> crypt;
    int encryptNumber = -1;
    QHash<int, ObjectStream> objectStreams;
    // Object numbers being read right now, added and removed by Visit.
    QSet<int> resolving;

    void open()
    {
        const qint64 size = file.size();
        // The "%PDF-" marker may appear anywhere in the first 1024 bytes.
        const QByteArray head = file.read(0, 1024);
        if (!head.contains("%PDF-"))
            fail(QStringLiteral("not a PDF file"));
        const qint64 tailStart = std::max<qint64>(0, size - 2048);
        const QByteArray tail = file.read(tailStart, size - tailStart);
        // The last "%%EOF" near the end: an incremental update shorter than the window
        // leaves the older one in it too.
        const qsizetype eof = tail.lastIndexOf("%%EOF");
        // "%%EOF" must start within the last 1024 bytes. In a 10000-byte file, tailStart is 7952,
        // so the match must lie at index 1024 or later in the tail.
        if (eof < 0 || tailStart + eof < size - 1024)
            fail(QStringLiteral("no %%EOF at the end of the file"));
        const qsizetype start = tail.lastIndexOf("startxref", eof);
        if (start < 0)
            fail(QStringLiteral("no startxref before %%EOF"));
        // The number after "startxref" (9 bytes) is the offset of the newest cross-reference
        // section.
        Lexer lexer(file, tailStart + start + 9, work);
        const qint64 offset = lexer.expectUnsigned();
        readChain(offset);
        // Encryption is set up last because /Encrypt may be a reference, which needs the entries
        // just read.
        setUpEncryption();
    }

    // Sections are read newest first, and addEntry keeps the first entry per number, so newer
    // sections override older ones. The trailer is the newest section's, with only /Info borrowed
    // from an older one when the newest lacks it.
    void readChain(qint64 offset)
    {
        QSet<qint64> visited;
        bool newest = true;
        std::optional<qint64> nextOffset = offset;
        while (nextOffset) {
            const qint64 at = *nextOffset;
            nextOffset.reset();
            // A repeated offset ends the chain: loops are common in damaged files.
            if (visited.contains(at))
                break;
            visited.insert(at);
            // visited also counts the offsets reached through /XRefStm.
            if (visited.size() > kMaxSections)
                fail(QStringLiteral("too many cross-reference sections"));
            if (at < 0 || at >= file.size())
                fail(QStringLiteral("a cross-reference offset lies outside the file"));
            Lexer lexer(file, at, work);
            lexer.skipWhite();
            CBPdfObject sectionTrailer;
            if (lexer.atKeyword("xref")) {
                // Skips the 4 bytes of "xref" that atKeyword matched.
                lexer.seek(lexer.pos() + 4);
                QList<int> freed;
                readTable(lexer, freed);
                lexer.expectKeyword("trailer");
                sectionTrailer = lexer.parseObject(0);
                if (sectionTrailer.type != CBPdfObject::Type::Dictionary)
                    fail(QStringLiteral("the trailer is not a dictionary"));
                // A hybrid file: the table's entries come first, then its stream's, and
                // only then are the table's free entries allowed to hide older ones.
                if (const qint64 stm = intOf(sectionTrailer.get("XRefStm"), -1); stm >= 0) {
                    if (!visited.contains(stm)) {
                        visited.insert(stm);
                        readXrefStream(stm);
                    }
                }
                // Added only now, so the XRefStm entries above can still fill these numbers first.
                for (int number : std::as_const(freed))
                    addEntry(number, Entry{});
            } else {
                sectionTrailer = readXrefStream(at);
            }
            if (newest) {
                trailer = sectionTrailer;
                newest = false;
            } else if (!trailer.get("Info") && sectionTrailer.get("Info")) {
                trailer.keys.push_back("Info");
                trailer.items.push_back(*sectionTrailer.get("Info"));
            }
            if (const CBPdfObject *prev = sectionTrailer.get("Prev")) {
                if (prev->type != CBPdfObject::Type::Integer)
                    fail(QStringLiteral("/Prev is not a number"));
                nextOffset = prev->integer;
            }
        }
    }

    // The first entry for a number wins and later duplicates are ignored. The cap counts distinct
    // numbers.
    void addEntry(int number, const Entry &entry)
    {
        if (entries.contains(number))
            return;
        if (entries.size() >= kMaxEntries)
            fail(QStringLiteral("too many objects"));
        entries.insert(number, entry);
    }

    // A table is a list of subsections, each a "first count" header followed by count entries of
    // "offset generation n|f". The loop ends at "trailer".
    void readTable(Lexer &lexer, QList<int> &freed)
    {
        for (;;) {
            lexer.skipWhite();
            if (lexer.atKeyword("trailer"))
                return;
            const qint64 first = lexer.expectUnsigned();
            const qint64 count = lexer.expectUnsigned();
            // Each entry takes 18 bytes at the very least.
            if (first + count > (qint64(1) << 31) || count * 18 > file.size() - lexer.pos())
                fail(QStringLiteral("a cross-reference subsection is larger than the file"));
            for (qint64 i = 0; i < count; ++i) {
                const qint64 offset = lexer.expectUnsigned();
                const qint64 generation = lexer.expectUnsigned();
                lexer.skipWhite();
                const int kind = lexer.next();
                if (kind != 'n' && kind != 'f')
                    fail(QStringLiteral("a broken cross-reference entry at offset %1")
                             .arg(lexer.pos()));
                const int number = int(first + i);
                // An in-use entry with offset 0 is skipped, which leaves the number open for an
                // older section.
                if (kind == 'n' && offset > 0)
                    addEntry(number, Entry{EntryType::InFile, int(generation), offset, 0});
                else if (kind == 'f')
                    freed += number;
            }
        }
    }

    /// The indirect object at offset, expecting number when it is not negative.
    CBPdfObject parseIndirect(Input &input, qint64 offset, int number, int *generation = nullptr)
    {
        // The object starts as "number generation obj". A number of −1 skips the number check, as
        // readXrefStream needs.
        Lexer lexer(input, offset, work);
        const qint64 found = lexer.expectUnsigned();
        const qint64 gen = lexer.expectUnsigned();
        if (number >= 0 && found != number)
            fail(QStringLiteral("object %1 is not at its offset").arg(number));
        lexer.expectKeyword("obj");
        CBPdfObject obj = lexer.parseObject(0);
        if (generation)
            *generation = int(gen);
        if (obj.type == CBPdfObject::Type::Dictionary) {
            lexer.skipWhite();
            // A dictionary followed by "stream" becomes a Stream. Its data starts after one CRLF,
            // LF or lone CR.
            if (lexer.atKeyword("stream")) {
                lexer.seek(lexer.pos() + 6);
                if (lexer.peek() == '\r')
                    lexer.next();
                if (lexer.peek() == '\n')
                    lexer.next();
                obj.type = CBPdfObject::Type::Stream;
                obj.streamOffset = lexer.pos();
                obj.streamLength = streamLength(obj, input);
            }
        }
        return obj;
    }

    // A /Length, whether direct or indirect, is trusted only when "endstream" follows after white
    // space. Otherwise the data is scanned for the keyword.
    qint64 streamLength(const CBPdfObject &stream, Input &input)
    {
        const qint64 available = input.size() - stream.streamOffset;
        qint64 length = -1;
        if (const CBPdfObject *value = stream.get("Length")) {
            if (value->type == CBPdfObject::Type::Integer) {
                length = value->integer;
            } else if (value->type == CBPdfObject::Type::Reference &&
                       !resolving.contains(value->refNumber)) {
                // While the cross-references are still being read the length may be unknown.
                try {
                    // During readChain the entries are not yet complete, so a failed or missing
                    // lookup leaves the length unknown.
                    const auto resolved = findObject(value->refNumber);
                    length = intOf(&resolved, -1);
                } catch (const Failure &) {
                    length = -1;
                }
            }
        }
        if (length >= 0 && length <= available) {
            Lexer check(input, stream.streamOffset + length, work);
            check.skipWhite();
            if (check.atKeyword("endstream"))
                return length;
        }
        // No usable /Length: the data runs to "endstream".
        Lexer scan(input, stream.streamOffset, work);
        static const char kEnd[] = "endstream";
        qint64 matched = 0;
        for (;;) {
            const int c = scan.next();
            if (c < 0)
                fail(QStringLiteral("a stream has no end"));
            // On a mismatch the match restarts at 1 if the byte is 'e', else at 0. This is enough
            // because 'e' is the only prefix of "endstream" that recurs inside it.
            matched = c == kEnd[matched] ? matched + 1 : (c == 'e' ? 1 : 0);
            if (matched == 9) {
                // The data ends before the keyword, less one LF and then one CR. So
                // "data\r\nendstream" ends after "data".
                qint64 end = scan.pos() - 9;
                if (end > stream.streamOffset && input.at(end - 1) == '\n')
                    --end;
                if (end > stream.streamOffset && input.at(end - 1) == '\r')
                    --end;
                return end - stream.streamOffset;
            }
        }
    }

    /// The decoded data of a stream of object number (decrypted unless told otherwise).
    QByteArray streamData(const CBPdfObject &stream, Input &input, int number, int generation,
                          bool decrypt)
    {
        // Raw data longer than kMaxInflate is refused before it is read.
        if (stream.streamLength > kMaxInflate)
            fail(QStringLiteral("a stream is too large"));
        QByteArray data;
        // Object-stream data is copied byte by byte from memory; file data is read in one call
        // outside the cache.
        if (auto *memory = dynamic_cast<MemoryInput *>(&input)) {
            for (qint64 i = 0; i < stream.streamLength; ++i)
                data += char(memory->at(stream.streamOffset + i));
        } else {
            data = file.read(stream.streamOffset, stream.streamLength);
        }
        work.spend(data.size());
        // Decryption comes before the filters, on the raw bytes. Cross-reference streams pass
        // false.
        if (decrypt && crypt)
            data = crypt->decryptStream(data, number, generation);
        std::vector<const CBPdfObject *> filters;
        std::vector<const CBPdfObject *> parms;
        if (const CBPdfObject *f = stream.get("Filter")) {
            if (f->type == CBPdfObject::Type::Array) {
                for (const CBPdfObject &item : f->items)
                    filters.push_back(&item);
            } else {
                filters.push_back(f);
            }
        }
        // Each filter takes the DecodeParms entry at the same index. An entry that is missing or
        // not a dictionary means no predictor.
        if (const CBPdfObject *p = stream.get("DecodeParms")) {
            if (p->type == CBPdfObject::Type::Array) {
                for (const CBPdfObject &item : p->items)
                    parms.push_back(&item);
            } else {
                parms.push_back(p);
            }
        }
        for (size_t i = 0; i < filters.size(); ++i) {
            // Only Flate (also under its short name Fl) is decoded; any other filter fails the
            // read.
            if (!filters[i]->isName("FlateDecode") && !filters[i]->isName("Fl"))
                fail(QStringLiteral("unsupported stream filter /%1")
                         .arg(QString::fromLatin1(filters[i]->bytes)));
            data = inflate(data, work);
            const CBPdfObject *p = i < parms.size() ? parms[i] : nullptr;
            data = unpredict(data, p && p->isDictionary() ? p : nullptr);
        }
        return data;
    }

    CBPdfObject readXrefStream(qint64 offset)
    {
        CBPdfObject stream = parseIndirect(file, offset, -1);
        // The offset came from startxref or /Prev, so the object's number is unknown and is not
        // checked.
        if (stream.type != CBPdfObject::Type::Stream || !stream.get("Type") ||
            !stream.get("Type")->isName("XRef"))
            fail(QStringLiteral("no cross-reference section at offset %1").arg(offset));
        // Cross-reference streams are never encrypted.
        const QByteArray data = streamData(stream, file, -1, 0, false);
        const CBPdfObject *w = stream.get("W");
        if (!w || w->type != CBPdfObject::Type::Array || w->items.size() != 3)
            fail(QStringLiteral("a cross-reference stream without /W"));
        int widths[3];
        // Each field is 0 to 8 bytes wide, and a zero total row size is refused.
        for (int i = 0; i < 3; ++i) {
            widths[i] = int(intOf(&w->items[size_t(i)], -1));
            if (widths[i] < 0 || widths[i] > 8)
                fail(QStringLiteral("a cross-reference stream with a bad /W"));
        }
        const int rowSize = widths[0] + widths[1] + widths[2];
        if (rowSize == 0)
            fail(QStringLiteral("a cross-reference stream with a bad /W"));
        std::vector<std::pair<qint64, qint64>> ranges;
        if (const CBPdfObject *index = stream.get("Index")) {
            if (index->type != CBPdfObject::Type::Array || index->items.size() % 2)
                fail(QStringLiteral("a cross-reference stream with a bad /Index"));
            for (size_t i = 0; i < index->items.size(); i += 2)
                ranges.emplace_back(intOf(&index->items[i], -1), intOf(&index->items[i + 1], -1));
        } else {
            // Without /Index the stream covers objects 0 to Size − 1. A missing /Size gives −1,
            // which the range check then refuses.
            ranges.emplace_back(0, intOf(stream.get("Size"), -1));
        }
        qsizetype pos = 0;
        const auto field = [&](int width) {
            qint64 value = 0;
            // The fields are big-endian, so the bytes 01 2C give 300.
            for (int i = 0; i < width; ++i)
                value = (value << 8) | uchar(data[pos++]);
            return value;
        };
        for (const auto &[first, count] : ranges) {
            if (first < 0 || count < 0 || first + count > (qint64(1) << 31))
                fail(QStringLiteral("a cross-reference stream with a bad /Index"));
            for (qint64 i = 0; i < count; ++i) {
                // The whole row is checked before the fields are read, so field never reads past
                // data.
                if (pos + rowSize > data.size())
                    fail(QStringLiteral("a cross-reference stream is shorter than its /Index"));
                // A type field of width 0 means every row is type 1.
                const qint64 type = widths[0] ? field(widths[0]) : 1;
                const qint64 second = field(widths[1]);
                const qint64 third = field(widths[2]);
                const int number = int(first + i);
                // Type 1 gives an offset and a generation. Type 2 gives the number of the object
                // stream holding the object and its index there.
                if (type == 1)
                    addEntry(number, Entry{EntryType::InFile, int(third), second, 0});
                else if (type == 2)
                    addEntry(number, Entry{EntryType::InStream, 0, second, int(third)});
                else if (type == 0)
                    addEntry(number, Entry{});
                // Other types are reserved: a reader treats them as null objects.
            }
        }
        return stream;
    }

    void setUpEncryption()
    {
        const CBPdfObject *encrypt = trailer.get("Encrypt");
        if (!encrypt)
            return;
        CBPdfObject dictionary = *encrypt;
        if (encrypt->type == CBPdfObject::Type::Reference) {
            // The number is remembered so that findObject leaves the strings of the encryption
            // dictionary itself undecrypted.
            encryptNumber = encrypt->refNumber;
            dictionary = findObject(encrypt->refNumber);
        }
        if (!dictionary.isDictionary())
            fail(QStringLiteral("the encryption dictionary is broken"));
        // The first string of /ID. A missing or malformed /ID leaves it empty.
        QByteArray id;
        if (const CBPdfObject *ids = trailer.get("ID");
            ids && ids->type == CBPdfObject::Type::Array && !ids->items.empty() &&
            ids->items[0].type == CBPdfObject::Type::String)
            id = ids->items[0].bytes;
        QString reason;
        bool password = false;
        crypt = PdfDecryptor::create(dictionary, id, reason, password);
        if (!crypt)
            fail(reason, password);
    }

    // Only string values are decrypted; dictionary keys are names and stay as they are. Stream
    // data is decrypted separately in streamData.
    void decryptStrings(CBPdfObject &obj, int number, int generation, int depth = 0)
    {
        if (depth > kMaxDepth)
            fail(QStringLiteral("objects nest too deeply"));
        if (obj.type == CBPdfObject::Type::String)
            obj.bytes = crypt->decryptString(obj.bytes, number, generation);
        for (CBPdfObject &item : obj.items)
            decryptStrings(item, number, generation, depth + 1);
    }

    // Object streams are cached by number, and an object stream must itself be an InFile object.
    const ObjectStream &objectStream(int number)
    {
        auto it = objectStreams.find(number);
        if (it != objectStreams.end())
            return *it;
        const Entry entry = entries.value(number);
        if (entry.type != EntryType::InFile)
            fail(QStringLiteral("object stream %1 is missing").arg(number));
        int generation = 0;
        const CBPdfObject stream = parseIndirect(file, entry.offset, number, &generation);
        if (stream.type != CBPdfObject::Type::Stream)
            fail(QStringLiteral("object stream %1 is not a stream").arg(number));
        ObjectStream objects;
        // Decrypted as a whole, so objects taken from it are not decrypted again.
        objects.data = streamData(stream, file, number, generation, true);
        objects.first = intOf(stream.get("First"), -1);
        const qint64 n = intOf(stream.get("N"), -1);
        // Each header pair takes at least 4 bytes (for example "0 0 "), so n * 4 bounds n by the
        // data's size.
        if (objects.first < 0 || objects.first > objects.data.size() || n < 0 ||
            n > kMaxObjectsInStream || n * 4 > objects.data.size())
            fail(QStringLiteral("object stream %1 is broken").arg(number));
        MemoryInput input(objects.data);
        Lexer lexer(input, 0, work);
        for (qint64 i = 0; i < n; ++i) {
            const qint64 object = lexer.expectUnsigned();
            const qint64 offset = lexer.expectUnsigned();
            // For a number listed twice, the first offset is kept.
            if (object < (qint64(1) << 31) && !objects.offsets.contains(int(object)))
                objects.offsets.insert(int(object), offset);
        }
        return *objectStreams.insert(number, std::move(objects));
    }

    /// Marks an object as being read, for as long as the guard lives: a lookup that needs
    /// the object it is reading (a stream's /Length, an object stream) is a cycle, and a chain
    /// of such lookups stops at the nesting limit.
    class Visit
    {
    public:
        Visit(Impl &d, int number)
            : m_d(d)
            , m_number(number)
        {
            // An object already in the set means a lookup came back to itself.
            if (m_d.resolving.contains(number))
                fail(QStringLiteral("object %1 needs itself").arg(number));
            // The set's size is the current depth of nested lookups.
            if (m_d.resolving.size() >= kMaxDepth)
                fail(QStringLiteral("references nest too deeply"));
            m_d.resolving.insert(number);
        }
        ~Visit() { m_d.resolving.remove(m_number); }
        Visit(const Visit &) = delete;
        Visit &operator=(const Visit &) = delete;

    private:
        Impl &m_d;
        int m_number;
    };

    CBPdfObject findObject(int number)
    {
        const auto it = entries.constFind(number);
        if (it == entries.constEnd() || it->type == EntryType::Free)
            return CBPdfObject{}; // a missing object is null
        const Visit visit(*this, number);
        const Entry entry = *it;
        CBPdfObject obj;
        if (entry.type == EntryType::InFile) {
            int generation = 0;
            obj = parseIndirect(file, entry.offset, number, &generation);
            // Strings are decrypted with the number and generation found at the object's offset.
            if (crypt && number != encryptNumber)
                decryptStrings(obj, number, generation);
        } else {
            const int streamNumber = int(entry.offset);
            const ObjectStream *objects = nullptr;
            {
                // The stream gets its own Visit only while it loads. The pointer stays valid
                // afterwards because nothing below inserts into objectStreams.
                const Visit stream(*this, streamNumber);
                objects = &objectStream(streamNumber);
            }
            const auto at = objects->offsets.constFind(number);
            if (at == objects->offsets.constEnd())
                fail(QStringLiteral("object %1 is not in its object stream").arg(number));
            MemoryInput input(objects->data);
            // Offsets in the header are relative to /First.
            Lexer lexer(input, objects->first + *at, work);
            obj = lexer.parseObject(0);
        }
        return obj;
    }

    // Follows chains of references one findObject at a time. seen catches loops like 5 → 7 → 5,
    // and its size bounds the chain length.
    CBPdfObject resolve(const CBPdfObject &obj)
    {
        CBPdfObject current = obj;
        QSet<int> seen;
        while (current.type == CBPdfObject::Type::Reference) {
            if (seen.contains(current.refNumber) || seen.size() > kMaxDepth)
                fail(QStringLiteral("a reference cycle"));
            seen.insert(current.refNumber);
            current = findObject(current.refNumber);
        }
        return current;
    }
};

CBPdfDocument::CBPdfDocument(const ByteSource &source)
    : d(std::make_unique<Impl>(source))
{
}

CBPdfDocument::~CBPdfDocument() = default;

const CBPdfObject &CBPdfDocument::trailer() const
{
    return d->trailer;
}

QString CBPdfDocument::error() const
{
    return d->error;
}

bool CBPdfDocument::needsPassword() const
{
    return d->needsPassword;
}

// A failed open stores both the reason and whether a password is needed. Resolve and FindObject
// below store only the reason.
bool CBPdfDocument::Open()
{
    try {
        d->open();
        return true;
    } catch (const Failure &failure) {
        d->error = failure.reason;
        d->needsPassword = failure.password;
        return false;
    }
}

std::optional<CBPdfObject> CBPdfDocument::Resolve(const CBPdfObject &obj)
{
    try {
        return d->resolve(obj);
    } catch (const Failure &failure) {
        d->error = failure.reason;
        return std::nullopt;
    }
}

std::optional<CBPdfObject> CBPdfDocument::FindObject(int number)
{
    try {
        return d->findObject(number);
    } catch (const Failure &failure) {
        d->error = failure.reason;
        return std::nullopt;
    }
}

} // namespace MediaInfo
