#include "system/posix/util/libcurl.h"

#include <dlfcn.h>

// The build names the library it compiled against (host/CMakeLists.txt);
// builds that compile these sources on their own take the usual name.
#ifndef QUADREL_LIBCURL_SONAME
#define QUADREL_LIBCURL_SONAME "libcurl.so.4"
#endif

namespace quadrel::libcurl {
namespace {

template <class F>
bool resolve(void* library, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(library, name));
    return out != nullptr;
}

const Api* load() {
    void* library = dlopen(QUADREL_LIBCURL_SONAME, RTLD_LAZY | RTLD_LOCAL);
    if (!library) return nullptr;
    static Api loaded{};
    CURLcode (*global_init)(long) = nullptr;
    if (!resolve(library, "curl_global_init", global_init) || !resolve(library, "curl_easy_init", loaded.easy_init) ||
        !resolve(library, "curl_easy_cleanup", loaded.easy_cleanup) ||
        !resolve(library, "curl_easy_setopt", loaded.easy_setopt) ||
        !resolve(library, "curl_easy_perform", loaded.easy_perform) ||
        !resolve(library, "curl_easy_getinfo", loaded.easy_getinfo) ||
        !resolve(library, "curl_easy_strerror", loaded.easy_strerror))
        return nullptr;
    // Left initialised, and loaded, until the process ends: other threads
    // may be in the middle of a request.
    if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &loaded;
}

}  // namespace

const Api* api() {
    static const Api* const loaded = load();
    return loaded;
}

CURL* easy_init() {
    const Api* a = api();
    return a ? a->easy_init() : nullptr;
}

void easy_cleanup(CURL* handle) {
    if (const Api* a = api(); a && handle) a->easy_cleanup(handle);
}

CURLcode easy_perform(CURL* handle) {
    const Api* a = api();
    return a ? a->easy_perform(handle) : CURLE_FAILED_INIT;
}

const char* easy_strerror(CURLcode code) {
    const Api* a = api();
    return a ? a->easy_strerror(code) : "libcurl could not be loaded (" QUADREL_LIBCURL_SONAME ")";
}

}  // namespace quadrel::libcurl
