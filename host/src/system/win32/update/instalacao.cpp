#include "update/instalacao.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "system/win32/util/handle.h"
#include "system/win32/util/texto_erro_sistema.h"
#include "system/win32/util/texto_largo.h"
#include "update/versao_instalada.h"

namespace quadrel {
namespace {

constexpr int TENTATIVAS_DE_NOME = 16;
// The installer's own switch for a run that shows its progress and asks
// the user nothing.
constexpr const wchar_t* ARGUMENTO_PASSIVO = L"/passive";
// A path of the Windows API is at most 32767 characters long.
constexpr DWORD MAIOR_CAMINHO = 32768;

// A sentence ending in the system's text, which mostly brings its own period.
Erro erro_com_texto(std::string inicio, DWORD codigo) {
    std::string texto = inicio + ": " + texto_erro_sistema(codigo);
    if (!texto.ends_with('.')) texto += '.';
    return Erro{texto};
}

Result<std::wstring> pasta_temporaria_do_usuario() {
    std::wstring pasta(MAX_PATH + 1, L'\0');
    for (;;) {
        const DWORD n = ::GetTempPathW(static_cast<DWORD>(pasta.size()), pasta.data());
        if (n == 0)
            return erro_com_texto("Não foi possível encontrar a pasta temporária para o instalador da atualização",
                                  ::GetLastError());
        if (n < pasta.size()) {
            pasta.resize(n);
            return pasta;
        }
        pasta.resize(n + 1);
    }
}

constexpr std::wstring_view PREFIXO_INSTALADOR = L"quadrel-atualizacao-";
constexpr std::wstring_view SUFIXO_INSTALADOR = L".exe";
constexpr std::size_t ALGARISMOS_INSTALADOR = 16;

// A name nobody can foresee: whoever could put a file there first would
// only make this attempt fail (CREATE_NEW), never hand over a program of
// their own, and a name guessed in advance cannot even do that.
std::wstring nome_do_instalador() {
    std::random_device aleatorio;
    const unsigned long long numero =
        (static_cast<unsigned long long>(aleatorio()) << 32) | static_cast<unsigned long long>(aleatorio());
    wchar_t algarismos[ALGARISMOS_INSTALADOR + 1];
    std::swprintf(algarismos, ALGARISMOS_INSTALADOR + 1, L"%016llx", numero);
    return std::wstring(PREFIXO_INSTALADOR) + algarismos + std::wstring(SUFIXO_INSTALADOR);
}

// Exactly the names nome_do_instalador makes: the folder's search pattern
// also matches short 8.3 names and is blind to case.
bool e_nome_de_instalador(std::wstring_view nome) {
    if (nome.size() != PREFIXO_INSTALADOR.size() + ALGARISMOS_INSTALADOR + SUFIXO_INSTALADOR.size()) return false;
    if (!nome.starts_with(PREFIXO_INSTALADOR) || !nome.ends_with(SUFIXO_INSTALADOR)) return false;
    const std::wstring_view algarismos = nome.substr(PREFIXO_INSTALADOR.size(), ALGARISMOS_INSTALADOR);
    return std::all_of(algarismos.begin(), algarismos.end(),
                       [](wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); });
}

// Writes the package to a new file in the folder: the path of the whole
// installer, closed, or an error with nothing left behind.
Result<std::wstring> gravar_instalador(const std::wstring& pasta, std::span<const std::uint8_t> pacote) {
    auto falha = [&pasta](DWORD codigo) {
        return erro_com_texto("Não foi possível gravar o instalador da atualização em " + utf8_de_largo(pasta),
                              codigo);
    };
    std::wstring prefixo = pasta;
    if (!prefixo.empty() && prefixo.back() != L'\\' && prefixo.back() != L'/') prefixo += L'\\';

    std::wstring caminho;
    KernelHandle arquivo;
    for (int tentativa = 0; tentativa < TENTATIVAS_DE_NOME && !arquivo; ++tentativa) {
        caminho = prefixo + nome_do_instalador();
        const HANDLE h =
            ::CreateFileW(caminho.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD codigo = ::GetLastError();
        arquivo.reset(h);
        if (!arquivo && codigo != ERROR_FILE_EXISTS) return falha(codigo);
    }
    if (!arquivo) return falha(ERROR_FILE_EXISTS);

    auto desfazer = [&](DWORD codigo) {
        arquivo.close();
        ::DeleteFileW(caminho.c_str());
        return falha(codigo);
    };
    const std::uint8_t* p = pacote.data();
    std::size_t falta = pacote.size();
    while (falta > 0) {
        const DWORD pedaco = static_cast<DWORD>(std::min<std::size_t>(falta, 1u << 30));
        DWORD escritos = 0;
        if (!::WriteFile(arquivo.get(), p, pedaco, &escritos, nullptr)) return desfazer(::GetLastError());
        if (escritos == 0) return desfazer(ERROR_WRITE_FAULT);
        p += escritos;
        falta -= escritos;
    }
    // Closed before it runs: an installer still open for writing could not
    // be started, and whatever the close reports belongs to the write.
    if (!arquivo.close()) {
        const DWORD codigo = ::GetLastError();
        ::DeleteFileW(caminho.c_str());
        return falha(codigo);
    }
    return caminho;
}

std::wstring nome_da_variavel(const std::wstring& entrada) {
    // "=C:=C:\pasta": the per-drive folders' entries begin with their '='.
    return entrada.substr(0, entrada.find(L'=', 1));
}

bool mesmo_nome(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// This process's environment with the variables added (or replaced), as the
// block CreateProcessW takes: sorted by name without regard to case.
std::vector<wchar_t> ambiente_com(const platform::Platform::Environment& acrescentados) {
    std::vector<std::wstring> entradas;
    if (wchar_t* bloco = ::GetEnvironmentStringsW()) {
        for (const wchar_t* p = bloco; *p; p += std::wcslen(p) + 1) entradas.emplace_back(p);
        ::FreeEnvironmentStringsW(bloco);
    }
    for (const auto& [nome, valor] : acrescentados) {
        const std::wstring largo = largo_de_utf8(nome);
        std::erase_if(entradas, [&](const std::wstring& e) { return mesmo_nome(nome_da_variavel(e), largo); });
        entradas.push_back(largo + L"=" + largo_de_utf8(valor));
    }
    std::stable_sort(entradas.begin(), entradas.end(), [](const std::wstring& a, const std::wstring& b) {
        const std::wstring na = nome_da_variavel(a), nb = nome_da_variavel(b);
        return ::CompareStringOrdinal(na.data(), static_cast<int>(na.size()), nb.data(), static_cast<int>(nb.size()),
                                      TRUE) == CSTR_LESS_THAN;
    });
    std::vector<wchar_t> bloco;
    for (const std::wstring& e : entradas) {
        bloco.insert(bloco.end(), e.begin(), e.end());
        bloco.push_back(L'\0');
    }
    bloco.push_back(L'\0');
    if (entradas.empty()) bloco.push_back(L'\0');
    return bloco;
}

// The installer runs in its own folder, so that the program's folder, which
// it is about to change, is not its working folder. The variable of the
// installed version reaches the program the installer starts afterwards.
Status iniciar_instalador(const std::wstring& instalador, const std::wstring& pasta, const std::string& versao) {
    std::wstring linha = L"\"" + instalador + L"\" " + ARGUMENTO_PASSIVO;
    std::vector<wchar_t> ambiente = ambiente_com(ambiente_apos_instalar(versao));
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    PROCESS_INFORMATION processo{};
    if (!::CreateProcessW(instalador.c_str(), linha.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                          ambiente.data(), pasta.c_str(), &inicio, &processo))
        return erro_com_texto("Não foi possível iniciar o instalador da atualização", ::GetLastError());
    // Not waited for: the program ends while the installer runs.
    const KernelHandle fio(processo.hThread), instalador_em_curso(processo.hProcess);
    return {};
}

}  // namespace

Result<std::string> caminho_do_executavel_em_uso() {
    std::wstring caminho(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, caminho.data(), static_cast<DWORD>(caminho.size()));
        if (n > 0 && n < caminho.size()) {
            caminho.resize(n);
            return utf8_de_largo(caminho);
        }
        // A full buffer may hold a cut path: only a larger one tells.
        if (n == 0 || caminho.size() >= MAIOR_CAMINHO) return Erro{"Não foi possível localizar o executável do programa."};
        caminho.resize(std::min<std::size_t>(caminho.size() * 2, MAIOR_CAMINHO));
    }
}

void apagar_instaladores_deixados(const OpcoesAtualizador& opcoes) {
    auto pasta = opcoes.pasta_instalador.empty() ? pasta_temporaria_do_usuario()
                                                 : Result<std::wstring>(largo_de_utf8(opcoes.pasta_instalador));
    if (!pasta) return;
    std::wstring prefixo = pasta.valor();
    if (!prefixo.empty() && prefixo.back() != L'\\' && prefixo.back() != L'/') prefixo += L'\\';
    WIN32_FIND_DATAW achado;
    const std::wstring padrao = prefixo + std::wstring(PREFIXO_INSTALADOR) + L"*" + std::wstring(SUFIXO_INSTALADOR);
    const FindHandle busca(
        ::FindFirstFileExW(padrao.c_str(), FindExInfoBasic, &achado, FindExSearchNameMatch, nullptr, 0));
    if (!busca) return;
    do {
        if (achado.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        if (!e_nome_de_instalador(achado.cFileName)) continue;
        // An installer still running cannot be deleted: the next start will.
        ::DeleteFileW((prefixo + achado.cFileName).c_str());
    } while (::FindNextFileW(busca.get(), &achado));
}

// Nothing here touches the installed program: the installer replaces it once
// this process has ended. The user's temporary folder is one only this user
// can write to, so nobody else can change the installer between its writing
// and its start.
Status aplicar_pacote(platform::Platform& plataforma, const DescritorAtualizacao& descritor,
                      std::span<const std::uint8_t> pacote, const OpcoesAtualizador& opcoes) {
    auto pasta = opcoes.pasta_instalador.empty() ? pasta_temporaria_do_usuario()
                                                 : Result<std::wstring>(largo_de_utf8(opcoes.pasta_instalador));
    if (!pasta) return Erro{pasta.mensagem()};
    auto instalador = gravar_instalador(pasta.valor(), pacote);
    if (!instalador) return Erro{instalador.mensagem()};
    if (Status s = iniciar_instalador(instalador.valor(), pasta.valor(), descritor.versao); !s) {
        ::DeleteFileW(instalador.valor().c_str());
        return s;
    }
    plataforma.exit(0);
    return {};
}

}  // namespace quadrel
