// A copy of a program as the single-instance lock sees it, for the tests:
//   instance_holder <identifier> <report file> [arguments handed over...]
// As the first copy it writes "first" to the report file and serves
// launches until killed, appending each one's folder and arguments; as a
// later copy it hands its launch over and ends with status 0.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/main_thread.h"
#include "platform/win32/single_instance.h"
#include "system/win32/util/texto_largo.h"

int wmain(int argc, wchar_t** argv) {
    using namespace quadrel;
    if (argc < 3) return 2;
    const std::string identifier = utf8_de_largo(argv[1]);
    const std::filesystem::path report = argv[2];
    win32::Handover launch;
    for (int i = 0; i < argc; ++i) launch.args.push_back(utf8_de_largo(argv[i]));
    wchar_t cwd[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, cwd);
    launch.cwd = utf8_de_largo(cwd);

    if (!win32::start_main_thread_queue()) return 4;
    auto claimed = win32::SingleInstance::claim(identifier, launch, [report](win32::Handover arrived) {
        std::ofstream out(report, std::ios::app | std::ios::binary);
        out << "cwd " << arrived.cwd << "\n";
        for (const auto& arg : arrived.args) out << "arg " << arg << "\n";
    });
    if (!claimed) {
        std::fprintf(stderr, "%s\n", claimed.mensagem().c_str());
        return 3;
    }
    if (!claimed.valor()) return 0;
    {
        std::ofstream(report, std::ios::binary) << "first\n";
    }
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
    return 0;
}
