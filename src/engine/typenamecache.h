#pragma once

#include <QString>

/// Type names of the "Type" column: the MIME type comment, looked up once per lower-cased
/// extension (thread-safe; the search thread asks too).
namespace TypeNameCache {

/// The type name of a file with this lower-cased extension (dot included, may be empty).
QString forExtension(const QString &extensionLower);
/// The type name of folders.
QString forFolder();

} // namespace TypeNameCache
