/*
 * Runs the shared start-up against the main settings file. mainSettings hands out one process-wide
 * CIniFile that follows the current settings path. initialiseApplication reads the code page, log
 * level and language from the program's section to set up text decoding, tracing and the language
 * file.
 */
#include "application.h"

#include "filename.h"
#include "folders.h"
#include "language.h"
#include "logging.h"
#include "textcodec.h"
#include "tracelog.h"

#include <QLocale>

#include <unistd.h>

QString programSection()
{
    return QString::fromUtf16(Folders::kApplicationName);
}

CIniFile &mainSettings()
{
    static CIniFile settings;
    // The home folder may be set after first use (tests); follow it.
    const QString path = Folders::mainSettingsPath();
    // The file is re-pointed only when the path differs, so callers share one object between
    // changes of home folder.
    if (settings.GetPath() != path)
        settings.SetPath(path);
    return settings;
}

Result<void> initialiseApplication()
{
    CTraceLog &trace = CTraceLog::instance();
    trace.SetStartTick();

    CIniFile &settings = mainSettings();
    // This outcome is the one returned; the steps below run whether or not creation failed.
    Result<void> result = settings.CreateIfMissing();
    const QString section = programSection();

    const QString codePage = settings.GetString(section, SettingsKey::kLegacyCodePage);
    if (!codePage.isEmpty())
        TextCodec::setLegacyCodePage(codePage);

    const int level = settings.GetInt(section, SettingsKey::kLogLevel, 0);
    if (level != 0) {
        // Each run with logging on starts a new file.
        const QString log = Folders::stateFolder() + QStringLiteral("/Trace.log");
        ::unlink(FileName::encode(log).constData());
        trace.Open(QStringLiteral("Trace.log"));
        trace.SetLevel(level);
    }
    installTraceMessageHandler();
    TRACE_DEVINFO(u"i:\t%s", u"initialiseApplication");
    TRACE_DEVINFO(u"%s", Folders::configFolder());

    Language::current().choose(settings.GetString(section, SettingsKey::kLanguage),
                               QLocale::system().name());
    TRACE_DEVINFO(u"o:\t%s : %s", u"initialiseApplication", Language::current().shortName());
    return result;
}
