/*
 * Checks that frame command texts, menu titles and dock titles come from the language file in use.
 * Each data row writes a language file with a single English-to-translation entry and makes it
 * current. It then builds a MainWindow and finds the object by name. The text read depends on the
 * object's type: an action's text, a menu's title or a dock's window title. cleanup clears the
 * language file after each row.
 */
#include "app/mainwindow.h"

#include "core/application.h"
#include "core/folders.h"
#include "core/language.h"

#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The frame's commands and titles come from the language file in use.
class tst_FrameTexts : public QObject
{
    Q_OBJECT

private:
    // Replacing the pointer in init removes the previous row's temporary home, language file
    // included.
    std::unique_ptr<QTemporaryDir> m_home;

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        Folders::setHome(m_home->path());
    }

    // Clears the language file after each row so the next row starts from English.
    void cleanup() { Language::current().setFile(QString()); }

    // object is the objectName looked up in the window; english is the key written to the file and
    // translated its value.
    void frameTextsAreTranslated_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("translated");
        QTest::newRow("undo") << "undoAction"
                              << "&Undo"
                              << "&Zurueck";
        QTest::newRow("delete from list") << "deleteFromList"
                                          << "&Delete from List"
                                          << "Aus Liste &entfernen";
        QTest::newRow("invert selection") << "invertSelection"
                                          << "&Invert Selection"
                                          << "Auswahl &umkehren";
        QTest::newRow("new names as text") << "editNewNamesAsText"
                                           << "Edit New Names as &Text..."
                                           << "Neue Namen als &Text...";
        QTest::newRow("refresh the tree") << "refreshTree"
                                          << "Re&fresh"
                                          << "&Neu einlesen";
        QTest::newRow("hidden folders") << "showHiddenFolders"
                                        << "Show &Hidden Folders"
                                        << "&Versteckte Ordner";
        QTest::newRow("command line") << "showCommandLine"
                                      << "&Command Line"
                                      << "&Befehlszeile";
        QTest::newRow("copy the command") << "copyCommandLine"
                                          << "Co&py Preview Command"
                                          << "Vorschaubefehl &kopieren";
        QTest::newRow("folder tree title") << "folders"
                                           << "Folder List"
                                           << "Ordnerliste";
        QTest::newRow("view menu") << "viewMenu"
                                   << "&View"
                                   << "&Ansicht";
        QTest::newRow("help menu") << "helpMenu"
                                   << "&Help"
                                   << "&Hilfe";
        QTest::newRow("language menu") << "languageMenu"
                                       << "&Language"
                                       << "&Sprache";
    }

    void frameTextsAreTranslated()
    {
        QFETCH(QString, object);
        QFETCH(QString, english);
        QFETCH(QString, translated);
        const QString path = m_home->filePath(QStringLiteral("Vexmoor.de.Strings.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // arg with two arguments fills %1 and %2 in one pass. This lets keys containing '&' or
        // "..." go in unchanged.
        file.write(
            QStringLiteral("[Language]\r\nShortName=de\r\nName=Deutsch\r\n[Resource]\r\n%1=%2\r\n")
                .arg(english, translated)
                .toUtf8());
        file.close();
        Language::current().setFile(path);

        MainWindow window;
        QObject *found = window.findChild<QObject *>(object);
        QVERIFY2(found, qPrintable(object));
        QString text;
        // The object is tried as an action, then a menu, then a dock. Any other type leaves text
        // empty and the comparison fails.
        if (auto *action = qobject_cast<QAction *>(found))
            text = action->text();
        else if (auto *menu = qobject_cast<QMenu *>(found))
            text = menu->title();
        else if (auto *dock = qobject_cast<QDockWidget *>(found))
            text = dock->windowTitle();
        QCOMPARE(text, translated);
    }
};

QTEST_MAIN(tst_FrameTexts)
#include "tst_frametexts.moc"
