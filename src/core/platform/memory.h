#pragma once

#include <cstddef>

namespace Platform {

/// Asks the kernel to back the pages of a large buffer about to be filled with huge pages:
/// one fault per 2 MiB instead of one per 4 KiB, which in a virtual machine costs more than
/// the filling itself. Buffers under a huge page are left alone; a refusal changes nothing.
void preferLargePages(const void *data, std::size_t bytes);

} // namespace Platform
