// Samba's DOS attribute record on any bytes: what decodes must re-encode to a value that
// decodes to the bits written, and an encoded record keeps its length apart from the text.
#include "core/platform/dosattrib.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray value(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)Platform::DosAttrib::decode(value);
    for (const std::uint32_t bits : {0u, 0x4u, 0x24u, 0x80000827u}) {
        const std::optional<QByteArray> next = Platform::DosAttrib::encode(value, bits);
        if (!next)
            continue;
        if (Platform::DosAttrib::decode(*next) != std::optional<std::uint32_t>(bits))
            std::abort();
        // Encoding again changes nothing but the bits.
        const std::optional<QByteArray> again = Platform::DosAttrib::encode(*next, bits);
        if (!again || *again != *next)
            std::abort();
    }
    return 0;
}
