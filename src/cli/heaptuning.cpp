#include "heaptuning.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

void tuneHeapForLargeLists()
{
    constexpr std::size_t kReserve = std::size_t(256) << 20;
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    constexpr int kDefaultTopPad = 128 << 10;
    const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
    if (before == std::uintptr_t(-1))
        return;
    // Large buffers come from the same heap rather than from mmap calls of their own, each
    // faulted in page by page and unmapped again; freed room is kept, not handed back and
    // asked for again in ordinary pages.
    if (mallopt(M_MMAP_THRESHOLD, 32 << 20) == 0 || mallopt(M_TRIM_THRESHOLD, int(kReserve)) == 0 ||
        mallopt(M_TOP_PAD, int(kReserve)) == 0)
        return;
    // One allocation past the heap's free top makes it grow by the reserve now (volatile: an
    // allocation freed unused may be left out by the compiler).
    void *volatile grow = std::malloc(kHugePage);
    std::free(grow);
    // Later growth takes what it needs, as before: a reserve asked for each time could fail
    // where memory is committed strictly.
    mallopt(M_TOP_PAD, kDefaultTopPad);
    const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t start = (before + kHugePage - 1) & ~(kHugePage - 1);
    if (after != std::uintptr_t(-1) && after > start + kHugePage)
        madvise(reinterpret_cast<void *>(start), after - start, MADV_HUGEPAGE);
}
