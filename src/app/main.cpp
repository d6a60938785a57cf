#include "app/commandline.h"
#include "app/mainwindow.h"
#include "app/optionsdialog.h"
#include "app/renamepagewidget.h"
#include "app/session.h"

#include "core/application.h"
#include "core/filename.h"
#include "core/folders.h"
#include "core/version.h"

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

/// Whether Qt can find a window system: without one, constructing QApplication aborts.
bool hasPlatform()
{
    const auto isSet = [](const char *name) {
        const char *value = std::getenv(name);
        return value && *value;
    };
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM");
}

constexpr const char *kUseTheCli = "Use the command line instead: vexmoor-cli --help\n";

/// A display that is named but cannot be reached (a stale DISPLAY after ssh, a stopped
/// server) ends the start with Qt's fatal message; it says why and ends like no display at all,
/// without Qt's abort and its core dump.
QtMessageHandler g_previousHandler = nullptr;

void exitWhenNoPlatform(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        if (g_previousHandler)
            g_previousHandler(type, context, message);
        else
            std::fprintf(stderr, "%s\n", qPrintable(message));
        return;
    }
    std::fprintf(stderr, "vexmoor: the window cannot open: %s\n%s", qPrintable(message),
                 kUseTheCli);
    std::_Exit(EXIT_FAILURE);
}

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    (void)!::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

/// SIGTERM, SIGINT and SIGHUP close the window the normal way, so that everything a close
/// writes is written; the handler only wakes the event loop.
void closeOnSignals(MainWindow &window)
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char drained[64];
        while (::read(g_signalPipe[0], drained, sizeof drained) > 0) {
        }
        window.closeWhenIdle();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    // Read from argv's bytes, which stay whatever the locale; help, version and usage errors
    // need no display.
    CVexmoorCLI cli = CVexmoorCLI::parse(argc, argv);
    switch (cli.action) {
    case CVexmoorCLI::Action::Help:
        std::fputs(qPrintable(CVexmoorCLI::usage()), stdout);
        return 0;
    case CVexmoorCLI::Action::Version:
        std::printf("vexmoor %s\n", qPrintable(vexmoorVersion()));
        return 0;
    case CVexmoorCLI::Action::Error:
        std::fprintf(stderr, "vexmoor: %s\n%s", FileName::encode(cli.error).constData(),
                     qPrintable(CVexmoorCLI::usage()));
        return CVexmoorCLI::kExitUsage;
    case CVexmoorCLI::Action::Setting: {
        // No display and no settings: only the entries change, for every user as root.
        QCoreApplication core(argc, argv);
        ClassRegistryLexal lexal;
        const Result<void> done =
            applySettingMode(cli.settingContextMenu != 0, cli.settingLexal != 0, lexal);
        if (!done) {
            std::fprintf(stderr, "vexmoor: /setting: %s\n",
                         FileName::encode(done.error().message).constData());
            return 1;
        }
        return 0;
    }
    case CVexmoorCLI::Action::Start:
        break;
    }
    if (!hasPlatform()) {
        std::fputs("vexmoor: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the "
                   "window cannot open.\n",
                   stderr);
        std::fputs(kUseTheCli, stderr);
        return EXIT_FAILURE;
    }

    g_previousHandler = qInstallMessageHandler(exitWhenNoPlatform);
    QApplication app(argc, argv);
    qInstallMessageHandler(g_previousHandler);
    // Qt has taken its own options (-platform, -style ...) out of argv: read the rest again.
    cli = CVexmoorCLI::parse(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vexmoor"));
    QApplication::setApplicationVersion(vexmoorVersion());
    if (!cli.home.isEmpty())
        Folders::setHome(cli.home);
    // A settings file that cannot be created is not fatal: every key reads its default, and
    // the window tells it when its settings cannot be saved at the end.
    (void)initialiseApplication();
    CIniFile &settings = mainSettings();
    Session session(Folders::stateFolder(), Folders::tempFolder());
    // A previous window that ended without closing leaves the Rename page's simple face.
    // No operation is pre-selected either: the last one chosen may be what went wrong.
    if (session.start(settings)) {
        // Not written, the last face comes back; the window's save at the end tells the failure.
        (void)settings.WriteInt(QStringLiteral("Rename"), QStringLiteral("AdvancedRename"), 0);
        (void)settings.WriteInt(QStringLiteral("Rename"), QStringLiteral("SelectedItem"), 0);
    }

    auto window = std::make_unique<MainWindow>();
    window->keepFolderForNextStart();
    window->setScratchFolder([&session] { return session.tempFolder(); });
    closeOnSignals(*window);
    // The session's end closes the window like the user would.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, window.get(),
                     [&window](QSessionManager &) { window->closeWhenIdle(); });
    // Paths given for this run choose the target mode; otherwise the saved one stays.
    if (cli.targetMode != CVexmoorCLI::SavedMode)
        window->setTargetMode(cli.targetMode == CVexmoorCLI::FolderMode
                                  ? CRenameBase::TargetMode::Folder
                                  : CRenameBase::TargetMode::File);
    if (!cli.folder.isEmpty())
        window->openFolder(cli.folder);
    else if (cli.dropped.isEmpty())
        window->openFolder(settings.GetString(programSection(), SettingsKey::kCurrentFolder));
    window->show();
    // Only the Rename page has a window so far: the other pages' targets wait for theirs.
    // Read once the window shows, so that the progress of many paths has a window to sit on.
    if (cli.page == CVexmoorCLI::Rename && !cli.dropped.isEmpty())
        window->openTargets(cli.dropped);
    if (!cli.screenshot.isEmpty()) {
        QObject::connect(window.get(), &MainWindow::screenshotTaken, &app,
                         [](bool saved) { QCoreApplication::exit(saved ? 0 : 1); });
        window->saveScreenshotWhenListed(cli.screenshot);
    }
    // A picture for a script must not wait for an answer.
    if (cli.screenshot.isEmpty())
        QTimer::singleShot(0, window->renamePageWidget(), &RenamePageWidget::checkLogOnStart);
    const int code = app.exec();
    // The window writes its state as it goes away; the marker is the last thing to go.
    window.reset();
    session.finish(settings);
    return code;
}
