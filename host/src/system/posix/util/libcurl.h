// libcurl, loaded the first time a request is made, on the thread that makes
// it. Linked into the program, libcurl and the TLS, LDAP, SSH and SASL
// libraries it pulls in would be loaded and relocated at every launch before
// the window exists, and each of them would lengthen every symbol lookup the
// toolkit and the engine make while they load; the host needs none of them
// until its update check. They stay private to it (RTLD_LOCAL).
#pragma once

#include <curl/curl.h>

namespace quadrel::libcurl {

struct Api {
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL*);
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    const char* (*easy_strerror)(CURLcode);
};

// The library, loaded and globally initialised once for the whole process;
// null when it cannot be loaded, and then every request fails to start.
const Api* api();

// Null when the library is missing.
CURL* easy_init();
void easy_cleanup(CURL* handle);
CURLcode easy_perform(CURL* handle);
const char* easy_strerror(CURLcode code);

// The value goes through unchanged, as to curl_easy_setopt: long options
// take a long, size options a curl_off_t.
template <class T>
CURLcode easy_setopt(CURL* handle, CURLoption option, T value) {
    const Api* a = api();
    return a ? a->easy_setopt(handle, option, value) : CURLE_FAILED_INIT;
}

template <class T>
CURLcode easy_getinfo(CURL* handle, CURLINFO info, T* out) {
    const Api* a = api();
    return a ? a->easy_getinfo(handle, info, out) : CURLE_FAILED_INIT;
}

}  // namespace quadrel::libcurl
