/*
 * Reads the IPTC text fields of JPEG, Photoshop and TIFF files into a CIptcInfo. ReadFrom chooses
 * a container by its first bytes. readJpeg, the Photoshop branch and readTiff each find a
 * Photoshop image-resource range. readResources locates the 8BIM 0x0404 resource in that range,
 * and parseDataSets copies the record 2 data sets it knows into the string and list fields. Clear
 * runs before each read and after each failure, so a result of 0 always leaves an empty object.
 * GetTagValue and GetSummary then serve the fields by name.
 */
#include "iptcinfo.h"

#include "core/textcodec.h"
#include "mediainfo/tiffifd.h"

#include <QHash>
#include <QSet>

#include <cstring>

namespace MediaInfo {

namespace {

// A TIFF directory of 65535 entries is 786 KB; a Photoshop resource block larger than this
// is not an IPTC carrier we read.
constexpr qint64 kMaxResourceBlock = 16 * 1024 * 1024;
// Upper bound on how many directories readTiff follows in an IFD chain, in addition to its check
// for repeated offsets.
constexpr int kMaxDirectories = 1024;

// Big-endian 16-bit read. IPTC and JPEG lengths are big-endian whatever the TIFF byte order is.
quint16 be16(const uchar *p)
{
    return quint16(p[0] << 8 | p[1]);
}

} // namespace

CIptcInfo::CIptcInfo()
{
    Clear();
}

// The same function-local static list is returned to every instance. Nothing shown here adds to
// it.
ClassList &CIptcInfo::GetExtensions() const
{
    static ClassList list;
    return list;
}

ClassList &CIptcInfo::GetTagList() const
{
    static ClassList list;
    return list;
}

// Resets every field that parseDataSets can set. A block position of -1 together with m_bFound
// false means that no IPTC resource was located.
void CIptcInfo::Clear()
{
    CMediaInfo::Clear();
    for (QString *field :
         {&m_strCaption, &m_strCaptionWriter, &m_strHeadline, &m_strSpecialInstructions,
          &m_strCategory, &m_strByline, &m_strBylineTitle, &m_strCredits, &m_strSource,
          &m_strObjectName, &m_strDateCreated, &m_strCity, &m_strState, &m_strCountry,
          &m_strOriginalTransmissionReference, &m_strCopyrightNotice})
        field->clear();
    m_keywords.clear();
    m_supplementalCategories.clear();
    m_nBlockPosition = -1;
    m_bFound = false;
}

int CIptcInfo::Read(const QString &path)
{
    // Returns 0 without opening the file when the path fails the extension check, and also when
    // the file cannot be opened.
    if (!IsSupported(path, GetExtensions().get()))
        return 0;
    auto file = openFile(path);
    if (!file)
        return 0;
    return ReadFrom(FileSource(std::move(*file)));
}

int CIptcInfo::ReadFrom(const ByteSource &source)
{
    Clear();
    // Only the first 512 bytes are read up front. The Photoshop branch searches only these bytes,
    // scanning its resources from offset 34 of this head.
    const auto head = source.read(0, 512);
    if (!head || head->size() < 12) {
        Clear();
        return 0;
    }
    const auto *h = reinterpret_cast<const uchar *>(head->constData());
    static const uchar jfif[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0};
    bool found = false;
    // The signature covers the first 11 bytes: SOI, the APP0 marker, a length of 16 and "JFIF"
    // with its terminating zero. A JPEG whose first segment is anything else is not read.
    if (std::memcmp(h, jfif, sizeof jfif) == 0) {
        found = readJpeg(source, *head);
    } else if (std::memcmp(h, "8BPS", 4) == 0 && h[4] == 0) {
        // The image resources are taken to start right after an empty color mode section.
        found = head->size() >= 512 && readResources(head->mid(34));
    } else if ((h[0] == 'I' && h[1] == 'I' && h[2] == 42 && h[3] == 0) ||
               (h[0] == 'M' && h[1] == 'M' && h[2] == 0 && h[3] == 42)) {
        // The classic TIFF header, "II" followed by 42 little-endian or "MM" followed by 42
        // big-endian. readTiff reads its own header again.
        found = readTiff(source);
    }
    if (!found) {
        Clear();
        return 0;
    }
    return 1;
}

bool CIptcInfo::readJpeg(const ByteSource &source, const QByteArray &head)
{
    if (head.size() < 512)
        return false;
    // Segment to segment from right after the 16-byte JFIF APP0; only the 4-byte segment
    // headers are read beyond the first 512 bytes, so the file is never read whole.
    qint64 position = 20;
    const qint64 fileSize = source.size();
    while (position + 4 <= fileSize) {
        QByteArray marker;
        if (position + 4 <= head.size()) {
            marker = head.mid(qsizetype(position), 4);
        } else {
            const auto bytes = source.read(position, 4);
            if (!bytes || bytes->size() < 4)
                return false;
            marker = *bytes;
        }
        const auto *m = reinterpret_cast<const uchar *>(marker.constData());
        // Reaching start-of-scan ends the search, because an APP13 segment is only looked for
        // among the segments before the image data.
        if (m[0] == 0xFF && m[1] == 0xDA)
            return false;
        // The segment length counts its own two bytes. For example, FF ED 00 10 gives 14 payload
        // bytes starting at position + 4.
        const qint64 length = qint64(be16(m + 2)) - 2;
        if (m[0] == 0xFF && m[1] == 0xED) {
            if (length <= 0)
                return false;
            const auto payload = source.read(position + 4, length);
            if (!payload)
                return false;
            // Only the first APP13 segment is examined. If it holds no IPTC resource, the whole
            // JPEG read fails.
            return readResources(*payload);
        }
        // A stored length of 0 or 1 cannot step forward, so the walk stops rather than loop.
        if (length < 0)
            return false;
        position += length + 4;
    }
    return false;
}

bool CIptcInfo::readTiff(const ByteSource &source)
{
    const auto header = source.read(0, 8);
    if (!header || header->size() < 8)
        return false;
    const auto *h = reinterpret_cast<const uchar *>(header->constData());
    const bool bigEndian = h[0] == 'M';
    const auto get16 = [bigEndian](const uchar *p) {
        return bigEndian ? quint16(p[0] << 8 | p[1]) : quint16(p[1] << 8 | p[0]);
    };
    const auto get32 = [bigEndian](const uchar *p) {
        return bigEndian ? quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]
                         : quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
    };
    qint64 offset = get32(h + 4);
    QSet<qint64> visited;
    // The visited set stops an offset chain that points back at itself. kMaxDirectories stops
    // chains that never repeat.
    while (offset != 0 && !visited.contains(offset) && visited.size() < kMaxDirectories) {
        visited.insert(offset);
        const auto countBytes = source.read(offset, 2);
        if (!countBytes || countBytes->size() < 2)
            return false;
        const qint64 count = get16(reinterpret_cast<const uchar *>(countBytes->constData()));
        // The 4 extra bytes are the next-directory offset. A short read is accepted as long as all
        // entries are present. In that case the loop breaks after this directory.
        const auto directory = source.read(offset + 2, 12 * count + 4);
        if (!directory || directory->size() < 12 * count)
            return false;
        const auto *d = reinterpret_cast<const uchar *>(directory->constData());
        for (qint64 i = 0; i < count; ++i) {
            const uchar *entry = d + 12 * i;
            // Entries with tag 34377 are the only ones taken as Photoshop resource blocks. All
            // other tags are skipped.
            if (get16(entry) != 34377)
                continue;
            const int size = CTiffIFD::typeSize(get16(entry + 2));
            const qint64 bytes = qint64(get32(entry + 4)) * size;
            // A size of 0 means typeSize did not recognise the type. Such entries, and blocks over
            // kMaxResourceBlock, are skipped without failing the directory.
            if (size == 0 || bytes > kMaxResourceBlock)
                continue;
            QByteArray value;
            // Values of 4 bytes or fewer sit in the entry's own value field. Longer ones are read
            // at the offset stored there.
            if (bytes <= 4) {
                value = QByteArray(reinterpret_cast<const char *>(entry + 8), qsizetype(bytes));
            } else {
                const auto read = source.read(get32(entry + 8), bytes);
                if (!read || read->size() < bytes)
                    continue;
                value = *read;
            }
            if (readResources(value))
                return true;
        }
        if (directory->size() < 12 * count + 4)
            break;
        offset = get32(d + 12 * count);
    }
    return false;
}

