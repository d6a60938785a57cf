#pragma once

// What every Office read must keep, whatever the bytes: a failed read says why and leaves no
// value behind, a successful one says nothing, and a clone answers as the reader does.
#include "mediainfo/msoinfo.h"

#include <cstdlib>

inline void checkOfficeRead(const QByteArray &bytes)
{
    using namespace MediaInfo;
    CMsoInfo info;
    const int ok = info.ReadFrom(MemorySource(bytes));
    if (ok != info.GetReadFailure().isEmpty())
        std::abort();
    const auto clone = info.Clone();
    for (const char *name : {"Title", "Subject", "Author", "Keywords", "Comments", "Created",
                             "LastSaved", "AppName", "Company"}) {
        const QString tag = QStringLiteral("<DOC.") + QLatin1String(name) + u'>';
        const QString value = info.GetTagValue(tag);
        if (value != clone->GetTagValue(tag))
            std::abort();
        const bool date = tag == u"<DOC.Created>" || tag == u"<DOC.LastSaved>";
        if (!ok && value != (date ? QStringLiteral("Invalid DateTime") : QString()))
            std::abort();
    }
    if (!ok && (info.m_nPageCount != -1 || info.m_nWordCount != -1 || info.m_nCodePage != 0 ||
                !info.m_strTemplate.isEmpty() || !info.m_strRevNumber.isEmpty()))
        std::abort();
}
