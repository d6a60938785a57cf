/*
 * Exposes a dispatch table without state through plain C entry points: getIdOfName, invoke and
 * nameOf forward to the Lexal namespace, and clearResult frees what invoke allocated.
 * DllGetClassObject hands out that single table for the matching class id. Registering writes this
 * library's resolved path into the given registry file, finding the path by asking the loader
 * which file holds the table.
 */
#include "lexal/lexal.h"

#include "lexal/lexalregistry.h"
#include "lexal/lexalwrapper.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>

namespace {

// Frees the text that fill made with new[] and zeroes the result, so a second clear, or clearing
// an integer result, frees nothing.
void clearResult(LexalResult *result)
{
    if (!result)
        return;
    delete[] result->text;
    *result = LexalResult{};
}

// The copy is both counted by length and terminated with a 0 unit. If the buffer cannot be
// allocated, the result carries error 7 and no text.
int32_t fill(LexalResult *result, int32_t error, const std::u16string &text)
{
    result->error = error;
    result->kind = LEXAL_STRING;
    result->length = int32_t(text.size());
    result->text = new (std::nothrow) uint16_t[text.size() + 1];
    if (!result->text) {
        result->length = 0;
        result->error = 7;
        return 7;
    }
    std::memcpy(result->text, text.data(), text.size() * sizeof(char16_t));
    result->text[text.size()] = 0;
    return error;
}

int32_t getIdOfName(const uint16_t *name, int32_t length, int32_t *isProperty)
{
    if (!name || length < 0)
        return -1;
    bool property = false;
    const int id = Lexal::idOfName(
        std::u16string_view(reinterpret_cast<const char16_t *>(name), size_t(length)), &property);
    if (isProperty)
        *isProperty = property ? 1 : 0;
    return id;
}

// The result is zeroed before any check, so the caller can clear it on every return path. A
// Failure with number 0 is reported as 5.
int32_t invoke(int32_t dispid, const LexalValue *args, int32_t count, LexalResult *result)
{
    if (!result)
        return 5;
    *result = LexalResult{};
    // An empty argument list may come with a null pointer.
    if (count < 0 || (count > 0 && !args))
        return fill(result, 5, u"Invalid procedure call or argument");
    const auto reply = Lexal::invoke(dispid, std::span<const LexalValue>(args, size_t(count)));
    if (const auto *failure = std::get_if<Lexal::Failure>(&reply))
        return fill(result, failure->number ? failure->number : 5, failure->text);
    const Lexal::Reply &r = std::get<Lexal::Reply>(reply);
    if (r.isText)
        return fill(result, 0, r.text);
    result->kind = LEXAL_INT32;
    result->integer = r.integer;
    return 0;
}

const char *nameOf(int32_t dispid)
{
    return Lexal::nameOf(dispid);
}

// Field order follows LexalDispatch: the version, then the four functions.
const LexalDispatch kDispatch = {1, getIdOfName, invoke, clearResult, nameOf};

/// This library's own file, as the registry names it.
std::string ownPath()
{
    // dladdr on the table's own address names the shared object that holds it. realpath makes that
    // name absolute, and the loader's own name is the fallback.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void *>(&kDispatch), &info) || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    if (::realpath(info.dli_fname, resolved))
        return resolved;
    return info.dli_fname;
}

} // namespace

extern "C" {

int32_t DllGetClassObject(const char *clsid, const LexalDispatch **dispatch)
{
    if (!dispatch)
        return EINVAL;
    *dispatch = nullptr;
    if (!clsid || std::strcmp(clsid, LEXAL_CLSID) != 0)
        return ENOENT;
    *dispatch = &kDispatch;
    return 0;
}

int32_t DllCanUnloadNow(void)
{
    return 0;
}

int32_t DllRegisterServer(const char *registryPath)
{
    // A null or empty path gives EINVAL; ENOENT means the library could not find its own file.
    if (!registryPath || !*registryPath)
        return EINVAL;
    const std::string library = ownPath();
    if (library.empty())
        return ENOENT;
    return Lexal::updateRegistry(registryPath, true, library);
}

int32_t DllUnregisterServer(const char *registryPath)
{
    if (!registryPath || !*registryPath)
        return EINVAL;
    return Lexal::updateRegistry(registryPath, false, {});
}

} // extern "C"