bool CIptcInfo::readResources(const QByteArray &range)
{
    const auto *p = reinterpret_cast<const uchar *>(range.constData());
    const qint64 block = findIptcResource(p, range.size());
    if (block < 0)
        return false;
    // The stored position is relative to the range passed in, not to the start of the file.
    m_nBlockPosition = block;
    m_bFound = true;
    parseDataSets(p + block, range.size() - block);
    return true;
}

qint64 CIptcInfo::findIptcResource(const uchar *range, qint64 length)
{
    // i + 7 <= length guarantees that the 6-byte signature and the name-length byte at i + 6 are
    // readable.
    for (qint64 i = 0; i + 7 <= length; ++i) {
        if (std::memcmp(range + i, "8BIM\x04\x04", 6) != 0)
            continue;
        const int nameLength = range[i + 6];
        // Name: a length byte and its text, padded to an even size; then the 32-bit size,
        // whose low half is where the block begins.
        const qint64 nameArea = (1 + nameLength + 1) & ~qint64(1);
        const qint64 block = i + 6 + nameArea + 2;
        // A match too close to the end for its size half is passed over, and the scan goes on.
        if (block + 2 <= length)
            return block;
    }
    return -1;
}

void CIptcInfo::parseDataSets(const uchar *block, qint64 length)
{
    if (length < 2)
        return;
    // Only the low 16 bits of the resource size are used as the limit, clamped to the bytes
    // actually present.
    const qint64 total = std::min<qint64>(be16(block), length);
    qint64 p = 2;
    while (p < total && p + 5 <= length) {
        const uchar *set = block + p;
        // Each data set starts with 0x1C, then the record, the data set number and a 16-bit size.
        // Any other byte ends the parse, and fields read so far are kept.
        if (set[0] != 0x1C)
            break;
        const int record = set[1];
        const int number = set[2];
        qint64 size = be16(set + 3);
        qint64 header = 5;
        if (size & 0x8000) {
            // Extended length: the low bits count the bytes that hold the real length.
            const qint64 lengthBytes = size & 0x7FFF;
            if (lengthBytes > 8 || p + 5 + lengthBytes > length)
                break;
            size = 0;
            for (qint64 i = 0; i < lengthBytes; ++i) {
                // The break only leaves this accumulation loop. p still advances, and the outer
                // condition p + 5 <= length then ends the parse.
                size = (size << 8) | set[5 + i];
                if (size > length)
                    break;
            }
            header += lengthBytes;
            p += header + size;
            continue; // too long for any field we keep
        }
        if (p + header + size > length)
            break;
        if (record == 2) {
            // The value is decoded as 8-bit text without consulting any character-set data set
            // from the envelope record.
            const QString value =
                TextCodec::decode8Bit(reinterpret_cast<const char *>(set + header), size);
            switch (number) {
            case 5:
                m_strObjectName = value;
                break;
            case 15:
                m_strCategory = value;
                break;
            case 20:
                // Supplemental categories (20) and keywords (25) accumulate in file order. Every
                // other field keeps the last occurrence.
                m_supplementalCategories += value;
                break;
            case 25:
                m_keywords += value;
                break;
            case 40:
                m_strSpecialInstructions = value;
                break;
            case 55:
                m_strDateCreated = value;
                break;
            case 80:
                m_strByline = value;
                break;
            case 85:
                m_strBylineTitle = value;
                break;
            case 90:
                m_strCity = value;
                break;
            case 95:
                m_strState = value;
                break;
            case 101:
                m_strCountry = value;
                break;
            case 103:
                m_strOriginalTransmissionReference = value;
                break;
            case 105:
                m_strHeadline = value;
                break;
            case 110:
                m_strCredits = value;
                break;
            case 115:
                m_strSource = value;
                break;
            case 116:
                m_strCopyrightNotice = value;
                break;
            case 120:
                m_strCaption = value;
                break;
            case 122:
                m_strCaptionWriter = value;
                break;
            default:
                break;
            }
        }
        // Data sets of other records (the envelope's character set) are passed over.
        p += header + size;
    }
}

