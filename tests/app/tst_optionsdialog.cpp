/*
 * Tests OptionsDialog, which reads the current folder menu and send-to entries, the Lexal
 * registration and the numbering setting into its controls, and applies them on accept. Each test
 * gets a fresh home and data folder, and ShellIntegration is built over a data folder of the
 * test's choice so that a second instance can read back what the dialog wrote. FakeLexal keeps the
 * registration in two flags. Controls are found by object name, so renaming one in the dialog
 * breaks these tests. Messages reach the test through setInform as plain strings.
 */
#include "app/optionsdialog.h"

#include "core/application.h"
#include "core/folders.h"
#include "core/inifile.h"
#include "engine/pageexecution.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

namespace {

// Keeps registration in memory. setRegistered fails with ENOENT while installed is false and
// leaves on unchanged, so the dialog can be shown the real state after a failure.
class FakeLexal : public LexalRegistration
{
public:
    bool registered() const override { return on; }
    Result<void> setRegistered(bool value) override
    {
        if (!installed)
            return Error{ENOENT, QStringLiteral("Lexal library not installed (/opt/liblexal.so)")};
        on = value;
        return {};
    }
    // Starts false, so the dialog's box starts unchecked unless a test sets it first.
    bool on = false;
    // Defaults to true; only the failure test clears it, to make every registration attempt fail.
    bool installed = true;
};

} // namespace

class tst_OptionsDialog : public QObject
{
    Q_OBJECT

private:
    // Both folders are recreated in init, and the unique_ptr assignment deletes the previous
    // test's folder, so no test sees another's files.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_data;

    // Points dataHome at the given folder and mimeapps.list into m_data. The runTool lambda
    // ignores its arguments and returns an empty string.
    ShellIntegration::Environment environment(const QString &dataHome)
    {
        ShellIntegration::Environment env;
        env.dataHome = dataHome;
        env.mimeAppsList = m_data->filePath(QStringLiteral("mimeapps.list"));
        env.program = QCoreApplication::applicationFilePath();
        env.runTool = [](const QStringList &) { return QString(); };
        return env;
    }

