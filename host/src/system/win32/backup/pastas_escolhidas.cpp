/*
 * Gives chosen folders a comparison key and a resolved path, and reads and replaces small files
 * whole. The key is worked out from the text alone and never touches the disk, while the resolved
 * path needs the folder to exist and be opened. Reading refuses whatever is not a plain disk file
 * within the limit, and writing goes through a temporary file beside the target, so the target
 * holds either its old content or the new one.
 */
#include <windows.h>

#include "backup/pastas_escolhidas.h"
#include "system/win32/backup/pasta.h"
#include "system/win32/util/handle.h"
#include "system/win32/util/texto_largo.h"

namespace quadrel::backup {
namespace {

bool separador(char c) { return c == '/' || c == '\\'; }

// "C:\x" or a network or device path ("\\server\share", "\\?\C:\x"). "C:x"
// and "\x" depend on the current drive and its folder: not absolute.
bool caminho_absoluto(const std::string& caminho) {
    if (caminho.size() >= 3 && ((caminho[0] >= 'A' && caminho[0] <= 'Z') || (caminho[0] >= 'a' && caminho[0] <= 'z')) &&
        caminho[1] == ':' && separador(caminho[2]))
        return true;
    return caminho.size() >= 3 && separador(caminho[0]) && separador(caminho[1]);
}

}  // namespace

// Windows names ignore case and take either separator.
std::string chave_da_raiz(const std::string& root) {
    std::wstring chave = largo_de_utf8(root);
    // Separators are unified first because the trimming looks for backslashes only. "C:/Fotos//"
    // ends as "C:\FOTOS", while "C:\" keeps its backslash: "C:" alone would mean the drive's
    // current folder.
    for (auto& c : chave)
        if (c == L'/') c = L'\\';
    while (chave.size() > 1 && chave.back() == L'\\' && !(chave.size() == 3 && chave[1] == L':')) chave.pop_back();
    // Upper-casing here keeps the length, so one buffer serves as source and destination. The call
    // takes no zero length, hence the check.
    if (!chave.empty())
        ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, chave.data(), static_cast<int>(chave.size()),
                        chave.data(), static_cast<int>(chave.size()), nullptr, nullptr, 0);
    return utf8_de_largo(chave);
}

std::optional<std::string> caminho_real_da_pasta(const std::string& caminho) {
    // A null inside the path would end it early at c_str(), and a folder other than the one named
    // would be opened.
    if (!caminho_absoluto(caminho) || caminho.find('\0') != std::string::npos) return std::nullopt;
    // Through links and junctions: where the chosen folder leads now.
    Descritor pasta = descritor_de(::CreateFileW(largo_de_utf8(caminho).c_str(), FILE_READ_ATTRIBUTES,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!pasta.valido()) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle_de(pasta.get()), &info) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    // The same long form that abrir_pasta_escolhida obtains and compares with the remembered path.
    const std::wstring final = caminho_da_pasta(pasta.get());
    if (final.empty()) return std::nullopt;
    return utf8_de_largo(final);
}

std::optional<std::string> ler_arquivo_pequeno(const std::string& arquivo, std::size_t limite) {
    // Sharing reads only keeps writers out while the file is open, so the size checked below still
    // holds when the bytes are read.
    KernelHandle h(::CreateFileW(largo_de_utf8(arquivo).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        ::GetFileType(h.get()) != FILE_TYPE_DISK || info.nFileSizeHigh != 0 || info.nFileSizeLow > limite)
        return std::nullopt;
    std::string conteudo(info.nFileSizeLow, '\0');
    DWORD lidos = 0;
    // An empty file is a valid, empty result and skips the read; a short read counts as a failure,
    // never as partial content.
    if (!conteudo.empty() && (!::ReadFile(h.get(), conteudo.data(), info.nFileSizeLow, &lidos, nullptr) ||
                              lidos != info.nFileSizeLow))
        return std::nullopt;
    return conteudo;
}

// The folder below %LOCALAPPDATA% inherits the profile's security, which
// gives the user (and the system's own accounts) access and no one else.
bool gravar_arquivo_privado(const std::string& arquivo, std::string_view conteudo) {
    const std::wstring alvo = largo_de_utf8(arquivo);
    const std::size_t barra = alvo.find_last_of(L"\\/");
    if (barra == std::wstring::npos) return false;
    const std::wstring pasta = alvo.substr(0, barra);
    // Creates the last folder of the path only: its parent must already exist.
    if (!::CreateDirectoryW(pasta.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    // The process id keeps two running copies of the program from writing to the same temporary
    // file.
    const std::wstring temporario = alvo + L"." + std::to_wstring(::GetCurrentProcessId()) + L".tmp";
    // The block below ends the handle's life before the move: opened without sharing, the file
    // could not be renamed while still open.
    bool escrito = false;
    {
        KernelHandle h(::CreateFileW(temporario.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h) return false;
        DWORD escritos = 0;
        // The flush comes last, so that the data is on disk before the target's name points at it.
        escrito = (conteudo.empty() || (::WriteFile(h.get(), conteudo.data(), static_cast<DWORD>(conteudo.size()),
                                                    &escritos, nullptr) &&
                                        escritos == conteudo.size())) &&
                  ::FlushFileBuffers(h.get());
    }
    if (!escrito ||
        !::MoveFileExW(temporario.c_str(), alvo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::DeleteFileW(temporario.c_str());
        return false;
    }
    return true;
}

}  // namespace quadrel::backup
