/*
 * Holds the state of the typical-operation panel: the catalogue, parameter values, selected item
 * and input histories. It persists them in ini section "Rename". Every parameter setter bounds its
 * value, emits parametersChanged and reapplies the current item through CRenamePage::ApplyPreset.
 * The panel is a child of its page, and the numbering start is kept in step with the page's
 * numberingBase setting.
 */
#include "search/typicalrenamepage.h"

#include "core/combohistory.h"
#include "core/inifile.h"
#include "search/renamepage.h"

#include <QLocale>

#include <algorithm>

namespace {

const QString kSection = QStringLiteral("Rename");
const QString kSelectedItem = QStringLiteral("SelectedItem");
const QString kDigits = QStringLiteral("Typical_Index");
const QString kPosition = QStringLiteral("Typical_Position");
const QString kAdd = QStringLiteral("Typical_Add");
const QString kSrc = QStringLiteral("Typical_Src");
const QString kDst = QStringLiteral("Typical_Dst");
const QString kTimestamp = QStringLiteral("Typical_Timestamp");
const QString kHistoryAdd = QStringLiteral("RenameTypical_Add");
const QString kHistorySrc = QStringLiteral("RenameTypical_Src");
const QString kHistoryDst = QStringLiteral("RenameTypical_Dst");

// Moves text to the front of the list, matching case-insensitively, and caps the list at
// kHistorySize. An empty text is ignored. An entry already first keeps its own letter case.
// Example: ["b","A"] with "a" gives ["a","b"].
void moveToTop(QStringList &history, const QString &text)
{
    if (text.isEmpty())
        return;
    for (qsizetype i = 0; i < history.size(); ++i) {
        if (history[i].compare(text, Qt::CaseInsensitive) == 0) {
            if (i == 0)
                return;
            history.removeAt(i);
            break;
        }
    }
    history.prepend(text);
    while (history.size() > CTypicalRenamePage::kHistorySize)
        history.removeLast();
}

// A text with a line break or NUL is not written, so the key keeps its stored value.
bool storable(const QString &text)
{
    return !text.contains(u'\n') && !text.contains(u'\r') && !text.contains(QChar(0));
}

} // namespace

CTypicalRenamePage::CTypicalRenamePage(CRenamePage *page)
    : QObject(page)
    , m_page(page)
{
    // The numbering start mirrors the page's setting from construction on.
    m_values.start = page->settings().numberingBase;
}

void CTypicalRenamePage::load(const QString &presetFile)
{
    m_catalogue.load(presetFile);
}

void CTypicalRenamePage::loadSettings(CIniFile *ini, bool previousRunAborted)
{
    m_pIni = ini;
    m_values.start = m_page->settings().numberingBase;
    if (!ini)
        return;
    // After an abnormal end, the stored item is reset to 0 before it is read back. No operation is
    // then selected, and the panel applies WildCard "*".
    if (previousRunAborted)
        (void)ini->WriteInt(kSection, kSelectedItem, 0); // a failed write only keeps the choice
    m_nSelectedItem = ini->GetInt(kSection, kSelectedItem, 0);
    // Stored values outside the allowed range are bounded: digits to 1 through 260, position to 0
    // or more.
    m_values.digits =
        std::clamp(ini->GetInt(kSection, kDigits, 3), TypicalParameters::kMinimumDigits,
                   TypicalParameters::kMaximumDigits);
    m_values.position = std::max(0, ini->GetInt(kSection, kPosition, 0));
    m_values.add = ini->GetString(kSection, kAdd);
    m_values.source = ini->GetString(kSection, kSrc);
    m_values.destination = ini->GetString(kSection, kDst);
    m_values.timeFormat = ini->GetString(kSection, kTimestamp, TypicalParameters().timeFormat);
    m_addHistory = LoadComboHistory(*ini, kHistoryAdd);
    m_srcHistory = LoadComboHistory(*ini, kHistorySrc);
    m_dstHistory = LoadComboHistory(*ini, kHistoryDst);
    Q_EMIT parametersChanged();
    Q_EMIT historiesChanged();
}

