// Texts that come from settings and preset files: a replace expression expanded for an item,
// a column-layout value, a filter text matched against a name.
#include "engine/folderscan.h"
#include "engine/renamebase.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

// Rename page whose rule yields the fuzzed expression itself, so the base class expands it.
class FuzzPage : public CRenameBase
{
public:
    FuzzPage()
        : CRenameBase(QStringLiteral("Rename"))
    {
    }
    QString expression;
    bool nameAfterExpression = false;
    QString GetHintText() override { return {}; }
    void ApplyPreset(int, const QString &, const QString &, const QString &, bool) override {}
    QString ApplyRule(const CRenameItem *) override { return expression; }
    // With nameAfterExpression set, the item's name follows the typed expression as literal text,
    // which is never expanded.
    MarkedText ApplyRuleMarked(const CRenameItem *item) override
    {
        MarkedText text = MarkedText::typed(expression);
        if (nameAfterExpression)
            text.appendLiteral(item->m_strName);
        return text;
    }
    int TargetsFolders() override { return 1; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    // Byte 0: number type and flags; the rest: lines "expression\nlayout\nfilter\nname".
    const uint8_t flags = data[0];
    // Missing lines come back empty from parts.value, so any input gives all four parts.
    const QStringList parts =
        QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1))
            .split(u'\n');
    const QString expression = parts.value(0);
    FuzzPage page;
    page.setSynchronous(true);
    CRenameBase::Settings s;
    // flags % 5 spans 0 to 4, so the type spans -1 to 3.
    s.numberType = flags % 5 - 1; // also types outside 0-2
    // A base of magnitude 2^30 - 1 pushes numbering toward the int range.
    s.numberingBase = (flags & 0x20) ? -1073741823 : 1073741823;
    s.numberingStep = (flags & 0x40) ? -3 : 7;
    s.useScript = flags & 0x80;
    s.useUpdatedTime = flags & 0x10;
    page.setSettings(s);
    page.expression = expression;
    CRenameItem *item =
        page.AddItem(CRenameBase::TargetMode::File, nullptr, QStringLiteral("/a/b"),
                     QStringLiteral("c/"), parts.value(3, QStringLiteral("x.y")), false, 123456, {},
                     FileTime::fromMSecsSinceEpoch(qint64(flags) << 36));
    // Flag 0x08 passes -1. Otherwise the number is flags times 1000, so 0x41 gives 65000.
    const int number = flags & 0x08 ? -1 : int(flags) * 1000;
    page.GetNewName(item, number);
    page.FormatItemText(item, expression);

    // Text copied from the name is never expanded: it ends the new name unchanged.
    page.nameAfterExpression = true;
    CRenameItem *copied =
        page.AddItem(CRenameBase::TargetMode::File, nullptr, QStringLiteral("/a/b"),
                     QStringLiteral("c/"), item->m_strName, false, 123456, {}, item->m_dtUpdated);
    if (!page.GetNewName(copied, number).endsWith(item->m_strName))
        __builtin_trap();

    QList<CRenameBase::ColumnLayout> columns;
    int sortColumn = 0;
    bool ascending = true;
    // Only a layout that parses is written back.
    if (CRenameBase::parseColumnLayout(parts.value(1), columns, sortColumn, ascending))
        CRenameBase::formatColumnLayout(columns, sortColumn, ascending);
    // Each filter word is matched against the name line.
    for (const QString &w : CRenameBase::parseFilter(parts.value(2)))
        FolderScan::matchesFilter(w, parts.value(3));
    return 0;
}
