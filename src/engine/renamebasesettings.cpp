// Loading and saving the page settings of CRenameBase.
#include "renamebase.h"

#include "core/inifile.h"

#include <algorithm>

void CRenameBase::LoadSettings(CIniFile &ini)
{
    // Destination keys sit in the page section's name plus "Destination".
    const QString section = GetSection();
    const QString destination = section + QStringLiteral("Destination");
    Settings s;
    s.enableSub = ini.GetInt(section, QStringLiteral("EnableSub"), 0) != 0;
    // A negative depth is read as 0, which enumerateFolder treats as no limit.
    s.recursiveDepth = std::max(0, ini.GetInt(section, QStringLiteral("RecursiveDepth"), 0));
    s.numberingBase = ini.GetInt(section, QStringLiteral("NumberingBase"), 0);
    s.numberingStep = ini.GetInt(section, QStringLiteral("NumberingStep"), 1);
    s.numberType = ini.GetInt(section, QStringLiteral("NumberType"), NumberDecimal);
    s.useUpdatedTime = ini.GetInt(section, QStringLiteral("UseUpdatedTime"), 1) != 0;
    s.hideSystemFile = ini.GetInt(section, QStringLiteral("HideSystemFile"), 1) != 0;
    // A negative stored value is read as 0.
    s.showInGroup = std::max(0, ini.GetInt(section, QStringLiteral("ShowInGroup"), 0));
    s.modeExec = ini.GetInt(section, QStringLiteral("ModeExec"), 0);
    s.copyFolderStructure = ini.GetInt(destination, QStringLiteral("CopyFolderStructure"), 0) != 0;
    s.duplicateFormat =
        ini.GetString(section, QStringLiteral("DuplicateFormat"), QStringLiteral("(?)"));
    s.duplicateIndex = ini.GetInt(section, QStringLiteral("DuplicateIndex"), 1);
    s.duplicateSuffix = ini.GetInt(section, QStringLiteral("DuplicateSuffix"), 1);
    s.duplicateNumberingBase = ini.GetInt(section, QStringLiteral("DuplicateNumberingBase"), 1);
    s.duplicateNumberingStep = ini.GetInt(section, QStringLiteral("DuplicateNumberingStep"), 1);
    // Script keys sit in a "Rename" section that is the same for every page, not in the page's own
    // section.
    const QString rename = QStringLiteral("Rename");
    s.useScript = ini.GetInt(rename, QStringLiteral("UseScript"), 0) != 0;
    s.scriptLanguage =
        ini.GetString(rename, QStringLiteral("ScriptLanguage"), QStringLiteral("VBScript"));
    s.scriptTimeLimit = ini.GetInt(rename, QStringLiteral("ScriptTimeLimit"), 1000);
    s.orderChains = ini.GetInt(rename, QStringLiteral("OrderChains"), 0) != 0;
    // All values are applied together in one setSettings call.
    setSettings(s);
}

Result<void> CRenameBase::SaveSettings(CIniFile &ini) const
{
    const QString section = GetSection();
    const QString destination = section + QStringLiteral("Destination");
    const Settings &s = m_settings;
    // One key that cannot be written (a line break in a text) leaves the others saved.
    Result<void> saved;
    // Only the first failure is kept and later writes are still attempted: if DuplicateFormat and
    // then ScriptLanguage fail, the DuplicateFormat error is returned.
    const auto keep = [&saved](Result<void> written) {
        if (!written && saved)
            saved = std::move(written);
    };
    keep(ini.WriteInt(section, QStringLiteral("EnableSub"), s.enableSub ? 1 : 0));
    keep(ini.WriteInt(section, QStringLiteral("RecursiveDepth"), s.recursiveDepth));
    keep(ini.WriteInt(section, QStringLiteral("NumberingBase"), s.numberingBase));
    keep(ini.WriteInt(section, QStringLiteral("NumberingStep"), s.numberingStep));
    keep(ini.WriteInt(section, QStringLiteral("NumberType"), s.numberType));
    keep(ini.WriteInt(section, QStringLiteral("UseUpdatedTime"), s.useUpdatedTime ? 1 : 0));
    keep(ini.WriteInt(section, QStringLiteral("HideSystemFile"), s.hideSystemFile ? 1 : 0));
    keep(ini.WriteInt(section, QStringLiteral("ShowInGroup"), s.showInGroup));
    keep(ini.WriteInt(section, QStringLiteral("ModeExec"), s.modeExec));
    // Mirrors LoadSettings: booleans are written as 1 or 0, and the destination key goes to its
    // own section.
    keep(ini.WriteInt(destination, QStringLiteral("CopyFolderStructure"),
                      s.copyFolderStructure ? 1 : 0));
    keep(ini.WriteString(section, QStringLiteral("DuplicateFormat"), s.duplicateFormat));
    keep(ini.WriteInt(section, QStringLiteral("DuplicateIndex"), s.duplicateIndex));
    keep(ini.WriteInt(section, QStringLiteral("DuplicateSuffix"), s.duplicateSuffix));
    keep(ini.WriteInt(section, QStringLiteral("DuplicateNumberingBase"), s.duplicateNumberingBase));
    keep(ini.WriteInt(section, QStringLiteral("DuplicateNumberingStep"), s.duplicateNumberingStep));
    const QString rename = QStringLiteral("Rename");
    keep(ini.WriteInt(rename, QStringLiteral("UseScript"), s.useScript ? 1 : 0));
    keep(ini.WriteString(rename, QStringLiteral("ScriptLanguage"), s.scriptLanguage));
    keep(ini.WriteInt(rename, QStringLiteral("ScriptTimeLimit"), s.scriptTimeLimit));
    keep(ini.WriteInt(rename, QStringLiteral("OrderChains"), s.orderChains ? 1 : 0));
    return saved;
}
