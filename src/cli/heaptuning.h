#pragma once

/// Reserves the heap in one large step that transparent huge pages may back, where the kernel
/// grants them on request. A listing of a million rows touches hundreds of megabytes in small
/// allocations; on a virtual machine each 4 KiB page fault costs microseconds, and one 2 MiB
/// page stands for 512 of them. Only pages that are touched are mapped; where huge pages are
/// off, the reserve is refused or another allocator stands in, the heap works as before.
void tuneHeapForLargeLists();
