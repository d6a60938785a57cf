/*
 * Maps a language name, compared without case, to its engine: "JScript" gives a JsEngine and
 * "VBScript" a VbEngine. create and isKnownLanguage test the same two names, so they always agree.
 */
#include "scriptengine.h"

#include "script/jsengine.h"
#include "script/vbengine.h"

std::unique_ptr<ScriptEngine> ScriptEngine::create(const QString &language)
{
    if (language.compare(u"JScript", Qt::CaseInsensitive) == 0)
        return std::make_unique<JsEngine>();
    if (language.compare(u"VBScript", Qt::CaseInsensitive) == 0)
        return std::make_unique<VbEngine>();
    return nullptr;
}

bool ScriptEngine::isKnownLanguage(const QString &language)
{
    return language.compare(u"JScript", Qt::CaseInsensitive) == 0 ||
           language.compare(u"VBScript", Qt::CaseInsensitive) == 0;
}
