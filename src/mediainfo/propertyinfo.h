#pragma once

#include "mediainfo/mediainfo.h"

#include <QHash>
#include <QList>

namespace MediaInfo {

/// One property column: libextractor's meta types keep their type number and title; the
/// file-system columns are numbered from 1000.
struct PropertyColumn
{
    int number;
    QString title;
    QString tagName() const { return u'<' + title + u'>'; }
};

/// Numbers of the file-system columns.
enum FileColumn {
    FileName = 1000,
    FileSize,
    FileType,
    FileModified,
    FileCreated,
    FileAccessed,
    FileAttributes,
    FileOwner,
    FileGroup,
    FilePermissions,
    FileLinkTarget,
    FileColumnEnd
};

/// Every column in number order (built once, any thread).
const QList<PropertyColumn> &propertyColumns();
/// The column of a number; nullptr when there is none.
const PropertyColumn *propertyColumn(int number);
/// The version of the column catalogue (libextractor's version: 1.11.0 gives 1110).
int propertyCatalogueVersion();

/// Reads property columns of any file: file-system columns from the file itself; meta types
/// from our own readers for the formats they read, and from libextractor in a helper process
/// for the rest (its rpm, pdf, gstreamer and thumbnailgtk plugins left out).
class CPropertyInfo : public CMediaInfo
{
public:
    ClassList &GetExtensions() const override;
    ClassList &GetTagList() const override;
    /// Nonzero when the file could be looked at and the selected columns were asked for.
    int Read(const QString &path) override;
    void Clear() override;
    QString GetSummary() const override;
    std::unique_ptr<CMediaInfo> Clone() const override;
    /// The value read for name; "<UnknownTag>" when the file gave none.
    QString GetTagValue(const QString &name) const override;

    /// Chooses the columns read and offered (definition order), under the property lock:
    /// numbers that are not columns are left out. Sets the tag list too.
    static void SelectColumns(const QList<int> &numbers);
    static QList<int> selectedColumns();

    /// The meta-type values our own readers give for path, when one of them reads its
    /// format (the key is the meta type); nullopt for other formats.
    static std::optional<QHash<int, QString>> ownReaderValues(const QString &path);
    /// The meta-type values libextractor gives; nullopt when the helper failed or timed out.
    static std::optional<QHash<int, QString>> extractorValues(const QString &path);
    /// The value of a file-system column.
    static QString fileColumnValue(const QString &path, int column);

private:
    QHash<QString, QString> m_values;
};

} // namespace MediaInfo