QString CIptcInfo::GetTagValue(const QString &name) const
{
    // Maps each of the fourteen names to a member pointer. Any other name, including the keyword,
    // supplemental category, special instruction and source fields, yields "<UnknownTag>".
    static const QHash<QString, QString CIptcInfo::*> fields = {
        {QStringLiteral("<IPTC.Caption>"), &CIptcInfo::m_strCaption},
        {QStringLiteral("<IPTC.CaptionWriter>"), &CIptcInfo::m_strCaptionWriter},
        {QStringLiteral("<IPTC.Headline>"), &CIptcInfo::m_strHeadline},
        {QStringLiteral("<IPTC.Category>"), &CIptcInfo::m_strCategory},
        {QStringLiteral("<IPTC.Byline>"), &CIptcInfo::m_strByline},
        {QStringLiteral("<IPTC.BylineTitle>"), &CIptcInfo::m_strBylineTitle},
        {QStringLiteral("<IPTC.Credits>"), &CIptcInfo::m_strCredits},
        {QStringLiteral("<IPTC.ObjectName>"), &CIptcInfo::m_strObjectName},
        {QStringLiteral("<IPTC.DateCreated>"), &CIptcInfo::m_strDateCreated},
        {QStringLiteral("<IPTC.City>"), &CIptcInfo::m_strCity},
        {QStringLiteral("<IPTC.State>"), &CIptcInfo::m_strState},
        {QStringLiteral("<IPTC.Country>"), &CIptcInfo::m_strCountry},
        {QStringLiteral("<IPTC.OriginalTransmissionReference>"),
         &CIptcInfo::m_strOriginalTransmissionReference},
        {QStringLiteral("<IPTC.CopyrightNotice>"), &CIptcInfo::m_strCopyrightNotice},
    };
    const auto it = fields.constFind(name);
    return it == fields.constEnd() ? QStringLiteral("<UnknownTag>") : this->*(*it);
}

QString CIptcInfo::GetSummary() const
{
    QStringList lines;
    // These are the same fourteen labels as the map, so every lookup succeeds. Empty fields still
    // produce a "Label: " line.
    for (const char *name : {"Caption", "CaptionWriter", "Headline", "Category", "Byline",
                             "BylineTitle", "Credits", "ObjectName", "DateCreated", "City", "State",
                             "Country", "OriginalTransmissionReference", "CopyrightNotice"}) {
        const QString label = QString::fromLatin1(name);
        lines +=
            label + QStringLiteral(": ") + GetTagValue(QStringLiteral("<IPTC.") + label + u'>');
    }
    // CRLF separates the lines, and there is no trailing line break.
    return lines.join(QStringLiteral("\r\n"));
}

std::unique_ptr<CMediaInfo> CIptcInfo::Clone() const
{
    // The copy constructor copies all fields, including the block position and the found flag.
    return std::make_unique<CIptcInfo>(*this);
}

} // namespace MediaInfo
