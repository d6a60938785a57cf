/*
 * Makes the combo boxes and spin boxes of a scroll area's panel ignore wheel turns until they have
 * focus, handing those turns to the area's vertical scroll bar.
 */
#include "wheelguard.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

WheelGuard::WheelGuard(QScrollArea *area)
    : QObject(area)
    , m_area(area)
{
}

void WheelGuard::install(QScrollArea *area)
{
    // Parented to the area, so it lives as long as the area; a panel added later is not guarded.
    auto *guard = new WheelGuard(area);
    QWidget *panel = area->widget();
    if (!panel)
        return;
    for (QComboBox *combo : panel->findChildren<QComboBox *>()) {
        // Without wheel focus, a turn over the control does not focus it, so the filter below
        // keeps redirecting.
        combo->setFocusPolicy(Qt::StrongFocus);
        combo->installEventFilter(guard);
    }
    for (QAbstractSpinBox *spin : panel->findChildren<QAbstractSpinBox *>()) {
        spin->setFocusPolicy(Qt::StrongFocus);
        spin->installEventFilter(guard);
    }
}

bool WheelGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // A focused control, or any non-widget, keeps the wheel for itself.
    if (!widget || widget->hasFocus())
        return false;
    // The same event goes to the scroll bar, and returning true keeps it from the control.
    QCoreApplication::sendEvent(m_area->verticalScrollBar(), event);
    return true;
}
