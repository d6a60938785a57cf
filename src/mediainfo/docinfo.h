#pragma once

#include "mediainfo/msoinfo.h"

#include <vector>

namespace MediaInfo {

/// The Document category's reader: tries each document format in order (Office, then PDF),
/// each for the extensions of its own list that the Document list also takes; the first
/// format that reads the file wins.
class CDocInfo : public CMsoInfo
{
public:
    /// One document format: its private extension list and how to read it into the shared
    /// fields.
    struct Format
    {
        ClassList &(*extensions)();
        int (*read)(CMsoInfo &into, const ByteSource &source);
    };

    CDocInfo();

    ClassList &GetExtensions() const override;
    int Read(const QString &path) override;

    /// Reads source as the file path names (its extension chooses the formats tried).
    int ReadFrom(const QString &path, const ByteSource &source);

    /// The formats in the order they are tried.
    static const std::vector<Format> &formats();
    static ClassList &msoExtensions();
    static ClassList &pdfExtensions();

    /// Reads with a reader of class T (derived from CMsoInfo, with ReadFrom(const ByteSource
    /// &)) and keeps its values and failure reason; a new document format is one entry of
    /// formats() built with this.
    template<typename T>
    static int readAs(CMsoInfo &into, const ByteSource &source)
    {
        T reader;
        const int ok = reader.ReadFrom(source);
        into = static_cast<const CMsoInfo &>(reader);
        return ok;
    }
};

} // namespace MediaInfo
