#pragma once

#include "core/inifile.h"

#include <QString>

#include <array>
#include <optional>

/// The placement a dialog keeps in key "WindowPos" of its section: ten numbers
/// "flags:showCmd:minX:minY:maxX:maxY:left:top:right:bottom".
struct WindowPlacement
{
    /// Set in `flags` when the window is to be restored maximised.
    static constexpr int kRestoreToMaximized = 2;

    int flags = 0;
    int showCmd = 0;
    int minX = 0, minY = 0;
    int maxX = 0, maxY = 0;
    int left = 0, top = 0, right = 0, bottom = 0;

    /// The stored value.
    QString format() const;
    /// Parses a value; nullopt unless it holds ten numbers.
    static std::optional<WindowPlacement> parse(QStringView value);
};

/// The font a dialog keeps in keys "Font" (13 numbers in the order of the Windows font
/// description) and "FontFace" (the face name).
struct DialogFont
{
    long height = 0;
    long width = 0;
    long escapement = 0;
    long orientation = 0;
    long weight = 0;
    int italic = 0;
    int underline = 0;
    int strikeOut = 0;
    int charSet = 0;
    int outPrecision = 0;
    int clipPrecision = 0;
    int quality = 0;
    int pitchAndFamily = 0;
    QString faceName;

    /// The value of "Font".
    QString format() const;
    /// Parses "Font" and takes `faceName`; nullopt unless it holds 13 numbers.
    static std::optional<DialogFont> parse(QStringView value, const QString &faceName);
};

/// Reads "WindowPos" of `section`; nullopt when missing or short (the dialog is centred).
std::optional<WindowPlacement> LoadWindowPlacement(const CIniFile &ini, const QString &section);
/// Writes "WindowPos" of `section`.
Result<void> SaveWindowPlacement(CIniFile &ini, const QString &section,
                                 const WindowPlacement &placement);
/// Reads "Font" and "FontFace" of `section`; nullopt when "Font" is missing or short or the
/// face is empty (the dialog keeps its own font).
std::optional<DialogFont> LoadDialogFont(const CIniFile &ini, const QString &section);
/// Writes "Font" and "FontFace" of `section`.
Result<void> SaveDialogFont(CIniFile &ini, const QString &section, const DialogFont &font);
