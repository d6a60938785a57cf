#include "memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace Platform {

void preferLargePages(const void *data, std::size_t bytes)
{
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    const std::uintptr_t begin = (std::uintptr_t(data) + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t end = (std::uintptr_t(data) + bytes) & ~(kHuge - 1);
    if (end <= begin)
        return;
    // Advice only: where transparent huge pages are off the buffer fills as before.
    (void)::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace Platform
