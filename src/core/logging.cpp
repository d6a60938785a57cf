/*
 * Installs a Qt message handler that copies messages of "vexmoor."-prefixed categories into the
 * trace log. It then passes every message on to the handler installed before it, or prints it to
 * stderr when there was none.
 */
#include "logging.h"

#include "tracelog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

Q_LOGGING_CATEGORY(lcCore, "vexmoor.core")

namespace {

QtMessageHandler g_previous = nullptr; // set once at start-up

void traceMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const char *category = context.category ? context.category : "";
    if (std::strncmp(category, "vexmoor.", 8) == 0) {
        const CTraceLog::Kind kind = type == QtDebugMsg || type == QtInfoMsg
                                         ? CTraceLog::Kind::DevInfo
                                         : CTraceLog::Kind::Error;
        CTraceLog &log = CTraceLog::instance();
        if (log.wants(kind)) {
            // errno is saved and restored so that writing the trace log leaves unchanged the errno
            // the logging caller may still read.
            const int savedErrno = errno;
            log.Lock();
            log.SetSource(context.file ? context.file : category, context.line);
            if (kind == CTraceLog::Kind::DevInfo)
                log.DevInfo(u"%S:\t%s", category, message);
            else
                log.Error(u"%S:\t%s", category, message);
            log.Flush();
            errno = savedErrno;
        }
    }
    if (g_previous)
        g_previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

void installTraceMessageHandler()
{
    static bool installed = false;
    // A second install would record traceMessage as its own previous handler, so each message
    // would forward to itself without end.
    if (installed)
        return;
    installed = true;
    g_previous = qInstallMessageHandler(traceMessage);
}
