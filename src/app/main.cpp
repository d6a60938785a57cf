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
    parser.addPositionalArgument(QStringLiteral("paths"), QStringLiteral("Folder or files."));
    parser.process(app);
    if (parser.isSet(homeOption))
        Folders::setHome(parser.value(homeOption));
    // A settings file that cannot be created is not fatal: every key reads its default.
    initialiseApplication();

    MainWindow window;
    if (const QStringList paths = parser.positionalArguments(); !paths.isEmpty())
        window.openFolder(paths.first());
    window.show();
    return app.exec();
}
