#pragma once

#include "core/result.h"

#include <QString>

#include <cstdio>

/// A line-oriented text file in one of three encodings: UTF-16LE ("Unicode"), UTF-8, or an
/// 8-bit code page. Writing at offset 0 puts a byte-order mark first (FF FE for Unicode,
/// EF BB BF for code page 65001); reading at offset 0 skips a mark that is there. Lines have
/// no length limit.
class CStdioFileEx
{
public:
    /// Open-mode flags, combinable, with the values of the file classes they stand in for.
    enum OpenFlag : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
        typeUnicode = 0x200000, // the file is UTF-16LE
    };

    /// -1 as code page: the system's 8-bit encoding (UTF-8 when valid, else the legacy code
    /// page when reading; UTF-8 when writing).
    static constexpr int kAnsiCodePage = -1;
    static constexpr int kUtf8CodePage = 65001;

    CStdioFileEx() = default;
    virtual ~CStdioFileEx();
    CStdioFileEx(const CStdioFileEx &) = delete;
    CStdioFileEx &operator=(const CStdioFileEx &) = delete;

    /// Opens `path` with `flags`. Opening for reading only detects a Unicode file by its mark
    /// FF FE. modeCreate without modeNoTruncate empties an existing file.
    Result<void> Open(const QString &path, unsigned flags);
    /// Closes the file.
    void Close();
    /// Whether a file is open.
    bool IsOpen() const { return m_file != nullptr; }

    /// Writes `text`, after the byte-order mark when at offset 0 and the mark flag is set.
    /// 8-bit files get "#" for characters their code page cannot hold.
    Result<void> WriteString(const QString &text);
    /// Reads one line without its LF and one CR before it; false and empty at end of file.
    bool ReadString(QString &line);
    /// Moves to `offset` from `origin` (SEEK_SET, SEEK_CUR, SEEK_END); a mark at the start
    /// is skipped again by the next read.
    bool Seek(qint64 offset, int origin = SEEK_SET);
    /// The current byte offset.
    qint64 GetPosition() const;
    /// The size of the file in bytes.
    qint64 GetLength() const;

    /// Whether the file is treated as UTF-16LE.
    bool IsUnicode() const { return m_bUnicode; }
    /// The code page of an 8-bit file (-1: the system's 8-bit encoding, 65001: UTF-8).
    void SetCodePage(int codePage) { m_nCodePage = codePage; }
    int GetCodePage() const { return m_nCodePage; }
    /// Whether a write at offset 0 puts the byte-order mark first (default: yes).
    void SetWriteBOM(bool write) { m_bWriteBOM = write; }

private:
    QString decodeLine(const QByteArray &bytes) const;
    QByteArray encodeText(const QString &text) const;

    std::FILE *m_file = nullptr;
    bool m_bUnicode = false;
    int m_nCodePage = kAnsiCodePage;
    char m_chSubstitute = '#';
    bool m_bWriteBOM = true;
    bool m_bAtStart = true;
};