    // Two instances built over the same folder see the same files, which is how the tests check
    // what the dialog wrote.
    std::unique_ptr<ShellIntegration> shell(const QString &dataHome)
    {
        return std::make_unique<ShellIntegration>(environment(dataHome));
    }

private Q_SLOTS:
    // Test mode makes QStandardPaths return test locations instead of the user's real ones.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_data = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid() && m_data->isValid());
        Folders::setHome(m_home->path());
    }

    // Removes the variables set by entriesGoWhereThisProcessMayWrite, so later tests do not
    // inherit its redirected folders.
    void cleanup()
    {
        qunsetenv("VEXMOOR_SYSTEM_DATA_HOME");
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
    }

    // The dialog is given no ShellIntegration ({}), so it picks its scope itself from the
    // effective user. As root it writes under VEXMOOR_SYSTEM_DATA_HOME and its label says "all
    // users"; otherwise it writes under XDG_DATA_HOME. The test is skipped when the program binary
    // is not beside the test executable.
    void entriesGoWhereThisProcessMayWrite()
    {
        if (!QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/vexmoor")))
            QSKIP("the entries need vexmoor beside this test; build it first");
        // The system folder is redirected here: a test run as root never writes /usr/local.
        const QString system = m_data->filePath(QStringLiteral("system"));
        const QString user = m_data->filePath(QStringLiteral("user"));
        qputenv("VEXMOOR_SYSTEM_DATA_HOME", system.toUtf8());
        qputenv("XDG_DATA_HOME", user.toUtf8());
        qputenv("XDG_CONFIG_HOME", m_data->filePath(QStringLiteral("config")).toUtf8());
        // Decides which of the two redirected folders must receive the entries and which must stay
        // empty.
        const bool root = ::geteuid() == 0;
        OptionsDialog dialog({}, std::make_unique<FakeLexal>());
        const QString scope = dialog.findChild<QLabel *>("scope")->text();
        QVERIFY2(scope.contains(root ? system : user), qPrintable(scope));
        QCOMPARE(scope.contains(QStringLiteral("all users")), root);
        dialog.findChild<QCheckBox *>("folderMenu")->setChecked(true);
        dialog.findChild<QListWidget *>("sendTo")->item(0)->setCheckState(Qt::Checked);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const QString chosen = root ? system : user;
        const QString other = root ? user : system;
        // For a normal user, user + "/applications/vexmoor-folder.desktop" must exist and system +
        // the same path must not; as root the two are swapped.
        for (const QString &file : {QStringLiteral("/applications/vexmoor-folder.desktop"),
                                    QStringLiteral("/Thunar/sendto/vexmoor-rename.desktop")}) {
            QVERIFY2(QFileInfo::exists(chosen + file), qPrintable(chosen + file));
            QVERIFY2(!QFileInfo::exists(other + file), qPrintable(other + file));
        }
        // Opened again, the boxes show the entries of the same scope.
        OptionsDialog again({}, std::make_unique<FakeLexal>());
        QVERIFY(again.findChild<QCheckBox *>("folderMenu")->isChecked());
        QCOMPARE(again.findChild<QListWidget *>("sendTo")->item(0)->checkState(), Qt::Checked);
    }

    // An entry installed beforehand by a separate ShellIntegration must show as checked in the
    // list. Nothing else was installed, so the folder menu and row 0 stay unchecked.
    void boxesShowTheEntriesAsTheyAre()
    {
        ShellIntegration existing(environment(m_data->path()));
        QVERIFY(existing.installSendTo(ShellIntegration::Page::TagRename));
        auto lexal = std::make_unique<FakeLexal>();
        lexal->on = true;
        OptionsDialog dialog(shell(m_data->path()), std::move(lexal));
        QVERIFY(!dialog.findChild<QCheckBox *>("folderMenu")->isChecked());
        auto *sendTo = dialog.findChild<QListWidget *>("sendTo");
        QCOMPARE(sendTo->item(0)->checkState(), Qt::Unchecked);
        QCOMPARE(sendTo->item(1)->checkState(), Qt::Checked);
        // The expected text ends with a space, and QCOMPARE requires it exactly.
        QCOMPARE(sendTo->item(1)->text(), QStringLiteral("Vexmoor (TagRename) "));
        QVERIFY(dialog.findChild<QCheckBox *>("lexal")->isChecked());
        // With no numbering setting stored, "choose every time" is selected and the base spin box
        // is disabled.
        QVERIFY(dialog.findChild<QRadioButton *>("chooseEveryTime")->isChecked());
        QVERIFY(!dialog.findChild<QSpinBox *>("base")->isEnabled());
    }

    // Row 2 of the send-to list maps to the Attribute page. The Rename entry is left unchecked and
    // must not appear on disk.
    void okInstallsWhatWasChecked()
    {
        OptionsDialog dialog(shell(m_data->path()), std::make_unique<FakeLexal>());
        dialog.findChild<QCheckBox *>("folderMenu")->setChecked(true);
        dialog.findChild<QListWidget *>("sendTo")->item(2)->setCheckState(Qt::Checked);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // A new ShellIntegration reads the files, so the checks see the disk and not the dialog's
        // own state.
        ShellIntegration after(environment(m_data->path()));
        QVERIFY(after.folderMenuInstalled());
        QVERIFY(after.sendToInstalled(ShellIntegration::Page::Attribute));
        QVERIFY(!after.sendToInstalled(ShellIntegration::Page::Rename));
    }

    // Auto numbering at the start with base 5 and step -2 must load back as autoNumbering true,
    // atEnd false, start 5, step -2, so a negative step survives the round trip.
    void okWritesTheConflictTreatment()
    {
        OptionsDialog dialog(shell(m_data->path()), std::make_unique<FakeLexal>());
        dialog.findChild<QRadioButton *>("autoNumbering")->setChecked(true);
        dialog.findChild<QRadioButton *>("atStart")->setChecked(true);
        dialog.findChild<QSpinBox *>("base")->setValue(5);
        dialog.findChild<QSpinBox *>("step")->setValue(-2);
        dialog.accept();
        // Starts false so that QVERIFY(autoNumbering) proves the load set it.
        bool autoNumbering = false;
        const NumberingSettings n =
            PageExecution::loadProgramNumbering(mainSettings(), &autoNumbering);
        QVERIFY(autoNumbering);
        QVERIFY(!n.atEnd);
        QCOMPARE(n.start, 5);
        QCOMPARE(n.step, -2);
    }

    // A row of -1 means control names a QCheckBox; otherwise control is the list and row selects
    // its item. named is the prefix the message must start with, and reason is a substring it must
    // contain.
    void failureIsShownAndTheDialogStays_data()
    {
        QTest::addColumn<QString>("control"); // a box's name, or "sendTo" and the row
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("reason");
        QTest::newRow("an unwritable data folder reported as registered")
            << "folderMenu" << -1 << "Folder Context Menu"
            << "blocked";
        QTest::newRow("a missing Lexal library reported as registered") << "lexal" << -1 << "Lexal"
                                                                        << "not installed";
        QTest::newRow("a Send To entry that cannot be written reported as made")
            << "sendTo" << 1 << "Send To Vexmoor (TagRename)"
            << "blocked";
    }

    // The data home is a regular file, so nothing can be created below it, and FakeLexal reports
    // itself not installed. Each data row checks a single control. Accept must then yield exactly
    // one message, keep the dialog visible, and leave the control unchecked to match the real
    // state.
    void failureIsShownAndTheDialogStays()
    {
        QFETCH(QString, control);
        QFETCH(int, row);
        QFETCH(QString, named);
        QFETCH(QString, reason);
        // A file where the data folder should be: nothing can be written below it.
        const QString blocked = m_data->filePath(QStringLiteral("blocked"));
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        auto lexal = std::make_unique<FakeLexal>();
        lexal->installed = false;
        OptionsDialog dialog(shell(blocked), std::move(lexal));
        QStringList messages;
        dialog.setInform([&messages](const QString &text) { messages.append(text); });
        // Shown so that isVisible() can tell whether the failed accept left the dialog open.
        dialog.show();
        // Reads the control again after accept, using the same row rule as the data.
        const auto checked = [&]() {
            if (row >= 0)
                return dialog.findChild<QListWidget *>(control)->item(row)->checkState() ==
                       Qt::Checked;
            return dialog.findChild<QCheckBox *>(control)->isChecked();
        };
        if (row >= 0)
            dialog.findChild<QListWidget *>(control)->item(row)->setCheckState(Qt::Checked);
        else
            dialog.findChild<QCheckBox *>(control)->setChecked(true);
        dialog.accept();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().startsWith(named + QStringLiteral(": ")),
                 qPrintable(messages.first()));
        QVERIFY2(messages.first().contains(reason), qPrintable(messages.first()));
        QVERIFY(dialog.isVisible());
        QVERIFY2(!checked(), "the box does not show the real state");
    }
};

QTEST_MAIN(tst_OptionsDialog)
#include "tst_optionsdialog.moc"
