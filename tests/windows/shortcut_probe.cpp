// Reads a shortcut the way the shell does and prints what it points at:
//   shortcut_probe <file.lnk>
// prints "target=<path>" and "identity=<application identifier>" (empty when
// the link carries none) and ends with 0; 2 when the link cannot be read.
#include <windows.h>
#include <objbase.h>
#include <propkey.h>
#include <propvarutil.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

namespace {

// With length -1 the size counts the terminator, so "ab" gives 3 and a string of 2; the second
// call's terminator lands on the string's own. A failed conversion prints an empty value.
void print_line(const wchar_t* key, const std::wstring& value) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, value.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) ::WideCharToMultiByte(CP_UTF8, 0, value.c_str(), -1, text.data(), size, nullptr, nullptr);
    std::printf("%ls=%s\n", key, text.c_str());
}

int read_link(const wchar_t* file) {
    IShellLinkW* link = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&link))))
        return 2;
    // Stays 2 until both lines are printed, so a failure at any step below reports an unreadable
    // link.
    int status = 2;
    IPersistFile* persisted = nullptr;
    wchar_t target[MAX_PATH * 4] = L"";
    // The order matters: the link is empty until Load has filled it through IPersistFile.
    // SLGP_RAWPATH returns the path as stored, with environment variables unexpanded.
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persisted))) &&
        SUCCEEDED(persisted->Load(file, STGM_READ)) &&
        SUCCEEDED(link->GetPath(target, MAX_PATH * 4, nullptr, SLGP_RAWPATH))) {
        std::wstring identity;
        IPropertyStore* properties = nullptr;
        // The identity is optional: without a property store, or with a value that is not a
        // string, it stays empty and the link still counts as read.
        if (SUCCEEDED(link->QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(&properties)))) {
            PROPVARIANT value;
            ::PropVariantInit(&value);
            if (SUCCEEDED(properties->GetValue(PKEY_AppUserModel_ID, &value)) && value.vt == VT_LPWSTR)
                identity = value.pwszVal;
            ::PropVariantClear(&value);
            properties->Release();
        }
        print_line(L"target", target);
        print_line(L"identity", identity);
        status = 0;
    }
    // Null when the first QueryInterface failed, whereas link is valid from here back to its
    // creation.
    if (persisted) persisted->Release();
    link->Release();
    return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
    // read_link releases its interfaces before it returns, as it must before COM is shut down.
    const int status = read_link(argv[1]);
    ::CoUninitialize();
    return status;
}
