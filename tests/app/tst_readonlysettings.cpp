/*
 * Checks that MainWindow runs on a read-only settings file, shows one "settingsNotSaved" label in
 * its status bar that says "read-only", and leaves the file byte for byte unchanged after use and
 * close. With a writable fresh home, no such label may appear.
 */
#include "app/mainwindow.h"
#include "app/renamelistmodel.h"

#include "core/application.h"
#include "core/folders.h"
#include "core/inifile.h"
#include "search/renamepage.h"

#include <QFile>
#include <QLabel>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

class tst_ReadOnlySettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // A settings file made read-only: the window runs, says once that nothing is saved, and
    // its close changes nothing on disk.
    void windowRunsAndSavesNothing()
    {
        QTemporaryDir home;
        QTemporaryDir folder;
        QVERIFY(home.isValid() && folder.isValid());
        Folders::setHome(home.path());
        // Writing a value creates the settings file, so there is a path to make read-only.
        QVERIFY(mainSettings().WriteInt(QStringLiteral("Rename"), QStringLiteral("EnableSub"), 0));
        const QString path = mainSettings().GetPath();
        // Mode 0444 removes write permission from owner, group and others.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        {
            MainWindow window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            const QList<QLabel *> notes =
                window.statusBar()->findChildren<QLabel *>(QStringLiteral("settingsNotSaved"));
            QCOMPARE(notes.size(), 1);
            QVERIFY2(notes.first()->text().contains(QStringLiteral("read-only")),
                     qPrintable(notes.first()->text()));
            // Opening a folder and turning on recursion change the window's state before close,
            // and none of that may reach the file.
            window.openFolder(folder.path());
            window.renamePage()->SetRecursive(true);
            window.renamePage()->waitForIdle();
            window.close();
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // A fresh home has no read-only file, so the status bar must hold no notice.
    void writableSettingsSayNothing()
    {
        QTemporaryDir home;
        Folders::setHome(home.path());
        MainWindow window;
        QVERIFY(window.statusBar()
                    ->findChildren<QLabel *>(QStringLiteral("settingsNotSaved"))
                    .isEmpty());
    }
};

QTEST_MAIN(tst_ReadOnlySettings)
#include "tst_readonlysettings.moc"
