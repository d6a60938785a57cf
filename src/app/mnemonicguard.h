#pragma once

#include <QObject>

class QKeyEvent;

/// An Alt+letter that no enabled mnemonic took (its button is disabled while a run or a reload
/// goes on, or no control has that letter) reaches the focused control as a plain key: a text
/// box would take the letter into the search or replace text, a combo box would jump to an
/// entry starting with it (the mode box to "Recycle Bin" on Alt+R). Such keys are dropped.
class MnemonicGuard : public QObject
{
public:
    /// Guards every window of the application for as long as owner lives.
    static void install(QObject *owner);
    /// Whether the key is an Alt+letter left over by the shortcuts, that no control may take.
    static bool isStrayMnemonic(const QKeyEvent &event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
