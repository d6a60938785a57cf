/*
 * Scans the page's current items for one whose new-name validity flag holds the typed-name value.
 */
#include "typednewname.h"

bool hasTypedNewNames(const CRenameBase &page)
{
    for (const auto &item : page.items()) {
        if (item->m_bNewNameValid.load(std::memory_order_acquire) == kTypedNewName)
            return true;
    }
    return false;
}
