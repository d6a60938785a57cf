#pragma once

#include "core/result.h"
#include "lexal/lexal.h"

#include <QString>

/// Objects scripts create by ProgID: only classes of the class registry, made by the library
/// it names through that library's dispatch table. Libraries stay loaded for the process.
namespace ScriptClass {

/// The dispatch table of progId's class, or the 429 error (its text names the fix).
Result<const LexalDispatch *> create(const QString &progId);
/// The library as it was built and installed beside the program: ../lib/liblexal.so relative
/// to the executable's folder.
QString bundledLexal();
/// Loads a library and returns the dispatch table of classId (for status checks).
Result<const LexalDispatch *> load(const QString &library, const QString &classId);

} // namespace ScriptClass
