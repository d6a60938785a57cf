// Lexal's sprintf on any format and any arguments: the first line is the format (bytes as
// UTF-16 units), the rest a list of arguments, each a kind byte and its payload. Every outcome
// is text or a numbered error with a message; nothing may crash or grow past its bound.
#include "lexal/lexalformat.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace {

// Cursor over the argument bytes. Reading past the end gives zero instead of failing, so any input
// length decodes to some argument list.
class Reader
{
public:
    Reader(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool atEnd() const { return m_at >= m_size; }
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    template<typename T>
    T take()
    {
        T v{};
        // Copies only the bytes still left. With 3 bytes left, a double gets those 3 bytes and
        // keeps zeros elsewhere from v{}. The inner min stops m_size - m_at from wrapping.
        const size_t n = std::min(sizeof v, m_size - std::min(m_at, m_size));
        std::memcpy(&v, m_data + m_at, n);
        m_at += n;
        return v;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

// LexalValue points into these strings and vectors. A deque keeps earlier elements in place on
// push_back, so those pointers stay valid until the next input clears them.
std::deque<std::u16string> texts;
std::deque<std::vector<LexalValue>> arrays;

LexalValue argument(Reader &r, int depth)
{
    LexalValue v{};
    const uint8_t kind = r.byte();
    // Kind 17 gives 17 % 9 = 8, the default case, and 17 is odd, so LEXAL_EMPTY. Kind 8 gives
    // LEXAL_OBJECT.
    switch (kind % 9) {
    case 0:
        v.kind = LEXAL_INT32;
        v.integer = r.take<int32_t>();
        break;
    case 1:
        v.kind = LEXAL_REAL64;
        v.real = r.take<double>();
        break;
    case 2: {
        v.kind = LEXAL_STRING;
        const uint8_t n = r.byte();
        std::u16string s;
        for (uint8_t i = 0; i < n && !r.atEnd(); ++i)
            s += char16_t(r.byte());
        texts.push_back(s);
        v.text = reinterpret_cast<const uint16_t *>(texts.back().data());
        v.count = int32_t(texts.back().size());
        break;
    }
    case 3:
        v.kind = LEXAL_BOOL;
        // True is stored as -1 and false as 0.
        v.integer = r.byte() & 1 ? -1 : 0;
        break;
    case 4:
        v.kind = LEXAL_DATE;
        v.real = r.take<double>();
        break;
    case 5:
        v.kind = LEXAL_INT16;
        v.integer = r.take<int16_t>();
        break;
    case 6: {
        v.kind = LEXAL_ARRAY;
        const uint8_t n = r.byte() % 8;
        std::vector<LexalValue> items;
        // Arrays nest through recursion with up to 7 items each. The depth limit of 80 bounds the
        // stack.
        for (uint8_t i = 0; i < n && !r.atEnd() && depth < 80; ++i)
            items.push_back(argument(r, depth + 1));
        arrays.push_back(std::move(items));
        v.items = arrays.back().data();
        v.count = int32_t(arrays.back().size());
        break;
    }
    case 7:
        v.kind = LEXAL_REAL32;
        v.real = double(r.take<float>());
        break;
    default:
        v.kind = kind & 1 ? LEXAL_EMPTY : LEXAL_OBJECT;
        break;
    }
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    texts.clear();
    arrays.clear();
    size_t cut = 0;
    while (cut < size && data[cut] != '\n')
        ++cut;
    std::u16string format;
    for (size_t i = 0; i < cut; ++i)
        format += char16_t(data[i]);
    // Skips the newline. Without one, cut equals size and the reader starts empty.
    Reader r(data + std::min(cut + 1, size), size - std::min(cut + 1, size));
    std::vector<LexalValue> args;
    // The cap of 5000 keeps the argument list bounded however long the input is.
    while (!r.atEnd() && args.size() < 5000)
        args.push_back(argument(r, 0));
    const auto made = Lexal::format(format, args);
    if (const auto *f = std::get_if<Lexal::Failure>(&made)) {
        if (f->text.empty())
            std::abort();
        // Any error number outside this list counts as a crash.
        switch (f->number) {
        case 5:
        case 6:
        case 7:
        case 13:
        case 28:
        case 450:
            break;
        default:
            std::abort();
        }
    } else if (std::get<std::u16string>(made).size() > Lexal::kMaxOutput + 2 * Lexal::kMaxWidth) {
        std::abort();
    }
    return 0;
}