void CTypicalRenamePage::saveSettings() const
{
    if (!m_pIni)
        return;
    // Closing writes what it can; a key that fails keeps its old value.
    (void)m_pIni->WriteInt(kSection, kDigits, m_values.digits);
    (void)m_pIni->WriteInt(kSection, QStringLiteral("NumberingBase"),
                           m_page->settings().numberingBase);
    (void)m_pIni->WriteInt(kSection, QStringLiteral("NumberingStep"),
                           m_page->settings().numberingStep);
    (void)m_pIni->WriteInt(kSection, kPosition, m_values.position);
    (void)SaveComboHistory(*m_pIni, kHistoryAdd, m_addHistory);
    (void)SaveComboHistory(*m_pIni, kHistorySrc, m_srcHistory);
    (void)SaveComboHistory(*m_pIni, kHistoryDst, m_dstHistory);
    const std::pair<const QString *, const QString *> texts[] = {
        {&kAdd, &m_values.add},
        {&kSrc, &m_values.source},
        {&kDst, &m_values.destination},
        {&kTimestamp, &m_values.timeFormat}};
    for (const auto &[key, text] : texts) {
        if (storable(*text))
            (void)m_pIni->WriteString(kSection, *key, *text);
    }
}

void CTypicalRenamePage::select(int itemData)
{
    m_nSelectedItem = itemData;
    // The choice is written right away, so it survives a run that ends before saveSettings.
    if (m_pIni)
        (void)m_pIni->WriteInt(kSection, kSelectedItem, itemData);
    ApplyOperation(itemData);
}

void CTypicalRenamePage::ApplyOperation(int itemData)
{
    const TypicalOperation *operation = m_catalogue.operation(itemData);
    // An unknown item is shown as its group heading. Example: 305 with only two operations in
    // group 3 shows 300.
    const int shown = operation ? itemData : itemData - itemData % 100;
    if (operation) {
        const TypicalRule rule = buildTypicalRule(*operation, m_values);
        m_page->ApplyPreset(rule.method, rule.language, rule.search, rule.replace, rule.force);
    } else {
        // A heading or unknown item resets the page to WildCard "*" with an empty replace.
        m_page->ApplyPreset(CRenamePage::WildCard, QString(), QStringLiteral("*"), QString(),
                            false);
    }
    // controlsChanged fires only when the shown item changes, not on every parameter edit.
    if (shown != m_nCurrentItem) {
        m_nCurrentItem = shown;
        Q_EMIT controlsChanged();
    }
}

quint32 CTypicalRenamePage::visibleControls() const
{
    const TypicalOperation *operation = m_catalogue.operation(m_nCurrentItem);
    // A heading or unknown item shows no controls.
    return operation ? typicalControls(operation->flags) : 0;
}

void CTypicalRenamePage::reapply()
{
    // Listeners see the new values before the page recomputes with them.
    Q_EMIT parametersChanged();
    ApplyOperation(m_nCurrentItem);
}

void CTypicalRenamePage::setDigits(int digits)
{
    m_values.digits =
        std::clamp(digits, TypicalParameters::kMinimumDigits, TypicalParameters::kMaximumDigits);
    reapply();
}

void CTypicalRenamePage::setStart(int start)
{
    m_values.start =
        std::clamp(start, TypicalParameters::kMinimumStart, TypicalParameters::kMaximumStart);
    // The start is also the page's numbering base, so that setting is updated before the rule is
    // rebuilt.
    CRenameBase::Settings s = m_page->settings();
    s.numberingBase = m_values.start;
    m_page->setSettings(s);
    reapply();
}

void CTypicalRenamePage::setPosition(int position)
{
    m_values.position = std::max(0, position);
    reapply();
}

void CTypicalRenamePage::setAddString(const QString &text)
{
    m_values.add = text;
    reapply();
}

void CTypicalRenamePage::setSrcString(const QString &text)
{
    m_values.source = text;
    reapply();
}

void CTypicalRenamePage::setDestString(const QString &text)
{
    m_values.destination = text;
    reapply();
}

void CTypicalRenamePage::setTimeFormat(const QString &text)
{
    m_values.timeFormat = text;
    reapply();
}

QString CTypicalRenamePage::sample(const QDateTime &now) const
{
    // Shows the current time in the locale's short form next to its expansion through the time
    // format.
    return QLocale().toString(now, QLocale::ShortFormat) + QStringLiteral(" => ") +
           CRenameBase::ExpandDateMeta(m_values.timeFormat, now);
}

void CTypicalRenamePage::enterAdvanced()
{
    // Enters Advanced Rename without loading the stored texts, so the texts from the current
    // operation stay.
    m_page->SwitchAdvanced(true, false);
}

void CTypicalRenamePage::UpdateHistory()
{
    // Empty parameter texts leave their histories unchanged.
    moveToTop(m_addHistory, m_values.add);
    moveToTop(m_srcHistory, m_values.source);
    moveToTop(m_dstHistory, m_values.destination);
    Q_EMIT historiesChanged();
}
