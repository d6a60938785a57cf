/*
 * Holds two fixed catalogues of built-in function signatures, one per language, each entry a
 * "name(params)" text, and parses the chosen one into a list of names with their parameter lists.
 * Initialize must run before any lookup: it empties the list, parses every entry of the matching
 * catalogue and only then sets the initialized flag, so an unknown language leaves an empty,
 * uninitialized scripter. The lookups read that parsed list by a linear, case-sensitive search on
 * the exact name, and menuText rebuilds the signature text from the parsed parts.
 */
#include "scripter.h"

namespace {

// name(params): optional parameters in brackets, as the language reference names them.
const char *const kVBScript[] = {
    "Abs(number)",
    "Array(arglist)",
    "Asc(string)",
    "AscW(string)",
    "Atn(number)",
    "CBool(expression)",
    "CByte(expression)",
    "CDate(date)",
    "CDbl(expression)",
    "Chr(charcode)",
    "ChrW(charcode)",
    "CInt(expression)",
    "CLng(expression)",
    "Cos(number)",
    "CreateObject(servername.typename,[location])",
    "CSng(expression)",
    "CStr(expression)",
    "Date()",
    "DateAdd(interval,number,date)",
    "DateDiff(interval,date1,date2,[firstdayofweek],[firstweekofyear])",
    "DatePart(interval,date,[firstdayofweek],[firstweekofyear])",
    "DateSerial(year,month,day)",
    "DateValue(date)",
    "Day(date)",
    "Exp(number)",
    "Filter(InputStrings,Value,[Include],[Compare])",
    "Fix(number)",
    "FormatDateTime(Date,[NamedFormat])",
    "FormatNumber(Expression,[NumDigitsAfterDecimal],[IncludeLeadingDigit],"
    "[UseParensForNegativeNumbers],[GroupDigits])",
    "FormatPercent(Expression,[NumDigitsAfterDecimal],[IncludeLeadingDigit],"
    "[UseParensForNegativeNumbers],[GroupDigits])",
    "Hex(number)",
    "Hour(time)",
    "InStr([start],string1,string2,[compare])",
    "InStrRev(string1,string2,[start],[compare])",
    "Int(number)",
    "IsArray(varname)",
    "IsDate(expression)",
    "IsEmpty(expression)",
    "IsNull(expression)",
    "IsNumeric(expression)",
    "IsObject(expression)",
    "Join(list,[delimiter])",
    "LBound(arrayname,[dimension])",
    "LCase(string)",
    "Left(string,length)",
    "Len(string)",
    "Log(number)",
    "LTrim(string)",
    "Mid(string,start,[length])",
    "Minute(time)",
    "Month(date)",
    "MonthName(month,[abbreviate])",
    "Now()",
    "Oct(number)",
    "Randomize([number])",
    "Replace(expression,find,replacewith,[start],[count],[compare])",
    "Right(string,length)",
    "Rnd([number])",
    "Round(expression,[numdecimalplaces])",
    "RTrim(string)",
    "Second(time)",
    "Sgn(number)",
    "Sin(number)",
    "Space(number)",
    "Split(expression,[delimiter],[count],[compare])",
    "Sqr(number)",
    "StrComp(string1,string2,[compare])",
    "String(number,character)",
    "StrReverse(string1)",
    "Tan(number)",
    "Time()",
    "Timer()",
    "TimeSerial(hour,minute,second)",
    "TimeValue(time)",
    "Trim(string)",
    "TypeName(varname)",
    "UBound(arrayname,[dimension])",
    "UCase(string)",
    "VarType(varname)",
    "Weekday(date,[firstdayofweek])",
    "WeekdayName(weekday,[abbreviate],[firstdayofweek])",
    "Year(date)"};

// Members of the global Math and String objects keep their dotted prefix in the name, while string
// and date methods are listed by bare name with no object before them.
const char *const kJScript[] = {"decodeURI(encodedURI)",
                                "decodeURIComponent(encodedURIComponent)",
                                "encodeURI(URI)",
                                "encodeURIComponent(URIComponent)",
                                "escape(string)",
                                "isFinite(number)",
                                "isNaN(number)",
                                "parseFloat(string)",
                                "parseInt(string,[radix])",
                                "unescape(string)",
                                "String.fromCharCode(code)",
                                "charAt(pos)",
                                "charCodeAt(pos)",
                                "concat(string)",
                                "indexOf(searchString,[position])",
                                "lastIndexOf(searchString,[position])",
                                "localeCompare(that)",
                                "match(regexp)",
                                "replace(searchValue,replaceValue)",
                                "search(regexp)",
                                "slice(start,[end])",
                                "split(separator,[limit])",
                                "substr(start,[length])",
                                "substring(start,[end])",
                                "toLowerCase()",
                                "toUpperCase()",
                                "trim()",
                                "Math.abs(x)",
                                "Math.ceil(x)",
                                "Math.floor(x)",
                                "Math.max(value1,value2)",
                                "Math.min(value1,value2)",
                                "Math.pow(x,y)",
                                "Math.random()",
                                "Math.round(x)",
                                "Math.sqrt(x)",
                                "getDate()",
                                "getDay()",
                                "getFullYear()",
                                "getHours()",
                                "getMinutes()",
                                "getMonth()",
                                "getSeconds()",
                                "toDateString()",
                                "toLocaleDateString()",
                                "toLocaleTimeString()",
                                "toTimeString()"};

} // namespace

