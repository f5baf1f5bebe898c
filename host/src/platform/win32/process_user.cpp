/*
 * Reads the user SID from a process's access token as text and compares it with a given one; a
 * failed step leaves the text empty, which never counts as a match.
 */
#include "system/win32/util/handle.h"
#include "platform/win32/process_user.h"

#include <sddl.h>

#include <cstdint>
#include <vector>

namespace quadrel::win32 {

std::wstring process_user_sid(DWORD process_id) {
    // The current process's pseudo handle, -1, is no handle to close.
    const KernelHandle opened(process_id == ::GetCurrentProcessId()
                                  ? nullptr
                                  : ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
    const HANDLE process = process_id == ::GetCurrentProcessId() ? ::GetCurrentProcess() : opened.get();
    if (!process) return {};
    KernelHandle token;
    std::wstring sid;
    if (::OpenProcessToken(process, TOKEN_QUERY, token.put())) {
        // The first call has no buffer and only reports the size needed; size stays 0 if even that
        // fails.
        DWORD size = 0;
        ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
        // The SID pointer read below points into this buffer, so it must outlive the conversion.
        std::vector<std::uint8_t> buffer(size);
        wchar_t* text = nullptr;
        if (size && ::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size) &&
            ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
            sid = text;
            ::LocalFree(text);
        }
    }
    return sid;
}

bool process_belongs_to(DWORD process_id, const std::wstring& user_sid) {
    // Without this, a process that cannot be read would match an empty SID, both being empty text.
    if (user_sid.empty()) return false;
    return process_user_sid(process_id) == user_sid;
}

}  // namespace quadrel::win32
