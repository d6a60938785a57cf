#pragma once

#include <string>

namespace Lexal {

/// Writes (or with register false removes) the class's two sections in the class registry file
/// at path, keeping the file's other lines and its encoding; the file is replaced atomically
/// under the same lock the program's ini writer takes. 0 or an errno value.
int updateRegistry(const std::string &path, bool add, const std::string &libraryPath);

} // namespace Lexal
