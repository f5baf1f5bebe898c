/*
 * Copies a string the engine allocated, then frees it; null gives empty.
 */
#include "platform/win32/com_callback.h"

#include <objbase.h>

namespace quadrel::win32 {

std::wstring take_engine_text(LPWSTR text) {
    if (!text) return {};
    std::wstring copy(text);
    ::CoTaskMemFree(text);
    return copy;
}

}  // namespace quadrel::win32
