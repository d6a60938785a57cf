/*
 * Reads Exif metadata from a JPEG whose Exif APP1 segment sits at one of two fixed places, or from
 * a file starting with a TIFF header. ReadFrom locates the TIFF block and hands it to WalkTiff,
 * which calls OnTag per entry; OnTag fills text fields, coded values, the picture size and the
 * original time, and follows sub-directory offsets. Coded values become language texts only when
 * GetTagValue asks, through a process-wide cache emptied whenever the language generation changes.
 */
#include "exifinfo.h"

#include "core/language.h"
#include "core/platform/readonlyfile.h"
#include "core/textcodec.h"

#include <QHash>

#include <cmath>
#include <cstring>
#include <mutex>

namespace MediaInfo {

namespace {

const QString kSection = QStringLiteral("PictureTag");

/// A language lookup costs thousands of instructions and every photo asks for the same few
/// coded values, so translations are kept until the language changes.
class TextCache
{
public:
    template<typename Lookup>
    QString get(const QString &key, qint64 a, qint64 b, Lookup lookup)
    {
        // Read once so the check before the lookup and the insert after it compare against the
        // same language.
        const quint64 generation = Language::generation();
        {
            std::lock_guard lock(m_mutex);
            if (generation != m_generation) {
                m_texts.clear();
                m_generation = generation;
            }
            const auto it = m_texts.constFind({key, {a, b}});
            if (it != m_texts.constEnd())
                return *it;
        }
        // The lookup runs without the lock so a slow translation blocks no other thread; two
        // threads may then both look up one key.
        const QString text = lookup();
        std::lock_guard lock(m_mutex);
        // A text made for a language that has since changed is returned but not cached, and the
        // cache stops growing at 16384 entries.
        if (generation == m_generation && m_texts.size() < 16384)
            m_texts.insert({key, {a, b}}, text);
        return text;
    }

private:
    std::mutex m_mutex;
    quint64 m_generation = 0;
    // Keyed by text key plus two numbers, so one key holds a separate text per value.
    QHash<QPair<QString, QPair<qint64, qint64>>, QString> m_texts;
};

TextCache &textCache()
{
    static TextCache cache;
    return cache;
}

QString languageText(const QString &key)
{
    // Plain keys use 0, 0 as their numbers.
    return textCache().get(key, 0, 0, [&] { return GetMUIStr(kSection, key); });
}

/// The language text of a "(%04x)" key with v printed into it.
QString valueText(const char *name, int v)
{
    const QString format = QString::fromLatin1(name) + QStringLiteral("(%04x)");
    // v is part of the cache key, so each value of one name is cached separately.
    return textCache().get(format, v, 0, [&] { return FormatMUIStr(kSection, format, v); });
}

bool isJfifThenApp1(const uchar *p)
{
    // Matches SOI, an APP0 marker with segment length 16, and "JFIF".
    static const uchar jfif[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'};
    return std::memcmp(p, jfif, sizeof jfif) == 0;
}

bool isExifFirst(const uchar *p)
{
    // Matches SOI followed at once by an APP1 segment whose payload starts with "Exif" and two
    // zero bytes.
    return p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF && p[3] == 0xE1 &&
           std::memcmp(p + 6, "Exif", 4) == 0 && p[10] == 0 && p[11] == 0;
}

bool isTiffHeader(const uchar *p)
{
    // Both TIFF byte orders: "II" with 42 little-endian, "MM" with 42 big-endian.
    return (p[0] == 'I' && p[1] == 'I' && p[2] == 42 && p[3] == 0) ||
           (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 42);
}

/// The leading integer of text from pos, skipping blanks like scanf's %d; false when none.
bool scanInt(const QString &text, qsizetype &pos, int &value)
{
    while (pos < text.size() && text[pos].isSpace())
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'-' || text[pos] == u'+'))
        negative = text[pos++] == u'-';
    // A sign without digits still returns false, though pos has moved past the sign.
    const qsizetype start = pos;
    qint64 v = 0;
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
        // Digits past the ninth are consumed but not added, so "1234567890" gives 123456789 and
        // the value stays within int.
        if (v < 100000000)
            v = v * 10 + (text[pos].unicode() - u'0');
        ++pos;
    }
    if (pos == start)
        return false;
    value = int(negative ? -v : v);
    return true;
}

