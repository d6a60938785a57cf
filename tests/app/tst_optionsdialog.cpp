#include "app/optionsdialog.h"

#include "core/application.h"
#include "core/folders.h"
#include "core/inifile.h"
#include "engine/pageexecution.h"

#include <QCheckBox>
#include <QFile>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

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
    bool on = false;
    bool installed = true;
};

} // namespace

class tst_OptionsDialog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_data;

    ShellIntegration::Environment environment(const QString &dataHome)
    {
        ShellIntegration::Environment env;
        env.dataHome = dataHome;
        env.mimeAppsList = m_data->filePath(QStringLiteral("mimeapps.list"));
        env.program = QCoreApplication::applicationFilePath();
        env.runTool = [](const QStringList &) { return QString(); };
        return env;
    }

    std::unique_ptr<ShellIntegration> shell(const QString &dataHome)
    {
        return std::make_unique<ShellIntegration>(environment(dataHome));
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_data = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid() && m_data->isValid());
        Folders::setHome(m_home->path());
    }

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
        QCOMPARE(sendTo->item(1)->text(), QStringLiteral("Vexmoor (TagRename) "));
        QVERIFY(dialog.findChild<QCheckBox *>("lexal")->isChecked());
        QVERIFY(dialog.findChild<QRadioButton *>("chooseEveryTime")->isChecked());
        QVERIFY(!dialog.findChild<QSpinBox *>("base")->isEnabled());
    }

    void okInstallsWhatWasChecked()
    {
        OptionsDialog dialog(shell(m_data->path()), std::make_unique<FakeLexal>());
        dialog.findChild<QCheckBox *>("folderMenu")->setChecked(true);
        dialog.findChild<QListWidget *>("sendTo")->item(2)->setCheckState(Qt::Checked);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        ShellIntegration after(environment(m_data->path()));
        QVERIFY(after.folderMenuInstalled());
        QVERIFY(after.sendToInstalled(ShellIntegration::Page::Attribute));
        QVERIFY(!after.sendToInstalled(ShellIntegration::Page::Rename));
    }

    void okWritesTheConflictTreatment()
    {
        OptionsDialog dialog(shell(m_data->path()), std::make_unique<FakeLexal>());
        dialog.findChild<QRadioButton *>("autoNumbering")->setChecked(true);
        dialog.findChild<QRadioButton *>("atStart")->setChecked(true);
        dialog.findChild<QSpinBox *>("base")->setValue(5);
        dialog.findChild<QSpinBox *>("step")->setValue(-2);
        dialog.accept();
        bool autoNumbering = false;
        const NumberingSettings n =
            PageExecution::loadProgramNumbering(mainSettings(), &autoNumbering);
        QVERIFY(autoNumbering);
        QVERIFY(!n.atEnd);
        QCOMPARE(n.start, 5);
        QCOMPARE(n.step, -2);
    }

    void failureIsShownAndTheDialogStays_data()
    {
        QTest::addColumn<bool>("folderMenu");
        QTest::addColumn<QString>("named");
        QTest::newRow("an unwritable data folder reported as registered")
            << true << "Folder Context Menu";
        QTest::newRow("a missing Lexal library reported as registered") << false << "Lexal";
    }

    void failureIsShownAndTheDialogStays()
    {
        QFETCH(bool, folderMenu);
        QFETCH(QString, named);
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
        dialog.show();
        auto *box = dialog.findChild<QCheckBox *>(folderMenu ? "folderMenu" : "lexal");
        box->setChecked(true);
        dialog.accept();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().startsWith(named), qPrintable(messages.first()));
        QVERIFY(dialog.isVisible());
        QVERIFY2(!box->isChecked(), "the box does not show the real state");
    }
};

QTEST_MAIN(tst_OptionsDialog)
#include "tst_optionsdialog.moc"
