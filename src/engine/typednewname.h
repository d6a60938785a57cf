#pragma once

#include "engine/renamebase.h"

/// CRenameItem::m_bNewNameValid of a name the user typed: valid, but made by no rule.
inline constexpr int kTypedNewName = 2;

/// Whether a row of the page's current list shows a typed new name (linear).
bool hasTypedNewNames(const CRenameBase &page);
