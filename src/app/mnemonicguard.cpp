#include "mnemonicguard.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>

void MnemonicGuard::install(QObject *owner)
{
    QCoreApplication::instance()->installEventFilter(new MnemonicGuard(owner));
}

bool MnemonicGuard::isStrayMnemonic(const QKeyEvent &event)
{
    // Ctrl+Alt stays: some layouts type characters with it.
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (!(modifiers & Qt::AltModifier) || (modifiers & Qt::ControlModifier))
        return false;
    const QString text = event.text();
    return !text.isEmpty() && text.front().isPrint();
}

bool MnemonicGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    // An open menu chooses its entries by their letters with Alt held as well.
    if (qobject_cast<QMenu *>(watched))
        return false;
    return isStrayMnemonic(*static_cast<QKeyEvent *>(event));
}
