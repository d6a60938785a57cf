/*
 * Provides a Favorites menu rebuilt from the saved settings every time it opens, and a dialog to
 * reorder, delete and edit the folder list. A menu entry opens its folder through the main window,
 * Add stores the window's current folder, and Organize runs the dialog modally. The dialog changes
 * only its list widget until accept, which checks each non-empty entry with Favorites::problem
 * before writing the settings. Errors appear in a message box, and the dialog stays open after
 * them.
 */
#include "favoritesmenu.h"

#include "executiondialogs.h"
#include "inplaceeditdelegate.h"
#include "mainwindow.h"

#include "core/application.h"
#include "core/favorites.h"
#include "core/language.h"

#include <QDialogButtonBox>
#include <QFileIconProvider>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// String-table ids of the dialog's texts.
enum : int {
    TextOrderFavorites = 225,
    TextModify = 223,
};

QString textOr(int id, const char *fallback)
{
    // An empty string-table text falls back to the given Latin-1 text.
    const QString text = LoadMUIStr(id);
    return text.isEmpty() ? QString::fromLatin1(fallback) : text;
}

} // namespace

FavoritesDialog::FavoritesDialog(QWidget *parent)
    : QDialog(parent)
    , m_inform([this](const QString &text) { ExecutionDialogs::inform(this, text); })
{
    setWindowTitle(textOr(TextOrderFavorites, "Order Favorites"));
    setSizeGripEnabled(true);
    resize(560, 320);
    auto *layout = new QHBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("favorites"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
    auto *editor = new InPlaceEditDelegate(m_list);
    editor->setKeepOnEmpty(true); // an entry edited to nothing keeps its folder
    m_list->setItemDelegate(editor);
    layout->addWidget(m_list, 1);
    Favorites favorites;
    favorites.load(mainSettings());
    for (const QString &folder : favorites.folders()) {
        auto *item = new QListWidgetItem(folder, m_list);
        // Each entry can be edited in place through the delegate, by the edit key or a
        // double-click.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);

    auto *buttons = new QVBoxLayout;
    const std::pair<QString, void (FavoritesDialog::*)()> actions[] = {
        {QStringLiteral("Higher"), &FavoritesDialog::higher},
        {QStringLiteral("Lower"), &FavoritesDialog::lower},
        {QStringLiteral("Delete"), &FavoritesDialog::removeRows},
        {textOr(TextModify, "&Modify"), &FavoritesDialog::modify},
    };
    for (const auto &[text, action] : actions) {
        auto *button = new QPushButton(text, this);
        // The object name is the text without its mnemonic marker, so "&Modify" becomes "Modify".
        button->setObjectName(QString(text).remove(u'&'));
        // Without auto-default these buttons never take over Enter when focused, so Enter reaches
        // the dialog's default button instead.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, action);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    auto *box =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    connect(box, &QDialogButtonBox::accepted, this, &FavoritesDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    buttons->addWidget(box);
    layout->addLayout(buttons);
}

QStringList FavoritesDialog::folders() const
{
    QStringList list;
    for (int r = 0; r < m_list->count(); ++r)
        list.append(m_list->item(r)->text());
    return list;
}

QList<int> FavoritesDialog::selectedRows() const
{
    QList<int> rows;
    for (const QListWidgetItem *item : m_list->selectedItems())
        rows.append(m_list->row(item));
    // Ascending order lets higher walk from the top down.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void FavoritesDialog::selectRows(const QList<int> &rows)
{
    m_list->clearSelection();
    for (int row : rows) {
        m_list->item(row)->setSelected(true);
        m_list->scrollToItem(m_list->item(row));
    }
}

void FavoritesDialog::higher()
{
    QList<int> moved;
    for (int row : selectedRows()) {
        // A row stays at the top, or under a selected row that stayed there.
        if (row == 0 || moved.contains(row - 1)) {
            moved.append(row);
            continue;
        }
        m_list->insertItem(row - 1, m_list->takeItem(row));
        moved.append(row - 1);
    }
    selectRows(moved);
}

void FavoritesDialog::lower()
{
    QList<int> rows = selectedRows();
    // lower walks bottom-up for the same reason, so a selected block at the end stays put.
    std::reverse(rows.begin(), rows.end());
    QList<int> moved;
    for (int row : rows) {
        if (row == m_list->count() - 1 || moved.contains(row + 1)) {
            moved.append(row);
            continue;
        }
        m_list->insertItem(row + 1, m_list->takeItem(row));
        moved.append(row + 1);
    }
    selectRows(moved);
}

void FavoritesDialog::removeRows()
{
    QList<int> rows = selectedRows();
    // Removing from the highest row down keeps the lower row numbers valid while items are taken
    // out.
    std::reverse(rows.begin(), rows.end());
    for (int row : rows)
        delete m_list->takeItem(row);
}

void FavoritesDialog::modify()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    // NoUpdate makes the row current for editing without disturbing the selection.
    m_list->setCurrentRow(rows.first(), QItemSelectionModel::NoUpdate);
    m_list->editItem(m_list->item(rows.first()));
}

void FavoritesDialog::keyPressEvent(QKeyEvent *event)
{
    // F2 reaching the dialog, outside the list's own edit key, edits the first selected row.
    if (event->key() == Qt::Key_F2) {
        modify();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FavoritesDialog::accept()
{
    QStringList list = folders();
    list.removeAll(QString()); // an entry edited to nothing is no folder
    // The first entry with a problem is reported, and the dialog stays open with nothing saved.
    for (const QString &folder : std::as_const(list)) {
        if (const QString problem = Favorites::problem(folder); !problem.isEmpty()) {
            m_inform(problem);
            return;
        }
    }
    Favorites favorites;
    // Saving runs only after setFolders succeeds; either failure is shown and keeps the dialog
    // open.
    Result<void> done = favorites.setFolders(list);
    if (done)
        done = favorites.save(mainSettings());
    if (!done) {
        m_inform(done.error().message);
        return;
    }
    QDialog::accept();
}

FavoritesMenu::FavoritesMenu(MainWindow *window)
    // Alt+A is the Rename page's "Advanced Rename" box, which a menu title would make ambiguous.
    : QMenu(QStringLiteral("Favorit&es"), window)
    , m_window(window)
    , m_inform([window](const QString &text) { ExecutionDialogs::inform(window, text); })
{
    setObjectName(QStringLiteral("favoritesMenu"));
    // Refilling on each opening makes the menu reflect changes from the dialog or from Add since
    // it was last shown.
    connect(this, &QMenu::aboutToShow, this, &FavoritesMenu::refill);
    refill();
}

void FavoritesMenu::refill()
{
    // Every action is made afresh, so m_add and m_organize point to the newest ones.
    clear();
    m_add = addAction(QStringLiteral("&Add Favorites\tto 20 Cases"));
    connect(m_add, &QAction::triggered, this, &FavoritesMenu::addCurrentFolder);
    m_organize = addAction(QStringLiteral("&Organize Favorites..."));
    connect(m_organize, &QAction::triggered, this, &FavoritesMenu::organize);
    addSeparator();
    Favorites favorites;
    favorites.load(mainSettings());
    const QStringList &folders = favorites.folders();
    if (folders.isEmpty()) {
        // An empty list shows one disabled entry instead of folders.
        addAction(textOr(Favorites::kEmptyMenuText, "Favorites"))->setEnabled(false);
        return;
    }
    const QFileIconProvider icons;
    for (int k = 0; k < folders.size(); ++k) {
        const QString folder = folders[k];
        QAction *action =
            addAction(icons.icon(QFileIconProvider::Folder), Favorites::menuText(k, folder));
        // The folder is captured by value, so each action opens its own folder; with m_window as
        // the context, the connection ends if the window is destroyed.
        connect(action, &QAction::triggered, m_window,
                [this, folder] { m_window->openFolder(folder); });
    }
}

void FavoritesMenu::addCurrentFolder()
{
    Favorites favorites;
    favorites.load(mainSettings());
    // Adding or saving can fail; the reason is shown, and the menu reflects the stored list when
    // it next opens.
    Result<void> done = favorites.add(m_window->currentFolder());
    if (done)
        done = favorites.save(mainSettings());
    if (!done)
        m_inform(done.error().message);
}

void FavoritesMenu::organize()
{
    FavoritesDialog dialog(m_window);
    // When a hook is set, it receives the dialog before the dialog runs.
    if (m_hook)
        m_hook(dialog);
    dialog.exec();
}
