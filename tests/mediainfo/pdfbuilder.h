#pragma once

// Small PDFs with a classic cross-reference table, built byte by byte: objects 1.. in order,
// a catalog as object 1 unless told, and a trailer with /Root 1 0 R and what is passed.

#include <QByteArray>
#include <QList>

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

/// A catalog and an information dictionary whose body is info.
inline QByteArray withInfo(const QByteArray &info)
{
    return pdf({"<< /Type /Catalog >>", "<< " + info + " >>"}, "/Info 2 0 R");
}

} // namespace PdfBuilder
