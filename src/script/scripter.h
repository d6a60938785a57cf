#pragma once

#include <QString>
#include <QStringList>

/// The built-in ("embedded") functions of a script language with their parameter names, for
/// the Script menu's "&Embedded Function" list. Optional parameters are shown in brackets.
class CScripter
{
public:
    /// Chooses the language's catalogue; false (and no functions) for an unknown language.
    bool Initialize(const QString &language);
    bool isInitialized() const { return m_initialized; }
    /// Appends the names of the built-in functions, in catalogue order.
    void ListFunctions(QStringList &names) const;
    /// Index of the function named exactly name, -1 when there is none.
    int FindFunction(const QString &name) const;
    /// Appends the parameter names of name, optional ones as "[name]"; true when the function
    /// has at least one parameter.
    bool GetFunctionParams(const QString &name, QStringList &params) const;
    /// The menu text of a function: name + "(" + parameters joined by "," + ")".
    QString menuText(const QString &name) const;

private:
    struct Function
    {
        QString name;
        QStringList params; ///< optional ones already in brackets
    };
    QList<Function> m_functions;
    bool m_initialized = false;
};