bool CScripter::Initialize(const QString &language)
{
    // Both are reset first so that a failed call for an unknown language leaves no functions from
    // an earlier catalogue and reports itself uninitialized.
    m_functions.clear();
    m_initialized = false;
    auto load = [this](const char *const *begin, const char *const *end) {
        for (const char *const *p = begin; p != end; ++p) {
            const QString entry = QString::fromLatin1(*p);
            // Every catalogue entry contains one '(' and ends with ')'. For
            // "Mid(string,start,[length])", 26 characters, open is 3, the name is "Mid", and
            // inside starts at 4 with length 26 - 3 - 2 = 21, giving "string,start,[length]". The
            // FormatNumber and FormatPercent entries are written as two adjacent literals, which
            // the compiler joins into one entry.
            const qsizetype open = entry.indexOf(u'(');
            Function f{entry.left(open), {}};
            const QString inside = entry.mid(open + 1, entry.size() - open - 2);
            // Empty brackets, as in "Date()" or "toLowerCase()", would split into one empty
            // string; skipping them keeps params empty, so GetFunctionParams reports no
            // parameters.
            if (!inside.isEmpty())
                f.params = inside.split(u',');
            m_functions.append(f);
        }
    };
    // The language names are compared without case, as in ScriptEngine. Any other name returns
    // false with m_initialized still false and m_functions empty.
    if (language.compare(u"VBScript", Qt::CaseInsensitive) == 0)
        load(std::begin(kVBScript), std::end(kVBScript));
    else if (language.compare(u"JScript", Qt::CaseInsensitive) == 0)
        load(std::begin(kJScript), std::end(kJScript));
    else
        return false;
    m_initialized = true;
    return true;
}

void CScripter::ListFunctions(QStringList &names) const
{
    // Appends to what names already holds rather than replacing it.
    for (const Function &f : m_functions)
        names.append(f.name);
}

int CScripter::FindFunction(const QString &name) const
{
    // The comparison is case-sensitive, so "mid" does not find "Mid"; the first entry with the
    // name wins.
    for (int i = 0; i < m_functions.size(); ++i) {
        if (m_functions[i].name == name)
            return i;
    }
    return -1;
}

bool CScripter::GetFunctionParams(const QString &name, QStringList &params) const
{
    const int i = FindFunction(name);
    if (i < 0)
        return false;
    // The parameters are appended to what the caller passed in. The return value depends only on
    // this function's own list, so it is false both for an unknown name and for one with no
    // parameters.
    params.append(m_functions[i].params);
    return !m_functions[i].params.isEmpty();
}

QString CScripter::menuText(const QString &name) const
{
    // The result of the lookup is not needed: an unknown name also leaves params empty and shows
    // as "name()". For "Left" the text is "Left(string,length)".
    QStringList params;
    (void)GetFunctionParams(name, params); // a function without parameters shows "()"
    return name + u'(' + params.join(u',') + u')';
}
