#pragma once

#include <QString>
#include <QStringView>

/// Splitting and joining the absolute, "/"-separated paths the engine passes around.
namespace Path {

/// The folder that holds path: "/" for a top-level entry or a path without a slash.
QString folderOf(const QString &path);
/// The last component of path (all of it when it holds no "/").
QString nameOf(const QString &path);
/// folderOf without a copy, for loops over many paths; valid while path lives.
QStringView folderView(QStringView path);
/// nameOf without a copy; valid while path lives.
QStringView nameView(QStringView path);
/// folder + "/" + name without doubling the slash, in one allocation.
QString join(const QString &folder, const QString &name);

} // namespace Path
