#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace VBScript {

class Object;
struct Array;

/// A Variant: the value of every VBScript variable and expression.
class Value
{
public:
    /// VarType numbers.
    enum Type : int {
        Empty = 0,
        Null = 1,
        Integer = 2,
        Long = 3,
        Single = 4,
        Double = 5,
        Date = 7,
        String = 8,
        Object = 9,
        Boolean = 11,
        Byte = 17,
        Array = 8192, // with vbVariant (12) added as VarType reports it
    };

    Value() = default;
    static Value null();
    static Value boolean(bool b);
    static Value integer(qint64 v); ///< Integer, Long or Double, whichever holds v
    static Value ofType(Type t, double v);
    static Value number(double v) { return ofType(Double, v); }
    static Value date(double serial) { return ofType(Date, serial); }
    static Value string(const QString &s);
    static Value object(std::shared_ptr<VBScript::Object> o);
    static Value array(std::shared_ptr<VBScript::Array> a);

    Type type() const { return m_type; }
    bool isEmpty() const { return m_type == Empty; }
    bool isNull() const { return m_type == Null; }
    bool isString() const { return m_type == String; }
    bool isArray() const { return m_type == Array; }
    bool isObject() const { return m_type == Object; }
    /// Integer, Long, Single, Double, Byte, Boolean or Date.
    bool isNumeric() const;

    double num() const { return m_number; }
    const QString &str() const { return m_string; }
    const std::shared_ptr<VBScript::Object> &obj() const { return m_object; }
    const std::shared_ptr<VBScript::Array> &arr() const { return m_array; }

private:
    Type m_type = Empty;
    double m_number = 0;
    QString m_string;
    std::shared_ptr<VBScript::Object> m_object;
    std::shared_ptr<VBScript::Array> m_array;
};

/// An array's elements (row-major over its dimensions, each from 0 to its upper bound).
struct Array
{
    std::vector<int> upper; ///< upper bound of each dimension; empty for "Dim a()"
    std::vector<Value> items;
    bool fixed = false; ///< declared with bounds: ReDim refuses it
    int locked = 0;     ///< elements passed ByRef to running procedures: ReDim and Erase refuse
};

/// A script object (Err, RegExp, ...). Members are called by lower-case name.
class Object
{
public:
    virtual ~Object() = default;
    virtual QString typeName() const = 0;
};

} // namespace VBScript
