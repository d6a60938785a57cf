/*
 * GUI tests for the simple face of the rename page: choosing an operation in typicalTree, typing
 * its parameters, and then checking the preview names, which controls are visible, Tab order,
 * layout and the choice kept across windows. init gives each test a fresh temporary home and a
 * folder holding "a.b.txt" and "photo 1.jpg". Each test builds its own MainWindow, and listed()
 * opens the folder and waits until the page is idle. Helpers find widgets by object name under the
 * rename page widget and find tree items by exact text at any depth. Preview checks call
 * waitForIdle after the last edit, so the model holds the finished names.
 */
#include "app/mainwindow.h"
#include "app/renamelistmodel.h"
#include "app/renamepagewidget.h"
#include "app/typicalpanel.h"

#include "core/application.h"
#include "core/folders.h"
#include "core/inifile.h"
#include "search/renamepage.h"
#include "search/typicalrenamepage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// Creates an empty file; opening it for writing is enough, and the QFile closes it when it goes
// out of scope.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Collects the new-name column of every row and sorts it, so the comparisons do not depend on the
// model's row order.
QStringList newNames(const QAbstractItemModel &model)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts.append(model.index(row, CRenameBase::ColumnNewName).data().toString());
    texts.sort();
    return texts;
}

// The control a focus widget belongs to (a spin box's or combo's own line edit is the box).
QWidget *controlOf(QWidget *widget)
{
    // Walks up the parents, because the focus lands on the inner line edit of a spin box or combo;
    // mapping it to the box makes each control count once. A widget with no such ancestor is
    // returned as it is.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QComboBox *>(w))
            return w;
    }
    return widget;
}

// Reading order on screen: rows from the top (controls whose heights overlap share a row),
// left to right within a row.
bool readsBefore(const QRect &a, const QRect &b)
{
    // Two rectangles share a row when their vertical spans overlap. For example, a at y 10..30 and
    // b at y 20..40 share a row, so left edges decide; a at 10..30 and b at 40..60 do not, so a
    // comes first by its top.
    const bool sameRow = a.top() < b.bottom() && b.top() < a.bottom();
    return sameRow ? a.left() < b.left() : a.top() < b.top();
}

