#pragma once

#include "core/result.h"
#include "script/scripterror.h"

#include <QString>

/// Reading and naming script files.
namespace ScriptFile {

/// The extension of a language's script files: ".vbs", ".js", "" for other names.
QString extension(const QString &language);
/// The text of a script file: UTF-16 or UTF-8 by its byte-order mark, else UTF-8 when valid,
/// else the legacy 8-bit encoding; a missing file is empty. Files over 16 MiB are refused.
Result<QString, ScriptError> read(const QString &path);

} // namespace ScriptFile
