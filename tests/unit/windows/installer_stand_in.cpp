// Stands in for the update installer: writes the arguments it was started
// with, its working folder and the installed-version variable it inherited
// to "started.txt" beside itself. The file appears whole, by a rename, so a
// test waiting for it never reads half of it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    char self[MAX_PATH * 4];
    const DWORD n = ::GetModuleFileNameA(nullptr, self, sizeof self);
    if (n == 0 || n >= sizeof self) return 2;
    std::string folder(self, n);
    folder.resize(folder.find_last_of("\\/") + 1);

    std::string text;
    for (int i = 1; i < argc; ++i) text += std::string("arg ") + argv[i] + "\n";
    char cwd[MAX_PATH * 4];
    const DWORD m = ::GetCurrentDirectoryA(sizeof cwd, cwd);
    text += "cwd " + std::string(cwd, m < sizeof cwd ? m : 0) + "\n";
    const char* version = std::getenv("QUADREL_VERSAO_INSTALADA");
    text += "version " + std::string(version ? version : "(none)") + "\n";

    const std::string partial = folder + "started.partial", done = folder + "started.txt";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (!out) return 3;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) != 0 || !written) return 4;
    return ::MoveFileExA(partial.c_str(), done.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 5;
}