struct JpegLayout
{
    qint64 tiffStart = 0;
    qint64 tiffLength = 0;
};

/// Where the TIFF block of an Exif APP1 lies: the whole payload after "Exif\0\0".
bool jpegLayout(const uchar *head, JpegLayout &layout)
{
    qint64 lengthAt = 0;
    // After the 16-byte APP0 the APP1 marker sits at 20, its length at 22, "Exif\0\0" at 24 and
    // the TIFF block at 30; without APP0 the same pieces sit at 2, 4, 6 and 12.
    if (isJfifThenApp1(head)) {
        lengthAt = 22;
        layout.tiffStart = 30;
    } else if (isExifFirst(head)) {
        lengthAt = 4;
        layout.tiffStart = 12;
    } else {
        return false;
    }
    const qint64 length = qint64(head[lengthAt]) << 8 | head[lengthAt + 1];
    // The segment length counts its own two bytes and the six of "Exif\0\0": a length of 4660
    // gives a TIFF block of 4652 bytes.
    layout.tiffLength = length - 8;
    return layout.tiffLength > 0;
}

} // namespace

CExifInfo::CExifInfo()
{
    Clear();
}

ClassList &CExifInfo::GetExtensions() const
{
    static ClassList list;
    return list;
}

ClassList &CExifInfo::GetTagList() const
{
    static ClassList list;
    return list;
}

void CExifInfo::Clear()
{
    CMediaInfo::Clear();
    for (QString *field : {&m_strImageDescription, &m_strMaker, &m_strModel, &m_strCopyright,
                           &m_strUserComment, &m_strArtist, &m_strRelatedSoundFile, &m_strSoftware})
        field->clear();
    for (CodedValue &value : m_coded)
        value = CodedValue();
    m_dtOriginal = TagDate();
    m_originalFormat.clear();
    m_originalText.clear();
    // -1 marks a size no tag supplied.
    m_nWidth = -1;
    m_nHeight = -1;
}

int CExifInfo::Read(const QString &path)
{
    if (!IsSupported(path, GetExtensions().get()))
        return 0;
    auto file = openFile(path);
    if (!file)
        return 0;
    return ReadFrom(FileSource(std::move(*file)));
}

int CExifInfo::ReadFrom(const ByteSource &source)
{
    Clear();
    // 32 bytes cover every signature and length byte jpegLayout and isTiffHeader look at.
    const auto head = source.read(0, 32);
    if (!head || head->size() < 32)
        return 0;
    const auto *h = reinterpret_cast<const uchar *>(head->constData());
    int result = 0;
    JpegLayout layout;
    if (jpegLayout(h, layout)) {
        const qint64 needed = layout.tiffStart + layout.tiffLength;
        const auto bytes = source.read(0, needed);
        // The block is walked only when all of it could be read.
        if (bytes && bytes->size() >= needed) {
            const auto *p = reinterpret_cast<const uchar *>(bytes->constData());
            result = WalkTiff(p + layout.tiffStart, layout.tiffLength);
        }
    } else if (isTiffHeader(h)) {
        // A bare TIFF is walked from at most its first 512 bytes, fewer when the file is shorter.
        const auto bytes = source.read(0, 512);
        if (bytes)
            result = WalkTiff(reinterpret_cast<const uchar *>(bytes->constData()), bytes->size());
    }
    // A failed walk clears any fields it set on the way.
    if (!result)
        Clear();
    return result;
}

QString CExifInfo::text(quint32 count, qint64 position) const
{
    const char *p = reinterpret_cast<const char *>(at(position));
    // The text ends at count bytes or the first NUL, whichever comes first, and trailing white
    // space is trimmed.
    const qsizetype length = qsizetype(qstrnlen(p, count));
    QString value = TextCodec::decode8Bit(p, length);
    qsizetype end = value.size();
    while (end > 0 && value[end - 1].isSpace())
        --end;
    value.truncate(end);
    return value;
}

