#pragma once

#include "mediainfo/bytesource.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace MediaInfo {

/// One parsed PDF object. Strings hold their decoded (and decrypted) bytes, names their text
/// without the slash and with #xx resolved.
struct CBPdfObject
{
    enum class Type {
        Null,
        Boolean,
        Integer,
        Real,
        Name,
        String,
        Array,
        Dictionary,
        Reference,
        Stream
    };
    Type type = Type::Null;
    QByteArray bytes; ///< name, string bytes, or the token text of a number or boolean
    qint64 integer = 0;
    int refNumber = 0;
    int refGeneration = 0;
    std::vector<CBPdfObject> items; ///< array elements, or dictionary values
    std::vector<QByteArray> keys;   ///< dictionary keys (parallel to items)
    qint64 streamOffset = 0;        ///< streams: where the data starts
    qint64 streamLength = 0;

    bool isDictionary() const { return type == Type::Dictionary || type == Type::Stream; }
    /// The value of key in a dictionary or stream dictionary; null when absent.
    const CBPdfObject *get(const char *key) const;
    bool isName(const char *name) const { return type == Type::Name && bytes == name; }
};

/// Reads what a PDF's information dictionary needs: the tail, the cross-reference sections
/// (tables, streams, hybrids, /Prev chains), and the objects asked for, decrypting with the
/// empty user password where the standard security handler is used. Any fault fails the open
/// or the lookup with a reason; nothing is repaired by guessing.
class CBPdfDocument
{
public:
    explicit CBPdfDocument(const ByteSource &source);
    ~CBPdfDocument();
    CBPdfDocument(const CBPdfDocument &) = delete;
    CBPdfDocument &operator=(const CBPdfDocument &) = delete;

    /// Finds the newest cross-reference section, follows the chain and sets up decryption.
    bool Open();
    /// The merged trailer view: the newest trailer, with /Info from the newest one holding it.
    const CBPdfObject &trailer() const;
    /// obj itself, or the object a reference points to (followed through further references).
    std::optional<CBPdfObject> Resolve(const CBPdfObject &obj);
    /// The indirect object number, or nullopt (reason in error()).
    std::optional<CBPdfObject> FindObject(int number);
    /// Why the last operation failed.
    QString error() const;
    /// Whether the failure is a password the reader does not have.
    bool needsPassword() const;

    /// Limits that keep a hostile file from exhausting the stack, memory or time.
    static constexpr int kMaxDepth = 256;
    static constexpr qint64 kMaxInflate = 64 * 1024 * 1024;

private:
    class Impl;
    std::unique_ptr<Impl> d;
};

} // namespace MediaInfo
