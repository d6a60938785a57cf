#include "app/commandline.h"
#include "app/mainwindow.h"
#include "app/renamepagewidget.h"

#include "core/application.h"
#include "core/filename.h"
#include "core/folders.h"
#include "core/version.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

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
    case CVexmoorCLI::Action::Setting:
        std::fputs("vexmoor: /setting is not available yet; nothing was changed\n", stderr);
        return 1;
    case CVexmoorCLI::Action::Start:
        break;
    }
    if (!hasPlatform()) {
        std::fputs("vexmoor: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the "
                   "window cannot open.\nUse the command line instead: vexmoor-cli --help\n",
                   stderr);
        return EXIT_FAILURE;
    }

    QApplication app(argc, argv);
    // Qt has taken its own options (-platform, -style ...) out of argv: read the rest again.
    cli = CVexmoorCLI::parse(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vexmoor"));
    QApplication::setApplicationVersion(vexmoorVersion());
    if (!cli.home.isEmpty())
        Folders::setHome(cli.home);
    // A settings file that cannot be created is not fatal: every key reads its default.
    initialiseApplication();

    MainWindow window;
    CIniFile &settings = mainSettings();
    if (!cli.folder.isEmpty())
        window.openFolder(cli.folder);
    else if (cli.dropped.isEmpty())
        window.openFolder(settings.GetString(programSection(), SettingsKey::kCurrentFolder));
    // Only the Rename page has a window so far: the other pages' targets wait for theirs.
    if (cli.page == CVexmoorCLI::Rename && !cli.dropped.isEmpty())
        window.openTargets(cli.dropped);
    if (!cli.screenshot.isEmpty()) {
        QObject::connect(&window, &MainWindow::screenshotTaken, &app,
                         [](bool saved) { QCoreApplication::exit(saved ? 0 : 1); });
        window.saveScreenshotWhenListed(cli.screenshot);
    }
    window.show();
    // A picture for a script must not wait for an answer.
    if (cli.screenshot.isEmpty())
        QTimer::singleShot(0, window.renamePageWidget(), &RenamePageWidget::checkLogOnStart);
    const int code = app.exec();
    // A name that is not UTF-8 would not come back from the settings file as it was: the
    // last folder that can stays.
    if (const QString folder = window.currentFolder();
        !folder.isEmpty() && !FileName::hasEscapedBytes(folder))
        (void)settings.WriteString(programSection(), SettingsKey::kCurrentFolder, folder);
    return code;
}
