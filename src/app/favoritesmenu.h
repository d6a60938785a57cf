#pragma once

#include <QDialog>
#include <QMenu>

#include <functional>

class MainWindow;
class QListWidget;

/// "Order Favorites": the favorite folders newest first, reordered, edited in place (F2 or
/// Modify) or deleted; OK stores the list.
class FavoritesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FavoritesDialog(QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }
    /// The folders as shown, top first.
    QStringList folders() const;
    /// Where the dialog's messages go (tests put their own here).
    void setInform(std::function<void(const QString &)> inform) { m_inform = std::move(inform); }

    void higher();
    void lower();
    void removeRows();
    void modify();
    /// OK: stores the list; the dialog stays open when it cannot be stored.
    void accept() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QList<int> selectedRows() const;
    void selectRows(const QList<int> &rows);

    QListWidget *m_list = nullptr;
    std::function<void(const QString &)> m_inform;
};

/// The main window's favorites menu: add the current folder, organise, and one item per
/// favorite that makes it the current folder. Filled again each time it opens.
class FavoritesMenu : public QMenu
{
    Q_OBJECT

public:
    explicit FavoritesMenu(MainWindow *window);

    void refill();
    QAction *addFavoriteAction() const { return m_add; }
    QAction *organizeAction() const { return m_organize; }
    /// Lets tests answer the dialog the menu opens, and see its messages.
    void setDialogHook(std::function<void(FavoritesDialog &)> hook) { m_hook = std::move(hook); }
    void setInform(std::function<void(const QString &)> inform) { m_inform = std::move(inform); }

private:
    void addCurrentFolder();
    void organize();

    MainWindow *m_window;
    QAction *m_add = nullptr;
    QAction *m_organize = nullptr;
    std::function<void(FavoritesDialog &)> m_hook;
    std::function<void(const QString &)> m_inform;
};
