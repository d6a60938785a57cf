#pragma once

#include <QByteArray>
#include <QList>
#include <QtEndian>

// Builds TIFF blocks and the JPEG and Photoshop files around them, byte by byte, for the
// reader tests and the fuzz corpora. Layout: the 8-byte header, then each directory followed
// by the values of its entries that do not fit in 4 bytes.
struct TiffBuilder
{
    struct Entry
    {
        quint16 tag = 0;
        quint16 type = 0;
        quint32 count = 0;
        QByteArray data;   // the value bytes in the block's byte order
        int pointsTo = -1; // a LONG pointing to directory pointsTo
    };
    struct Directory
    {
        QList<Entry> entries;
        int next = -1;        // index of the next directory
        qint64 rawNext = -1;  // or a raw next offset
        qint64 rawCount = -1; // a count that differs from the entries
    };

    bool bigEndian = false;
    QList<Directory> directories;

    QByteArray u16(quint16 v) const
    {
        QByteArray b(2, 0);
        bigEndian ? qToBigEndian(v, b.data()) : qToLittleEndian(v, b.data());
        return b;
    }
    QByteArray u32(quint32 v) const
    {
        QByteArray b(4, 0);
        bigEndian ? qToBigEndian(v, b.data()) : qToLittleEndian(v, b.data());
        return b;
    }
    Entry ascii(quint16 tag, const QByteArray &text) const
    {
        return {tag, 2, quint32(text.size() + 1), text + '\0', -1};
    }
    Entry shortValue(quint16 tag, quint16 v) const { return {tag, 3, 1, u16(v) + u16(0), -1}; }
    Entry rational(quint16 tag, qint32 n, qint32 d, bool isSigned = false) const
    {
        return {tag, quint16(isSigned ? 10 : 5), 1, u32(quint32(n)) + u32(quint32(d)), -1};
    }
    Entry pointer(quint16 tag, int directory) const { return {tag, 4, 1, QByteArray(), directory}; }

    QByteArray build() const
    {
        QList<qint64> offsets;
        qint64 pos = 8;
        for (const Directory &d : directories) {
            offsets += pos;
            pos += 2 + 12 * d.entries.size() + 4;
            for (const Entry &e : d.entries) {
                if (e.data.size() > 4)
                    pos += (e.data.size() + 1) & ~1;
            }
        }
        QByteArray out = bigEndian ? QByteArray("MM") : QByteArray("II");
        out += u16(42);
        out += u32(directories.isEmpty() ? 0 : quint32(offsets[0]));
        for (int i = 0; i < directories.size(); ++i) {
            const Directory &d = directories[i];
            qint64 data = offsets[i] + 2 + 12 * d.entries.size() + 4;
            QByteArray tail;
            out += u16(quint16(d.rawCount >= 0 ? d.rawCount : d.entries.size()));
            for (const Entry &e : d.entries) {
                out += u16(e.tag) + u16(e.type) + u32(e.count);
                if (e.pointsTo >= 0) {
                    out += u32(quint32(offsets[e.pointsTo]));
                } else if (e.data.size() <= 4) {
                    out += e.data + QByteArray(4 - e.data.size(), 0);
                } else {
                    out += u32(quint32(data));
                    QByteArray padded = e.data;
                    if (padded.size() & 1)
                        padded += '\0';
                    tail += padded;
                    data += padded.size();
                }
            }
            out += u32(quint32(d.rawNext >= 0 ? d.rawNext : d.next >= 0 ? offsets[d.next] : 0));
            out += tail;
        }
        return out;
    }

    /// A JPEG that starts with the Exif APP1 segment.
    static QByteArray exifJpeg(const QByteArray &tiff)
    {
        QByteArray out("\xFF\xD8\xFF\xE1", 4);
        const int length = tiff.size() + 8;
        out += char(length >> 8);
        out += char(length & 0xFF);
        out += QByteArray("Exif\0\0", 6);
        out += tiff;
        out += QByteArray("\xFF\xDA\x00\x02", 4);
        return out;
    }
    /// A JPEG that starts with a 16-byte JFIF APP0, then the Exif APP1.
    static QByteArray jfifExifJpeg(const QByteArray &tiff)
    {
        QByteArray out = jfifHeader();
        out += QByteArray("\xFF\xE1", 2);
        const int length = tiff.size() + 8;
        out += char(length >> 8);
        out += char(length & 0xFF);
        out += QByteArray("Exif\0\0", 6);
        out += tiff;
        out += QByteArray("\xFF\xDA\x00\x02", 4);
        return out;
    }
    static QByteArray jfifHeader()
    {
        return QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00",
                          20);
    }
    /// A JPEG segment: marker and payload.
    static QByteArray segment(uchar marker, const QByteArray &payload)
    {
        QByteArray out;
        out += char(0xFF);
        out += char(marker);
        const int length = payload.size() + 2;
        out += char(length >> 8);
        out += char(length & 0xFF);
        return out + payload;
    }
    /// An IPTC data set.
    static QByteArray dataSet(int record, int number, const QByteArray &value)
    {
        QByteArray out;
        out += char(0x1C);
        out += char(record);
        out += char(number);
        out += char(value.size() >> 8);
        out += char(value.size() & 0xFF);
        return out + value;
    }
    /// A Photoshop "8BIM" IPTC resource with a name of the given text around data sets.
    static QByteArray iptcResource(const QByteArray &dataSets, const QByteArray &name = {})
    {
        QByteArray out("8BIM\x04\x04", 6);
        out += char(name.size());
        out += name;
        if ((1 + name.size()) & 1)
            out += '\0';
        const int size = dataSets.size();
        out += char(0);
        out += char(0);
        out += char(size >> 8);
        out += char(size & 0xFF);
        return out + dataSets;
    }
};
