#include "app/mainwindow.h"

#include "core/application.h"
#include "core/folders.h"
#include "core/version.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vexmoor"));
    QApplication::setApplicationVersion(vexmoorVersion());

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
    parser.process(app);
    if (parser.isSet(homeOption))
        Folders::setHome(parser.value(homeOption));
    // A settings file that cannot be created is not fatal: every key reads its default.
    initialiseApplication();

    MainWindow window;
    if (const QStringList paths = parser.positionalArguments(); !paths.isEmpty())
        window.openFolder(paths.first());
    if (parser.isSet(screenshotOption)) {
        QObject::connect(&window, &MainWindow::screenshotTaken, &app,
                         [](bool saved) { QCoreApplication::exit(saved ? 0 : 1); });
        window.saveScreenshotWhenListed(parser.value(screenshotOption));
    }
    window.show();
    return app.exec();
}
