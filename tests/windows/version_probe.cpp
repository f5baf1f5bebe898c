// Reads a program's version resource the way Explorer's Properties does:
//   version_probe <file.exe>
// prints "file_version=a.b.c.d", "product_version=a.b.c.d" and a line
// "<name>=<value>" for each string of its first translation, and ends with
// 0; 2 when the file has no version resource.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The first call measures, terminator included, and the second converts. "ab" measures 3 and fills
// a string of 2; a size of 0 means failure and gives an empty string.
std::string utf8(const wchar_t* text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Wrong usage ends with 1, which keeps it apart from the 2 of a file without a readable
    // version resource.
    if (argc != 2) return 1;
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(argv[1], &ignored);
    if (size == 0) return 2;
    // VerQueryValueW hands out pointers into this buffer, so it must outlive fixed, translation
    // and value, and none of them is freed.
    std::vector<unsigned char> data(size);
    if (!::GetFileVersionInfoW(argv[1], 0, size, data.data())) return 2;

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed) return 2;
    // Each DWORD packs two parts, high word first: 0x00010002 in the MS half prints as 1.2.
    std::printf("file_version=%u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    std::printf("product_version=%u.%u.%u.%u\n", HIWORD(fixed->dwProductVersionMS),
                LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
                LOWORD(fixed->dwProductVersionLS));

    // The translation block is an array of these pairs; reading through the pointer takes the
    // first. The length check below makes sure that at least one is there.
    struct Translation {
        WORD language, code_page;
    }* translation = nullptr;
    if (!::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                          &length) ||
        length < sizeof(Translation))
        return 2;
    for (const wchar_t* name : {L"CompanyName", L"ProductName", L"FileDescription", L"FileVersion", L"ProductVersion"}) {
        wchar_t query[128];
        // String tables are keyed by language and code page as four hex digits each: 0x0409 with
        // 0x04b0 asks for \StringFileInfo\040904b0\CompanyName.
        std::swprintf(query, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language, translation->code_page,
                      name);
        wchar_t* value = nullptr;
        // A name the table lacks is skipped without a line and does not change the exit code.
        if (::VerQueryValueW(data.data(), query, reinterpret_cast<void**>(&value), &length) && value)
            std::printf("%s=%s\n", utf8(name).c_str(), utf8(value).c_str());
    }
    return 0;
}
