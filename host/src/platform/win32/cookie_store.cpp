/*
 * Gives two folders an access list whose single entry is the process's user. keep_website_data
 * works out both paths and reads the user's identifier once, then runs make_private_folder on the
 * outer folder and on the engine's. That function creates the folder with the list in place or,
 * when it already exists, checks it and replaces its list. Failures passed to say do not stop the
 * run: the engine's path is still returned.
 */
#include "platform/win32/cookie_store.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <memory>

#include "platform/win32/webview_host.h"
#include "system/win32/util/handle.h"
#include "system/win32/util/texto_erro_sistema.h"
#include "system/win32/util/texto_largo.h"

namespace quadrel::win32 {
namespace {

struct LocalFree_ {
    void operator()(void* memory) const { ::LocalFree(memory); }
};

// The user's security identifier as text ("S-1-5-21-…"), or empty.
std::wstring user_sid() {
    KernelHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return {};
    std::wstring text;
    // The first call has no buffer and only fills in size, because the identifier's length varies.
    // If size stays 0, the second call is skipped and the text stays empty.
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    auto buffer = std::make_unique<unsigned char[]>(size ? size : 1);
    LPWSTR sid = nullptr;
    if (size && ::GetTokenInformation(token.get(), TokenUser, buffer.get(), size, &size) &&
        ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &sid)) {
        text = sid;
        ::LocalFree(sid);
    }
    return text;
}

void say(const std::wstring& folder, DWORD error) {
    // A program started without a console may have no standard error; the message is then dropped.
    if (HANDLE out = ::GetStdHandle(STD_ERROR_HANDLE); out && out != INVALID_HANDLE_VALUE) {
        const std::string line =
            "pasta de dados da página não reservada ao usuário: " + utf8_de_largo(folder) + ": " +
            texto_erro_sistema(error) + "\n";
        DWORD written = 0;
        ::WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
}

// Full control for the user, to this folder and all below it, and nothing
// from the folders above. The same whether the folder is made or closed.
void make_private_folder(const std::wstring& folder, const std::wstring& sid) {
    PSECURITY_DESCRIPTOR made = nullptr;
    // P shuts out inherited entries, OICI passes this entry on to files and subfolders, and FA is
    // full access. The text is also what an existing folder's list is compared with below.
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid + L")";
    if (sid.empty() ||
        !::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &made, nullptr))
        return say(folder, sid.empty() ? ERROR_NO_TOKEN : ::GetLastError());
    // Must live to the end of the function: wanted, further down, points into this block.
    std::unique_ptr<void, LocalFree_> descriptor(made);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    // The list is applied as the folder is made, so it never exists with inherited access.
    if (::CreateDirectoryW(folder.c_str(), &attributes)) return;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return say(folder, ::GetLastError());

    // An earlier run's, or the engine's of an earlier version: closed when
    // it is a folder, not a link elsewhere, and the user's own.
    const DWORD kind = ::GetFileAttributesW(folder.c_str());
    // A junction carries the directory bit too, so the reparse bit is tested apart.
    if (kind == INVALID_FILE_ATTRIBUTES || !(kind & FILE_ATTRIBUTE_DIRECTORY) || (kind & FILE_ATTRIBUTE_REPARSE_POINT))
        return;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR present = nullptr;
    // owner and dacl point into present, which is the only block to free.
    if (::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                &owner, nullptr, &dacl, nullptr, &present) != ERROR_SUCCESS)
        return;
    std::unique_ptr<void, LocalFree_> present_holder(present);
    LPWSTR present_sddl = nullptr;
    std::wstring now;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(present, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                               &present_sddl, nullptr)) {
        now = present_sddl;
        ::LocalFree(present_sddl);
    }
    LPWSTR owner_text = nullptr;
    bool users = false;
    if (owner && ::ConvertSidToStringSidW(owner, &owner_text)) {
        users = sid == owner_text;
        ::LocalFree(owner_text);
    }
    // Any difference in the text leads to a rewrite, including an empty now after a failed
    // conversion.
    if (!users || now == sddl) return;
    BOOL has_dacl = FALSE, defaulted = FALSE;
    PACL wanted = nullptr;
    ::GetSecurityDescriptorDacl(descriptor.get(), &has_dacl, &wanted, &defaulted);
    // wanted is the bare list, without the descriptor's P, so the PROTECTED flag has to say again
    // that nothing is inherited.
    const DWORD status = ::SetNamedSecurityInfoW(const_cast<LPWSTR>(folder.c_str()), SE_FILE_OBJECT,
                                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                                 nullptr, nullptr, wanted, nullptr);
    if (status != ERROR_SUCCESS) say(folder, status);
}

}  // namespace

std::wstring keep_website_data(const std::string& identifier) {
    const std::wstring program = program_data_folder(identifier);
    const std::wstring engine = web_view_data_folder(identifier);
    if (program.empty() || engine.empty()) return {};
    const std::wstring sid = user_sid();
    // Outer folder first: CreateDirectoryW makes only the last part of a path.
    make_private_folder(program, sid);
    make_private_folder(engine, sid);
    return engine;
}

}  // namespace quadrel::win32
