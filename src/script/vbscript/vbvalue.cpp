/*
 * Builds Variant values. Each factory starts from a default Empty Value and sets only the type and
 * the one field that type reads: the number, string, object or array.
 */
#include "vbvalue.h"

#include <cmath>

namespace VBScript {

Value Value::null()
{
    Value v;
    v.m_type = Null;
    return v;
}

Value Value::boolean(bool b)
{
    // True is stored as -1 and False as 0.
    return ofType(Boolean, b ? -1 : 0);
}

Value Value::integer(qint64 v)
{
    // Picks the narrowest type that holds v. For example, 40000 is outside Integer's range so it
    // becomes Long, and 3000000000 becomes Double.
    if (v >= -32768 && v <= 32767)
        return ofType(Integer, double(v));
    if (v >= INT32_MIN && v <= INT32_MAX)
        return ofType(Long, double(v));
    return ofType(Double, double(v));
}

Value Value::ofType(Type t, double v)
{
    Value r;
    r.m_type = t;
    r.m_number = v;
    return r;
}

Value Value::string(const QString &s)
{
    Value r;
    r.m_type = String;
    r.m_string = s;
    return r;
}

Value Value::object(std::shared_ptr<VBScript::Object> o)
{
    Value r;
    r.m_type = Object;
    r.m_object = std::move(o);
    return r;
}

Value Value::array(std::shared_ptr<VBScript::Array> a)
{
    Value r;
    r.m_type = Array;
    r.m_array = std::move(a);
    return r;
}

// Boolean and Date count as numeric here. Empty, Null, String, Object and Array do not.
bool Value::isNumeric() const
{
    switch (m_type) {
    case Integer:
    case Long:
    case Single:
    case Double:
    case Boolean:
    case Byte:
    case Date:
        return true;
    default:
        return false;
    }
}

} // namespace VBScript