double CExifInfo::numericValue(int type, qint64 position) const
{
    // Cases follow the TIFF field types: 1 and 6 unsigned and signed bytes, 3 and 8 16-bit, 4 and
    // 9 32-bit, 5 and 10 unsigned and signed rationals, 11 float, 12 double; any other type reads
    // as 0.
    switch (type) {
    case 1:
        return *at(position);
    case 6:
        return qint8(*at(position));
    case 3:
        return read16(position);
    case 8:
        return qint16(read16(position));
    case 4:
        return read32(position);
    case 9:
        return signed32(position);
    case 5:
    case 10: {
        const double numerator = type == 5 ? double(read32(position)) : signed32(position);
        const double denominator =
            type == 5 ? double(read32(position + 4)) : signed32(position + 4);
        // A zero denominator gives 0 rather than infinity or NaN.
        return denominator == 0 ? 0 : numerator / denominator;
    }
    case 11: {
        const quint32 bits = read32(position);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case 12: {
        const quint64 bits = quint64(read32(position)) << 32 | read32(position + 4);
        const quint64 swapped = (quint64(read32(position + 4)) << 32) | read32(position);
        double value;
        // The two halves follow the block's byte order as a whole.
        std::memcpy(&value, isBigEndianBlock() ? &bits : &swapped, sizeof value);
        return value;
    }
    default:
        return 0;
    }
}

int CExifInfo::OnTag(int tag, int type, quint32 count, qint64 position)
{
    // The bytes the entry's values take; the checks below use it so a short entry is ignored
    // instead of read past its count.
    const qint64 bytes = qint64(count) * typeSize(type);
    const bool rational = type == 5 || type == 10;
    const auto numerator = [&] { return qint64(signed32(position)); };
    const auto denominator = [&] { return qint64(signed32(position + 4)); };
    // Rational codes keep numerator and denominator apart, each read as a signed 32-bit value; the
    // division happens in codedText.
    const bool hasRational = rational && bytes >= 8;
    const bool hasShort = bytes >= 2;
    switch (tag) {
    case 270:
        m_strImageDescription = text(count, position);
        break;
    case 271:
        m_strMaker = text(count, position);
        break;
    case 272:
        m_strModel = text(count, position);
        break;
    case 305:
        m_strSoftware = text(count, position);
        break;
    case 315:
        m_strArtist = text(count, position);
        break;
    case 33432:
        m_strCopyright = text(count, position);
        break;
    case 40964:
        m_strRelatedSoundFile = text(count, position);
        break;
    case 33434:
        if (hasRational)
            m_coded[ExposureTime] = {true, numerator(), denominator()};
        break;
    case 33437:
        if (hasRational)
            m_coded[FNumber] = {true, numerator(), denominator()};
        break;
    case 34665:
    // Both tags hold the offset of a further directory, walked only when its 2-byte entry count
    // lies inside the block.
    case 40965: {
        if (bytes < 4)
            break;
        const qint64 offset = read32(position);
        if (inside(offset, 2))
            WalkDirectory(offset);
        break;
    }
    case 34850:
        if (hasShort)
            m_coded[ExposureProgram] = {true, read16(position), 0};
        break;
    case 34855:
        if (hasShort)
            m_coded[ISOSpeed] = {true, read16(position), 0};
        break;
    // Expects six numbers, year to second, with colons inside the date and inside the time and any
    // run of white space, or none, between day and hour; scanInt also skips white space before
    // each number.
    case 36867: {
        const QString value = text(count, position);
        int numbers[6] = {};
        qsizetype pos = 0;
        bool complete = true;
        for (int i = 0; i < 6 && complete; ++i) {
            if (i > 0) {
                const QChar separator = i == 3 ? u' ' : u':';
                if (separator == u' ') {
                    // scanf's blank matches any run of white space, also none
                    while (pos < value.size() && value[pos].isSpace())
                        ++pos;
                } else if (pos < value.size() && value[pos] == separator) {
                    ++pos;
                } else {
                    complete = false;
                    break;
                }
            }
            complete = scanInt(value, pos, numbers[i]);
        }
        // Text that stops short leaves the previous original time as it was.
        if (!complete)
            break;
        m_dtOriginal = TagDate::local(QDate(numbers[0], numbers[1], numbers[2]),
                                      QTime(numbers[3], numbers[4], numbers[5]));
        break;
    }
    case 37380:
        if (hasRational)
            m_coded[ExposureCompensation] = {true, numerator(), denominator()};
        break;
    case 37383:
        if (hasShort)
            m_coded[MeteringMode] = {true, read16(position), 0};
        break;
    case 37384:
        if (hasShort)
            m_coded[LightSource] = {true, read16(position), 0};
        break;
    case 37385:
        // Other flash values leave an earlier one as it was.
        if (hasShort) {
            const int v = read16(position);
            if (v == 0 || v == 1 || v == 5 || v == 7)
                m_coded[Flash] = {true, v, 0};
        }
        break;
    case 37386:
        if (hasRational)
            m_coded[FocalLength] = {true, numerator(), denominator()};
        break;
    case 37510:
        // The first 8 bytes of the value are skipped and only the rest is read as text.
        if (count > 8)
            m_strUserComment = text(count - 8, position + 8);
        break;
    case 40961:
        if (hasShort)
            m_coded[ColorSpace] = {true, read16(position), 0};
        break;
    case 40962:
    case 40963: {
        // Width and height accept any numeric type, with at least one value present.
        if (bytes < typeSize(type) || bytes == 0)
            break;
        const double v = numericValue(type, position);
        // Non-finite values and magnitudes of 2e9 or more become 0; a rational 1920/1 gives 1920,
        // and fractions truncate toward zero.
        const int value = std::isfinite(v) && std::fabs(v) < 2e9 ? int(v) : 0;
        (tag == 40962 ? m_nWidth : m_nHeight) = value;
        break;
    }
    default:
        break;
    }
    // Every tag, handled or not, returns 1.
    return 1;
}

// The cache key is '#' with the coded index, plus the value's numerator and denominator, so
// identical settings share one text.
QString CExifInfo::cachedCodedText(Coded which) const
{
    // Photos of one camera share their settings; the text depends on nothing else.
    const CodedValue &value = m_coded[which];
    // An absent value gives an empty text without touching the cache.
    if (!value.present)
        return QString();
    return textCache().get(u'#' + QString::number(int(which)), value.first, value.second,
                           [&] { return codedText(which); });
}

QString CExifInfo::codedText(Coded which) const
{
    const CodedValue &value = m_coded[which];
    if (!value.present)
        return QString();
    const qint64 n = value.first, d = value.second;
    const int v = int(value.first);
    switch (which) {
    case ExposureTime: {
        if (d == 0 || n == 0)
            return QString(); // no sensible exposure
        const double t = double(n) / double(d);
        if (t > 0.5)
            return formatText(languageText(QStringLiteral("<EXIF.ExposureTime>(gt 0.5)")),
                              {FormatArgument{true, 0, t}});
        // Short exposures show as one over a rounded inverse, with numerator and denominator also
        // passed: 1/250 gives 250, 10/1250 gives 125.
        const qint64 inverse = qint64(double(d) / double(n) + 0.5);
        return formatText(languageText(QStringLiteral("<EXIF.ExposureTime>(le 0.5)")),
                          {FormatArgument{false, inverse, 0}, FormatArgument{false, n, 0},
                           FormatArgument{false, d, 0}});
    }
    case FNumber:
        if (d == 0)
            return QString();
        // 28/10 leaves a remainder and prints F/2.8; 8/2 divides evenly and prints F/4.
        if (n % d != 0)
            return QString::asprintf("F/%1.1f", double(n) / double(d));
        return QStringLiteral("F/%1").arg(n / d);
    case ExposureProgram:
        return v <= 8 ? valueText("<EXIF.ExposureProgram>", v)
                      : languageText(QStringLiteral("<EXIF.ExposureProgram>(Default)"));
    case ISOSpeed:
        return QStringLiteral("ISO-%1").arg(v);
    case ExposureCompensation:
        if (d == 0)
            return QString();
        // The step is an integer division, so -2/3 shows as 0 and 6/3 as 2.
        return formatText(languageText(QStringLiteral("<EXIF.ExposureCompensation>(Format)")),
                          {FormatArgument{false, n / d, 0}});
    case MeteringMode:
        // Values 0 to 6 and 255 have their own texts; others use the default text.
        return (v <= 6 || v == 255) ? valueText("<EXIF.MeteringMode>", v)
                                    : languageText(QStringLiteral("<EXIF.MeteringMode>(Default)"));
    case LightSource: {
        const bool known = v <= 3 || (v >= 17 && v <= 22) || v == 255;
        return known ? valueText("<EXIF.LightSource>", v)
                     : languageText(QStringLiteral("<EXIF.LightSource>(Default)"));
    }
    case Flash:
        // Needs no default because OnTag stores only 0, 1, 5 or 7.
        return valueText("<EXIF.Flash>", v);
    case FocalLength:
        if (d == 0)
            return QString();
        // Rounded by adding 0.5 before truncation: 55/10 gives 6 mm.
        return QStringLiteral("%1 mm").arg(qint64(double(n) / double(d) + 0.5));
    case ColorSpace:
        return (v == 1 || v == 65535) ? valueText("<EXIF.ColorSpace>", v)
                                      : languageText(QStringLiteral("<EXIF.ColorSpace>(Default)"));
    // CodedCount has no text and falls to the empty result.
    case CodedCount:
        break;
    }
    return QString();
}

QString CExifInfo::GetTagValue(const QString &name) const
{
    static const QHash<QString, QString CExifInfo::*> fields = {
        {QStringLiteral("<EXIF.ImageDescription>"), &CExifInfo::m_strImageDescription},
        {QStringLiteral("<EXIF.Maker>"), &CExifInfo::m_strMaker},
        {QStringLiteral("<EXIF.Model>"), &CExifInfo::m_strModel},
        {QStringLiteral("<EXIF.Copyright>"), &CExifInfo::m_strCopyright},
        {QStringLiteral("<EXIF.UserComment>"), &CExifInfo::m_strUserComment},
        {QStringLiteral("<EXIF.Artist>"), &CExifInfo::m_strArtist},
        {QStringLiteral("<EXIF.RelatedSoundFile>"), &CExifInfo::m_strRelatedSoundFile},
        {QStringLiteral("<EXIF.Software>"), &CExifInfo::m_strSoftware},
    };
    static const QHash<QString, Coded> coded = {
        {QStringLiteral("<EXIF.ColorSpace>"), ColorSpace},
        {QStringLiteral("<EXIF.Flash>"), Flash},
        {QStringLiteral("<EXIF.FocalLength>"), FocalLength},
        {QStringLiteral("<EXIF.F-Number>"), FNumber},
        {QStringLiteral("<EXIF.ExposureTime>"), ExposureTime},
        {QStringLiteral("<EXIF.ISOSpeed>"), ISOSpeed},
        {QStringLiteral("<EXIF.MeteringMode>"), MeteringMode},
        {QStringLiteral("<EXIF.LightSource>"), LightSource},
        {QStringLiteral("<EXIF.ExposureProgram>"), ExposureProgram},
        {QStringLiteral("<EXIF.ExposureCompensation>"), ExposureCompensation},
    };
    if (name == u"<EXIF.OriginalTime>") {
        // The format and text are set only by Clone; the stored text is reused while the date
        // format is still the one it was made with, and Clear nulls the format so a freshly read
        // object always formats anew.
        if (!m_originalFormat.isNull() && m_originalFormat == tagDateFormat())
            return m_originalText;
        return FormatTagDate(m_dtOriginal);
    }
    const auto it = fields.constFind(name);
    if (it != fields.constEnd())
        return this->*(*it);
    const auto code = coded.constFind(name);
    // Names in neither table give the literal "<UnknownTag>".
    return code == coded.constEnd() ? QStringLiteral("<UnknownTag>") : cachedCodedText(*code);
}

QString CExifInfo::GetSummary() const
{
    QStringList lines;
    // Fixed label order; each line is "Label: value" fetched through GetTagValue, and lines are
    // joined with CR LF.
    for (const char *name :
         {"ImageDescription", "Maker", "Model", "OriginalTime", "Copyright", "UserComment",
          "Artist", "RelatedSoundFile", "Software", "ColorSpace", "Flash", "FocalLength",
          "F-Number", "ExposureTime", "ISOSpeed", "MeteringMode", "LightSource", "ExposureProgram",
          "ExposureCompensation"}) {
        const QString label = QString::fromLatin1(name);
        lines +=
            label + QStringLiteral(": ") + GetTagValue(QStringLiteral("<EXIF.") + label + u'>');
    }
    return lines.join(QStringLiteral("\r\n"));
}

std::unique_ptr<CMediaInfo> CExifInfo::Clone() const
{
    // The copy pre-renders the original time with the current date format so its GetTagValue can
    // return it without formatting again.
    auto copy = std::make_unique<CExifInfo>(*this);
    copy->m_originalFormat = tagDateFormat();
    copy->m_originalText = FormatTagDate(m_dtOriginal);
    return copy;
}

} // namespace MediaInfo
