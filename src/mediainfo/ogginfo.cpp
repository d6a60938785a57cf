/*
 * Reads the Vorbis comment header of an Ogg file into the shared audio fields. ReadOgg feeds the
 * file to libogg in chunks, follows the stream of the first page and pulls packets until libvorbis
 * has accepted three headers, then queries the comment fields. VorbisHeaders owns the library
 * state, so each early return frees it.
 */
#include "ogginfo.h"

#include "core/platform/readonlyfile.h"
#include "core/textcodec.h"
#include "mediainfo/id3tag.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstring>

namespace MediaInfo {

namespace {

// Bytes per read handed to the Ogg sync layer; the first page must fit within the first chunk.
constexpr qint64 kChunk = 4096;

/// The libogg and libvorbis state of one read, freed however the read ends.
struct VorbisHeaders
{
    ogg_sync_state sync;
    ogg_stream_state stream;
    vorbis_info info;
    vorbis_comment comment;
    // Set only after ogg_stream_init succeeds, because ogg_stream_clear must not run on a stream
    // that was never initialised.
    bool streamStarted = false;

    VorbisHeaders()
    {
        ogg_sync_init(&sync);
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
    }
    ~VorbisHeaders()
    {
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
        if (streamStarted)
            ogg_stream_clear(&stream);
        ogg_sync_clear(&sync);
    }
    VorbisHeaders(const VorbisHeaders &) = delete;
    VorbisHeaders &operator=(const VorbisHeaders &) = delete;
};

} // namespace

COggInfo::COggInfo()
{
    GetExtensions().setIfEmpty({QStringLiteral("ogg")});
}

ClassList &COggInfo::GetExtensions() const
{
    static ClassList list;
    return list;
}

int COggInfo::Read(const QString &path)
{
    if (!IsSupported(path, GetExtensions().get()))
        return 0;
    auto file = Platform::ReadOnlyFile::open(path);
    if (!file)
        return 0;
    return ReadOgg(FileSource(std::move(*file)));
}

int COggInfo::ReadOgg(const ByteSource &source)
{
    Clear();
    VorbisHeaders state;
    qint64 offset = 0;
    // Feeds the next chunk; false at the end of the file, a read error or the cap.
    const auto feed = [&]() {
        // Each call reads at most kChunk bytes and never past the cap: at offset kMaxHeaderBytes -
        // 1000 it reads 1000 bytes, and the next call stops.
        if (offset >= kMaxHeaderBytes)
            return false;
        const auto bytes = source.read(offset, std::min(kChunk, kMaxHeaderBytes - offset));
        if (!bytes || bytes->isEmpty())
            return false;
        char *buffer = ogg_sync_buffer(&state.sync, long(bytes->size()));
        if (!buffer)
            return false;
        std::memcpy(buffer, bytes->constData(), size_t(bytes->size()));
        ogg_sync_wrote(&state.sync, long(bytes->size()));
        offset += bytes->size();
        return true;
    };

    ogg_page page;
    if (!feed())
        return 0;
    // The first page must start the stream within the first chunk.
    if (ogg_sync_pageout(&state.sync, &page) != 1)
        return 0;
    // The stream follows the first page's serial number; later pages with other serials are
    // skipped.
    if (ogg_stream_init(&state.stream, ogg_page_serialno(&page)) != 0)
        return 0;
    state.streamStarted = true;
    if (ogg_stream_pagein(&state.stream, &page) != 0)
        return 0;

    int headers = 0;
    ogg_packet packet;
    while (headers < 3) {
        // Yields 1 with a packet, 0 when the stream needs another page, and a negative value when
        // packets are missing.
        const int got = ogg_stream_packetout(&state.stream, &packet);
        if (got < 0)
            return 0; // a gap in the headers
        if (got == 1) {
            // libvorbis checks the three headers in order, so any other packet here fails the
            // read.
            if (vorbis_synthesis_headerin(&state.info, &state.comment, &packet) != 0)
                return 0;
            ++headers;
            continue;
        }
        // Needs another page of this stream; pages of other streams are passed over.
        for (;;) {
            const int result = ogg_sync_pageout(&state.sync, &page);
            if (result == 1) {
                if (ogg_page_serialno(&page) == state.stream.serialno) {
                    if (ogg_stream_pagein(&state.stream, &page) != 0)
                        return 0;
                    break;
                }
                continue;
            }
            if (result < 0)
                continue; // resynchronised past damaged bytes
            // A zero result means the sync layer needs more bytes; at the end of the file or at
            // the cap the read fails without a tag.
            if (!feed())
                return 0;
        }
    }

    const auto query = [&](const char *name) {
        // Only the first value of each field is taken, decoded as 8-bit text through TextCodec.
        const char *value = vorbis_comment_query(&state.comment, name, 0);
        return value ? TextCodec::decode8Bit(value, qsizetype(std::strlen(value))) : QString();
    };
    m_strTitle = query("TITLE");
    m_strArtist = query("ARTIST");
    m_strAlbum = query("ALBUM");
    m_strYear = query("DATE");
    m_strComment = query("COMMENT");
    m_nTrack = Id3::trackNumber(query("TRACKNUMBER"));
    m_strGenre = query("GENRE");
    // Copies the values just set, as seen through the CID3v1 base, into m_id3v1.
    m_id3v1 = static_cast<const CID3v1 &>(*this);
    m_bHasTag = true;
    return 1;
}

} // namespace MediaInfo
