#pragma once

#include <QString>

#include <utility>
#include <variant>

/// An expected failure: the errno value (0 when none applies) and a message for the user.
struct Error
{
    int code = 0;
    QString message;
};

/// A value or an error (Error unless told), shaped like std::expected so it can be swapped
/// for it later.
template<typename T, typename E = Error>
class [[nodiscard]] Result
{
public:
    Result(const T &value)
        : m_data(value)
    {
    }
    Result(T &&value)
        : m_data(std::move(value))
    {
    }
    Result(E error)
        : m_data(std::move(error))
    {
    }

    bool has_value() const { return m_data.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T &value() { return std::get<0>(m_data); }
    const T &value() const { return std::get<0>(m_data); }
    T &operator*() { return value(); }
    const T &operator*() const { return value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }
    const E &error() const { return std::get<1>(m_data); }

private:
    std::variant<T, E> m_data;
};

template<typename E>
class [[nodiscard]] Result<void, E>
{
public:
    Result() = default;
    Result(E error)
        : m_error(std::move(error))
        , m_failed(true)
    {
    }

    bool has_value() const { return !m_failed; }
    explicit operator bool() const { return !m_failed; }
    const E &error() const { return m_error; }

private:
    E m_error;
    bool m_failed = false;
};
