#pragma once

// Small PDFs with a classic cross-reference table, built byte by byte: objects 1.. in order,
// a catalog as object 1 unless told, and a trailer with /Root 1 0 R and what is passed.

#include <QByteArray>
#include <QList>

#include <zlib.h>

namespace PdfBuilder {

inline QByteArray pdf(const QList<QByteArray> &objects, const QByteArray &trailerExtra)
{
    QByteArray out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets += out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R " +
           trailerExtra + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

/// The same with a compressed cross-reference stream (/W [1 4 2], no predictor) as the last
/// object; padding zero bytes follow its rows inside the compressed data.
inline QByteArray xrefStreamPdf(const QList<QByteArray> &objects, const QByteArray &trailerExtra,
                                qsizetype padding = 0)
{
    QByteArray out = "%PDF-1.5\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets += out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    const auto row = [](int type, qint64 field, int generation) {
        QByteArray r(1, char(type));
        for (int shift = 24; shift >= 0; shift -= 8)
            r += char((field >> shift) & 0xFF);
        return r + char(generation >> 8) + char(generation & 0xFF);
    };
    QByteArray rows = row(0, 0, 65535);
    for (qsizetype offset : offsets)
        rows += row(1, offset, 0);
    rows += row(1, xref, 0);
    rows += QByteArray(padding, '\0');
    uLongf size = compressBound(uLong(rows.size()));
    QByteArray packed(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef *>(packed.data()), &size,
              reinterpret_cast<const Bytef *>(rows.constData()), uLong(rows.size()), 1);
    packed.truncate(qsizetype(size));
    const QByteArray count = QByteArray::number(objects.size() + 2);
    out += QByteArray::number(objects.size() + 1) + " 0 obj\n<< /Type /XRef /Size " + count +
           " /Index [0 " + count + "] /W [1 4 2] /Root 1 0 R " + trailerExtra +
           " /Filter /FlateDecode /Length " + QByteArray::number(packed.size()) + " >>\nstream\n" +
           packed + "\nendstream\nendobj\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

/// A catalog and an information dictionary whose body is info.
inline QByteArray withInfo(const QByteArray &info)
{
    return pdf({"<< /Type /Catalog >>", "<< " + info + " >>"}, "/Info 2 0 R");
}

} // namespace PdfBuilder
