#include "app/mainwindow.h"

#include "core/application.h"
#include "core/folders.h"
#include "core/version.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <cstdlib>
#include <memory>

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
    QCoreApplication::setApplicationName(QStringLiteral("Vexmoor"));
    QCoreApplication::setApplicationVersion(vexmoorVersion());

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption homeOption(QStringLiteral("home"),
                                        QStringLiteral("Keep settings, logs and scripts in DIR."),
                                        QStringLiteral("DIR"));
    parser.addOption(homeOption);
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"),
        QStringLiteral("Save a PNG picture of the window in FILE once the list is complete, and "
                       "exit."),
        QStringLiteral("FILE"));
    parser.addOption(screenshotOption);
    parser.addPositionalArgument(QStringLiteral("paths"), QStringLiteral("Folder or files."));

    // Help, version and a wrong option are answered without a window system; so is its absence.
    std::unique_ptr<QCoreApplication> app;
    if (hasPlatform())
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    parser.process(*app);
    if (!hasPlatform()) {
        std::fputs("vexmoor: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the "
                   "window cannot open.\nUse the command line instead: vexmoor-cli --help\n",
                   stderr);
        return EXIT_FAILURE;
    }
    if (parser.isSet(homeOption))
        Folders::setHome(parser.value(homeOption));
    // A settings file that cannot be created is not fatal: every key reads its default.
    initialiseApplication();

    MainWindow window;
    if (const QStringList paths = parser.positionalArguments(); !paths.isEmpty())
        window.openFolder(paths.first());
    if (parser.isSet(screenshotOption)) {
        QObject::connect(&window, &MainWindow::screenshotTaken, app.get(),
                         [](bool saved) { QCoreApplication::exit(saved ? 0 : 1); });
        window.saveScreenshotWhenListed(parser.value(screenshotOption));
    }
    window.show();
    return QApplication::exec();
}
