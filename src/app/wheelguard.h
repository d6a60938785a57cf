#pragma once

#include <QObject>

class QScrollArea;

/// Keeps the mouse wheel from changing a combo box or spin box of a scrolled panel that the user
/// has not clicked into: scrolling the panel must never switch the run's mode or a number under
/// the pointer. Such a wheel scrolls the panel instead.
class WheelGuard : public QObject
{
public:
    /// Guards every combo box and spin box inside the area's widget.
    static void install(QScrollArea *area);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WheelGuard(QScrollArea *area);
    QScrollArea *m_area;
};