QTreeWidgetItem *itemNamed(QTreeWidget *tree, const QString &name)
{
    const QList<QTreeWidgetItem *> found =
        tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    // MatchRecursive also finds operations nested under group headings; the first match is
    // returned, or nullptr when there is none.
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

class tst_TypicalPanel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_folder;

    // Searches only under the rename page widget by object name and returns nullptr when nothing
    // matches; callers dereference the result directly.
    template<typename T>
    T *child(MainWindow &window, const char *name)
    {
        return window.renamePageWidget()->findChild<T *>(QString::fromLatin1(name));
    }

    // Replaces the text as a user would: select all, delete, then send one key event per
    // character, so the edit reaches the panel through keyboard input rather than setText.
    void type(QComboBox *combo, const QString &text)
    {
        combo->lineEdit()->selectAll();
        QTest::keyClick(combo->lineEdit(), Qt::Key_Delete);
        QTest::keyClicks(combo->lineEdit(), text);
    }

    void choose(MainWindow &window, const QString &operation)
    {
        auto *tree = child<QTreeWidget>(window, "typicalTree");
        QTreeWidgetItem *item = itemNamed(tree, operation);
        // On failure, only choose() returns; the message names the operation that was not found.
        QVERIFY2(item, qPrintable(operation));
        tree->setCurrentItem(item);
    }

    // Opens the test folder and waits until the page is idle, so the rows exist before an
    // operation is chosen.
    void listed(MainWindow &window)
    {
        window.openFolder(m_folder->path());
        window.renamePage()->waitForIdle();
    }

private Q_SLOTS:
    // Test mode makes QStandardPaths use test locations, so the user's own settings are not read
    // or written.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        // Replacing the unique_ptrs deletes the previous test's directories; setHome then points
        // the program's home at the new one.
        m_home = std::make_unique<QTemporaryDir>();
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid() && m_folder->isValid());
        Folders::setHome(m_home->path());
        // One name has two dots and one has a space; the rows below rename each of them
        // differently.
        for (const char *name : {"a.b.txt", "photo 1.jpg"})
            touch(m_folder->filePath(QString::fromLatin1(name)));
    }

    void simpleFaceIsTheDefault()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!child<QCheckBox>(window, "advanced")->isChecked());
        QVERIFY(child<TypicalPanel>(window, "typicalPanel")->isVisible());
        QVERIFY(!child<QWidget>(window, "ruleFace")->isVisible());
        auto *tree = child<QTreeWidget>(window, "typicalTree");
        // The tree holds one top-level item per catalogue group, and the first heading carries an
        // icon.
        QCOMPARE(tree->topLevelItemCount(), TypicalCatalogue::kGroups);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Insert Number or String"));
        QVERIFY(!tree->topLevelItem(0)->icon(0).isNull());
    }

    void operationRenamesLive_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("text typed in AddString not reaching the preview")
            << "String at start"
            << "typicalAdd"
            << "new-" << QStringList{"new-a.b.txt", "new-photo 1.jpg"};
        // The dot must match only a literal dot; with the destination left empty, each dot is
        // removed, so "a.b.txt" becomes "abtxt".
        QTest::newRow("a dot of SrcString taken as any character")
            << "SrcString by DestString"
            << "typicalSource"
            << "." << QStringList{"abtxt", "photo 1jpg"};
        // Only the last suffix is replaced: "a.b.txt" becomes "a.b.md", not "a.md".
        QTest::newRow("extension change not applied")
            << "Change extension to AddString"
            << "typicalAdd"
            << "md" << QStringList{"a.b.md", "photo 1.md"};
    }

    void operationRenamesLive()
    {
        QFETCH(QString, operation);
        QFETCH(QString, control);
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        listed(window);
        choose(window, operation);
        // The row names the combo to type into; it must be visible for the chosen operation.
        auto *combo = child<QComboBox>(window, control.toLatin1().constData());
        QVERIFY(combo->isVisible());
        type(combo, text);
        window.renamePage()->waitForIdle();
        QCOMPARE(newNames(*window.listModel()), names);
    }

    void destinationReplacesTheSourceText()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        listed(window);
        choose(window, QStringLiteral("SrcString by DestString"));
        type(child<QComboBox>(window, "typicalSource"), QStringLiteral("."));
        type(child<QComboBox>(window, "typicalDestination"), QStringLiteral("_"));
        window.renamePage()->waitForIdle();
        // "_" replaces every dot: "a.b.txt" becomes "a_b_txt" and "photo 1.jpg" becomes "photo
        // 1_jpg".
        QCOMPARE(newNames(*window.listModel()), (QStringList{"a_b_txt", "photo 1_jpg"}));
    }

    void onlyTheNeededControlsShow_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("shown");
        // A heading is not an operation, so no parameter control may show.
        QTest::newRow("a heading showing parameters") << "Insert Number or String" << QStringList{};
        QTest::newRow("a string operation hiding AddString")
            << "String at start" << QStringList{"typicalAdd"};
        QTest::newRow("numbering without its digits and start")
            << "Number at position"
            << QStringList{"typicalStartNum", "typicalDigits", "typicalPosition"};
        QTest::newRow("a timestamp without its sample")
            << "Timestamp and string at start"
            << QStringList{"typicalAdd", "typicalTimeFormat", "typicalSample"};
    }

    void onlyTheNeededControlsShow()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, shown);
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        choose(window, operation);
        // Every parameter control of the panel; each one must be visible exactly when the row
        // lists it in shown.
        const char *all[] = {"typicalAdd",    "typicalStartNum",    "typicalDigits",
                             "typicalSource", "typicalDestination", "typicalTimeFormat",
                             "typicalSample", "typicalPosition",    "typicalValue"};
        for (const char *name : all) {
            QWidget *control = child<QWidget>(window, name);
            QVERIFY2(control, name);
            QCOMPARE(control->isVisible(), shown.contains(QString::fromLatin1(name)));
        }
        // The link is disabled only for the heading row. The check relies on the heading being the
        // only row name that starts with "Ins".
        QCOMPARE(child<QLabel>(window, "typicalLink")->isEnabled(), !operation.startsWith("Ins"));
    }

    void startNumAndValueShowOneStart()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *startNum = child<QSpinBox>(window, "typicalStartNum");
        auto *value = child<QSpinBox>(window, "typicalValue");
        // typicalStartNum and typicalValue hold one number: setting either one updates the other,
        // numberingBase in the page settings, and the page's numberStart box. Setting numberStart
        // flows back to both boxes and to the start in the typical parameters. Negative values
        // such as -3 pass through as they are.
        startNum->setValue(7);
        QCOMPARE(value->value(), 7);
        value->setValue(-3);
        QCOMPARE(startNum->value(), -3);
        QCOMPARE(window.renamePage()->settings().numberingBase, -3);
        // The page's own Start is the same number.
        QCOMPARE(child<QSpinBox>(window, "numberStart")->value(), -3);
        child<QSpinBox>(window, "numberStart")->setValue(11);
        QCOMPARE(startNum->value(), 11);
        QCOMPARE(value->value(), 11);
        QCOMPARE(window.renamePage()->typical()->parameters().start, 11);
    }

    void sampleShowsTheTimeFormat()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        choose(window, QStringLiteral("Timestamp and string at start"));
        // The format "\Y-x" must render as the current year followed by "-x". The year is read
        // when the test runs, so the check holds in any year.
        type(child<QComboBox>(window, "typicalTimeFormat"), QStringLiteral("\\Y-x"));
        const QString sample = child<TypicalPanel>(window, "typicalPanel")->sampleText();
        const QString year = QString::number(QDate::currentDate().year());
        QVERIFY2(sample.endsWith(QStringLiteral(" => ") + year + QStringLiteral("-x")),
                 qPrintable(sample));
    }

    void linkAndBoxSwitchFaces()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        listed(window);
        choose(window, QStringLiteral("String at start"));
        type(child<QComboBox>(window, "typicalAdd"), QStringLiteral("x"));
        auto *link = child<QLabel>(window, "typicalLink");
        QVERIFY(link->isEnabled());
        // Emits linkActivated with "advanced" directly, as a click on the link would, which
        // switches the page to the rule face.
        QMetaObject::invokeMethod(link, "linkActivated",
                                  Q_ARG(QString, QStringLiteral("advanced")));
        QVERIFY(child<QCheckBox>(window, "advanced")->isChecked());
        QVERIFY(child<QWidget>(window, "ruleFace")->isVisible());
        QVERIFY(!child<TypicalPanel>(window, "typicalPanel")->isVisible());
        // The generated texts stay, to be edited further.
        QCOMPARE(child<QComboBox>(window, "search")->currentText(), QStringLiteral("^(.)"));
        // With "x" as the text to add, the search captures the first character and the replacement
        // writes x before it, so "a.b.txt" would become "xa.b.txt".
        QCOMPARE(child<QComboBox>(window, "replace")->currentText(), QStringLiteral("x\\1"));

        // Back to the simple face: the operation applies again, not the advanced texts.
        type(child<QComboBox>(window, "replace"), QStringLiteral("y\\1"));
        // Unchecking the box must apply the operation again: the names start with x, not with the
        // edited y.
        child<QCheckBox>(window, "advanced")->click();
        QVERIFY(child<TypicalPanel>(window, "typicalPanel")->isVisible());
        QVERIFY(!window.renamePage()->advanced());
        window.renamePage()->waitForIdle();
        QCOMPARE(newNames(*window.listModel()), (QStringList{"xa.b.txt", "xphoto 1.jpg"}));
    }

    void tabVisitsEveryControlInScreenOrder_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("a heading's panel skipping the page") << "Insert Number or String";
        QTest::newRow("numbering parameters out of screen order") << "Number at position";
        QTest::newRow("timestamp parameters out of screen order")
            << "Timestamp and string at start";
        QTest::newRow("source and destination out of screen order") << "SrcString by DestString";
        QTest::newRow("the link taking two Tabs") << "String at start";
    }

    void tabVisitsEveryControlInScreenOrder()
    {
        QFETCH(QString, operation);
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window must be active, or focus and the Tab key events would not move within it.
        QApplication::setActiveWindow(&window);
        choose(window, operation);
        RenamePageWidget *page = window.renamePageWidget();
        auto *start = child<QCheckBox>(window, "advanced");
        // The walk starts at the advanced box and presses Tab at most 80 times. It stops when the
        // focus returns to the start, leaves the page or is lost. A control reached twice fails
        // the test as a loop.
        start->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(start->hasFocus());
        QList<QWidget *> visited{start};
        for (int i = 0; i < 80; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *now = controlOf(QApplication::focusWidget());
            if (!now || now == start || !page->isAncestorOf(now))
                break;
            QVERIFY2(!visited.contains(now), qPrintable(now->objectName() + " stopped at twice"));
            visited.append(now);
        }
        // Maps a widget's rectangle into page coordinates, so controls in different parents can be
        // compared.
        const auto place = [page](QWidget *w) {
            return QRect(w->mapTo(page, QPoint()), w->size());
        };
        QStringList order;
        // Object names, or class names for unnamed widgets, are used only in the failure messages.
        for (QWidget *w : visited)
            order.append(w->objectName().isEmpty()
                             ? QString::fromLatin1(w->metaObject()->className())
                             : w->objectName());
        // Each consecutive pair of visited controls must be in reading order as readsBefore
        // defines it.
        for (int i = 1; i < visited.size(); ++i) {
            QVERIFY2(readsBefore(place(visited[i - 1]), place(visited[i])),
                     qPrintable(QStringLiteral("%1 before %2 in: %3")
                                    .arg(order[i - 1], order[i], order.join(u' '))));
        }
        // Every control a user sees on the page takes the focus on the way.
        for (QWidget *w : page->findChildren<QWidget *>()) {
            // Only controls a user can reach by Tab are required here: visible and enabled,
            // accepting Tab focus, the box itself rather than its inner edit, and not a scroll
            // bar.
            if (!w->isVisibleTo(page) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) ||
                controlOf(w) != w || qobject_cast<QScrollBar *>(w) || !w->isVisible())
                continue;
            // Widgets whose parent's parent is an item view are skipped, so the view's inner
            // widgets are not required.
            if (w->parentWidget() &&
                qobject_cast<QAbstractItemView *>(w->parentWidget()->parentWidget()))
                continue;
            QVERIFY2(visited.contains(w),
                     qPrintable(w->objectName() + " is never reached; order: " + order.join(u' ')));
        }
    }

    void treeEndsJustAboveTheParameters_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("a heading leaving room under the tree") << "Insert Number or String";
        QTest::newRow("one parameter leaving room under the tree") << "String at start";
        QTest::newRow("three parameters pushing the page down") << "Number at position";
        QTest::newRow("a timestamp pushing the page down") << "Timestamp and string at start";
    }

    void treeEndsJustAboveTheParameters()
    {
        QFETCH(QString, operation);
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        RenamePageWidget *page = window.renamePageWidget();
        auto *files = child<QWidget>(window, "files");
        // The position of files is measured with the heading chosen, then measured again after the
        // row's operation, and the two must be equal.
        choose(window, QStringLiteral("Insert Number or String"));
        // Lets pending layout changes take effect before positions are read.
        QApplication::processEvents();
        const int below = files->mapTo(page, QPoint()).y();
        choose(window, operation);
        QApplication::processEvents();
        // The panel keeps its height: the page's own controls stay where they were.
        QCOMPARE(files->mapTo(page, QPoint()).y(), below);
        auto *tree = child<QTreeWidget>(window, "typicalTree");
        // The tree's bottom edge in page coordinates: its origin moved down by its height.
        const int treeBottom = tree->mapTo(page, QPoint(0, tree->height())).y();
        // Starts at the link's top and moves up to the highest visible typical control other than
        // the tree and the link. That control must start at or below the tree's bottom edge and
        // less than 16 pixels under it.
        int firstParameter = child<QWidget>(window, "typicalLink")->mapTo(page, QPoint()).y();
        for (QWidget *w : child<TypicalPanel>(window, "typicalPanel")->findChildren<QWidget *>()) {
            if (w->isVisible() && w->objectName().startsWith(QStringLiteral("typical")) &&
                w != tree && !w->objectName().endsWith(QStringLiteral("Link")))
                firstParameter = std::min(firstParameter, w->mapTo(page, QPoint()).y());
        }
        QVERIFY2(firstParameter >= treeBottom && firstParameter - treeBottom < 16,
                 qPrintable(QStringLiteral("tree ends at %1, the first control below starts at %2")
                                .arg(treeBottom)
                                .arg(firstParameter)));
    }

    void choiceSurvivesARestart()
    {
        {
            // The first window, never shown, chooses an operation and sets a position, then is
            // closed and destroyed. The second window must show both again.
            MainWindow window;
            choose(window, QStringLiteral("Number at position"));
            child<QSpinBox>(window, "typicalPosition")->setValue(4);
            window.close();
        }
        MainWindow window;
        auto *tree = child<QTreeWidget>(window, "typicalTree");
        QVERIFY(tree->currentItem());
        QCOMPARE(tree->currentItem()->text(0), QStringLiteral("Number at position"));
        QCOMPARE(child<QSpinBox>(window, "typicalPosition")->value(), 4);
    }
};

QTEST_MAIN(tst_TypicalPanel)
#include "tst_typicalpanel.moc"
