#pragma once

#include <QByteArray>

#include <QString>
#include <QStringView>

#include <cstdint>
#include <initializer_list>
#include <type_traits>

/// A type-checked printf for UTF-16 formats in the conventions of wsprintfW: "%s" takes a
/// UTF-16 text, "%S" and "%hs" an 8-bit (UTF-8) one, "%d %i %u %x %X %o %c" numbers, with the
/// flags "-+ 0#", a width and a precision ("*" is not supported). A conversion whose argument
/// is missing or of the wrong kind prints "<?>" instead of reading garbage.
namespace TextFormat {

/// One argument of a format; built implicitly from texts and integers, never allocates.
class Arg
{
public:
    enum class Kind { Text16, Text8, Signed, Unsigned };

    Arg(const QString &s)
        : m_kind(Kind::Text16)
        , m_text16(reinterpret_cast<const char16_t *>(s.utf16()))
        , m_size(s.size())
    {
    }
    Arg(QStringView s)
        : m_kind(Kind::Text16)
        , m_text16(s.utf16())
        , m_size(s.size())
    {
    }
    Arg(const char16_t *s)
        : m_kind(Kind::Text16)
        , m_text16(s ? s : u"(null)")
        , m_size(std::char_traits<char16_t>::length(m_text16))
    {
    }
    Arg(const char *s)
        : m_kind(Kind::Text8)
        , m_text8(s ? s : "(null)")
        , m_size(qsizetype(std::char_traits<char>::length(m_text8)))
    {
    }
    template<typename T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, int> = 0>
    Arg(T value)
    {
        if constexpr (std::is_enum_v<T>) {
            m_kind = Kind::Signed;
            m_signed = static_cast<long long>(value);
        } else if constexpr (std::is_signed_v<T>) {
            m_kind = Kind::Signed;
            m_signed = value;
        } else {
            m_kind = Kind::Unsigned;
            m_unsigned = value;
        }
    }
    Arg(const void *pointer)
        : m_kind(Kind::Unsigned)
        , m_unsigned(reinterpret_cast<std::uintptr_t>(pointer))
    {
    }

    Kind kind() const { return m_kind; }
    const char16_t *text16() const { return m_text16; }
    const char *text8() const { return m_text8; }
    qsizetype size() const { return m_size; }
    long long asSigned() const
    {
        return m_kind == Kind::Signed ? m_signed : static_cast<long long>(m_unsigned);
    }
    unsigned long long asUnsigned() const
    {
        return m_kind == Kind::Unsigned ? m_unsigned : static_cast<unsigned long long>(m_signed);
    }

private:
    Kind m_kind = Kind::Signed;
    union {
        const char16_t *m_text16 = nullptr;
        const char *m_text8;
        long long m_signed;
        unsigned long long m_unsigned;
    };
    qsizetype m_size = 0;
};

/// Formats into `buffer` of `capacity` units (at least 1), cutting the text at capacity - 1
/// units and closing it with a NUL; returns the length written. Never allocates.
qsizetype formatInto(char16_t *buffer, qsizetype capacity, QStringView format, const Arg *args,
                     qsizetype argCount);

/// Formats into a new string.
QString format(QStringView format, std::initializer_list<Arg> args);

/// A field of a tab-separated line: the name's bytes as stored, with tab, line breaks and
/// backslash escaped so that every row stays one line.
QByteArray tsvField(const QString &text);
/// Appends tsvField(text) to out (plain ASCII without a byte to escape: no copy between).
void appendTsvField(QByteArray &out, const QString &text);
/// Writes text at out as its tsv field when each character stands for its own byte (plain
/// ASCII, nothing to escape) and returns the end of what it wrote; else nullptr, having
/// written part of it. out has room for text.size() bytes.
char *writePlainTsvField(char *out, QStringView text);

} // namespace TextFormat
