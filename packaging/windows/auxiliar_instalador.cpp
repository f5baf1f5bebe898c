// What the installer cannot do by itself, run by it from its temporary folder:
//   auxiliar atalho <shortcut.lnk> <program.exe> <application identifier>
//     writes the Start-menu shortcut with the program's application identity,
//     under which the system groups its windows and shows its notifications;
//   auxiliar esperar <program.exe> <seconds>
//     waits until no process runs that file (the copy that started an update
//     installer ends right after it), at most the given time.
// Ends with 0 on success, 1 on failure, 2 on a wrong command line. A window
// program: the installer starting it shows no console.
#include <windows.h>
#include <objbase.h>
#include <propkey.h>
#include <propvarutil.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

// The shell writes the identity as a string property of the link.
int escrever_atalho(const wchar_t* atalho, const wchar_t* programa, const wchar_t* identificador) {
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    int resultado = 1;
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                     reinterpret_cast<void**>(&link)))) {
        std::wstring pasta = programa;
        const auto barra = pasta.find_last_of(L"\\/");
        pasta.resize(barra == std::wstring::npos ? 0 : barra);
        IPropertyStore* propriedades = nullptr;
        IPersistFile* arquivo = nullptr;
        PROPVARIANT valor;
        ::PropVariantInit(&valor);
        const bool escrito =
            SUCCEEDED(link->SetPath(programa)) && SUCCEEDED(link->SetWorkingDirectory(pasta.c_str())) &&
            SUCCEEDED(link->SetIconLocation(programa, 0)) &&
            SUCCEEDED(link->QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(&propriedades))) &&
            SUCCEEDED(::InitPropVariantFromString(identificador, &valor)) &&
            SUCCEEDED(propriedades->SetValue(PKEY_AppUserModel_ID, valor)) && SUCCEEDED(propriedades->Commit()) &&
            SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&arquivo))) &&
            SUCCEEDED(arquivo->Save(atalho, TRUE));
        if (escrito) resultado = 0;
        ::PropVariantClear(&valor);
        if (arquivo) arquivo->Release();
        if (propriedades) propriedades->Release();
        link->Release();
    }
    ::CoUninitialize();
    return resultado;
}

// The full, long form of a path, to compare two spellings of the same file.
std::wstring caminho_completo(const wchar_t* caminho) {
    std::wstring completo(32768, L'\0');
    DWORD n = ::GetFullPathNameW(caminho, static_cast<DWORD>(completo.size()), completo.data(), nullptr);
    if (n == 0 || n >= completo.size()) return caminho;
    completo.resize(n);
    std::wstring longo(32768, L'\0');
    n = ::GetLongPathNameW(completo.c_str(), longo.data(), static_cast<DWORD>(longo.size()));
    if (n == 0 || n >= longo.size()) return completo;
    longo.resize(n);
    return longo;
}

bool mesmo_caminho(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// Every process now running the program, opened for waiting.
std::vector<HANDLE> processos_do_programa(const std::wstring& programa) {
    std::vector<HANDLE> encontrados;
    const HANDLE foto = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (foto == INVALID_HANDLE_VALUE) return encontrados;
    PROCESSENTRY32W entrada{};
    entrada.dwSize = sizeof entrada;
    for (BOOL ha = ::Process32FirstW(foto, &entrada); ha; ha = ::Process32NextW(foto, &entrada)) {
        if (entrada.th32ProcessID == ::GetCurrentProcessId()) continue;
        const HANDLE processo =
            ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entrada.th32ProcessID);
        if (!processo) continue;
        std::wstring imagem(32768, L'\0');
        DWORD tamanho = static_cast<DWORD>(imagem.size());
        if (::QueryFullProcessImageNameW(processo, 0, imagem.data(), &tamanho)) {
            imagem.resize(tamanho);
            if (mesmo_caminho(caminho_completo(imagem.c_str()), programa)) {
                encontrados.push_back(processo);
                continue;
            }
        }
        ::CloseHandle(processo);
    }
    ::CloseHandle(foto);
    return encontrados;
}

int esperar_programa(const wchar_t* programa, const wchar_t* segundos) {
    const long limite = std::wcstol(segundos, nullptr, 10);
    if (limite <= 0) return 2;
    const ULONGLONG prazo = ::GetTickCount64() + static_cast<ULONGLONG>(limite) * 1000;
    const std::wstring alvo = caminho_completo(programa);
    for (;;) {
        std::vector<HANDLE> processos = processos_do_programa(alvo);
        if (processos.empty()) return 0;
        const ULONGLONG agora = ::GetTickCount64();
        for (HANDLE processo : processos) {
            if (agora < prazo) ::WaitForSingleObject(processo, static_cast<DWORD>(prazo - agora));
            ::CloseHandle(processo);
        }
        if (::GetTickCount64() >= prazo) return processos_do_programa(alvo).empty() ? 0 : 1;
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int quantos = 0;
    wchar_t** argumentos = ::CommandLineToArgvW(::GetCommandLineW(), &quantos);
    int resultado = 2;
    if (argumentos && quantos == 5 && std::wcscmp(argumentos[1], L"atalho") == 0)
        resultado = escrever_atalho(argumentos[2], argumentos[3], argumentos[4]);
    else if (argumentos && quantos == 4 && std::wcscmp(argumentos[1], L"esperar") == 0)
        resultado = esperar_programa(argumentos[2], argumentos[3]);
    if (argumentos) ::LocalFree(argumentos);
    return resultado;
}
