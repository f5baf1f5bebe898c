/*
 * Plays the engine's side of start-up and of the web view's profile, noting each step in the log.
 * registrar_inicio keeps the user data folder in a variable that the rest of the code builds its
 * paths from, so it has to run before fazer_perfil, which writes a login below that folder. A
 * login written in one run is found by registrar_inicio in a later run given the same folder. The
 * profile's colour scheme, by contrast, lives only in memory.
 */
#include "webview_standin/perfil.h"

#include <windows.h>

#include <sddl.h>
#include <aclapi.h>
#include <wrl/client.h>
#include <wrl/implements.h>

#include <memory>
#include <string>

#include "system/win32/util/texto_largo.h"
#include "webview_standin/argumentos.h"
#include "webview_standin/registro.h"

namespace standin {
namespace {

// Empty until registrar_inicio runs, and again when the program gives a null folder.
std::wstring pasta;  // the user data folder the program gave

// Where the engine keeps a profile's cookies, below its user data folder.
std::wstring arquivo_login() { return pasta + L"\\EBWebView\\Default\\standin-login"; }

// Takes ownership: a COM getter's string belongs to its caller and must go back through
// CoTaskMemFree, so `texto` is dead after this call. Null becomes an empty text.
std::wstring texto_de(LPWSTR texto) {
    std::wstring copia = texto ? texto : L"";
    if (texto) ::CoTaskMemFree(texto);
    return copia;
}

// A null or unconvertible SID gives "?", so the log line keeps its shape.
std::wstring sid_texto(PSID sid) {
    LPWSTR texto = nullptr;
    if (!sid || !::ConvertSidToStringSidW(sid, &texto)) return L"?";
    std::wstring copia = texto;
    ::LocalFree(texto);
    return copia;
}

std::wstring sid_do_usuario() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return L"?";
    // A SID has no fixed length: the first call, with no buffer, only reports the size needed. If
    // the size stays 0 the second call is skipped and "?" is returned.
    DWORD tamanho = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &tamanho);
    auto dados = std::make_unique<unsigned char[]>(tamanho ? tamanho : 1);
    std::wstring texto = L"?";
    if (tamanho && ::GetTokenInformation(token, TokenUser, dados.get(), tamanho, &tamanho))
        texto = sid_texto(reinterpret_cast<TOKEN_USER*>(dados.get())->User.Sid);
    ::CloseHandle(token);
    return texto;
}

// Owner and DACL as one text. "ausente" is a fixed word that registrar_inicio compares against, so
// the two must change together.
std::wstring seguranca(const std::wstring& caminho) {
    // Points into the memory of `descritor`, which is why that is freed only once the text is
    // built.
    PSID dono = nullptr;
    PSECURITY_DESCRIPTOR descritor = nullptr;
    const DWORD estado =
        ::GetNamedSecurityInfoW(caminho.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                &dono, nullptr, nullptr, nullptr, &descritor);
    // The first code means that the last name is missing, the second that a folder above it is.
    if (estado == ERROR_FILE_NOT_FOUND || estado == ERROR_PATH_NOT_FOUND) return L"ausente";
    if (estado != ERROR_SUCCESS) return L"erro=" + std::to_wstring(estado);
    LPWSTR acesso = nullptr;
    std::wstring texto = L"dono=" + sid_texto(dono) + L" acesso=";
    // The owner is already in the text, so only the DACL is converted; if that fails, "acesso="
    // stays with nothing after it.
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(descritor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                               &acesso, nullptr)) {
        texto += acesso;
        ::LocalFree(acesso);
    }
    ::LocalFree(descritor);
    return texto;
}

// Gives at most the first 512 bytes, in a single read. A file that can't be opened and an empty
// one both come back as an empty text.
std::string ler(const std::wstring& caminho) {
    HANDLE h = ::CreateFileW(caminho.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    char dados[512];
    DWORD lidos = 0;
    std::string texto;
    if (::ReadFile(h, dados, sizeof dados, &lidos, nullptr)) texto.assign(dados, lidos);
    ::CloseHandle(h);
    return texto;
}

class Perfil final : public Microsoft::WRL::RuntimeClass<Classico, Stub<ICoreWebView2Profile>> {
public:
    HRESULT STDMETHODCALLTYPE get_PreferredColorScheme(COREWEBVIEW2_PREFERRED_COLOR_SCHEME* valor) override {
        if (!valor) return E_POINTER;
        *valor = esquema_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_PreferredColorScheme(COREWEBVIEW2_PREFERRED_COLOR_SCHEME valor) override {
        registrar(L"ICoreWebView2Profile::put_PreferredColorScheme " + std::to_wstring(valor));
        esquema_ = valor;
        return S_OK;
    }

private:
    COREWEBVIEW2_PREFERRED_COLOR_SCHEME esquema_ = COREWEBVIEW2_PREFERRED_COLOR_SCHEME_AUTO;
};

}  // namespace

void registrar_inicio(PCWSTR pasta_dados, ICoreWebView2EnvironmentOptions* opcoes) {
    if (opcoes) {
        // Null beforehand, so that an option the getter doesn't fill is recorded as empty.
        LPWSTR idioma = nullptr, argumentos = nullptr;
        opcoes->get_Language(&idioma);
        opcoes->get_AdditionalBrowserArguments(&argumentos);
        registrar(L"opcoes idioma=" + texto_de(idioma) + L" argumentos=" + texto_de(argumentos));
    } else {
        registrar(L"opcoes nenhuma");
    }
    pasta = pasta_dados ? pasta_dados : L"";
    if (pasta.empty()) return;
    // A folder not there yet the engine makes itself.
    const std::wstring estado = seguranca(pasta);
    // Any other failure is recorded along with the user: error 5 gives "pasta_dados usuario=<SID>
    // erro=5".
    registrar(L"pasta_dados " + (estado == L"ausente" ? estado : L"usuario=" + sid_do_usuario() + L" " + estado));
    const std::string login = ler(arquivo_login());
    if (!login.empty()) registrar(L"login encontrado " + quadrel::largo_de_utf8(login));
}

HRESULT PerfilDaWebView::get_Profile(ICoreWebView2Profile** value) {
    if (!value) return E_POINTER;
    // Made at the first call and kept for the whole process, so each web view gets the same
    // profile and a scheme put through one is read through another. CopyTo adds the reference that
    // the caller must release.
    static Microsoft::WRL::ComPtr<Perfil> perfil = Microsoft::WRL::Make<Perfil>();
    return perfil.CopyTo(value);
}

bool fazer_perfil(const nlohmann::json& comando) {
    // False leaves the command for another handler to try. The type is checked first because
    // get<std::string> throws on anything but a string.
    if (!comando.contains("login") || !comando["login"].is_string()) return false;
    const std::string login = comando["login"].get<std::string>();
    // The engine makes its profile's folders below the one it was given.
    ::CreateDirectoryW((pasta + L"\\EBWebView").c_str(), nullptr);
    ::CreateDirectoryW((pasta + L"\\EBWebView\\Default").c_str(), nullptr);
    // CREATE_ALWAYS empties an existing file, so only the latest login is kept. The folders above
    // had to be made one by one, outermost first, as CreateDirectoryW makes a single level.
    HANDLE h = ::CreateFileW(arquivo_login().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD escritos = 0;
    const bool feito = h != INVALID_HANDLE_VALUE &&
                       ::WriteFile(h, login.data(), static_cast<DWORD>(login.size()), &escritos, nullptr);
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    registrar(std::wstring(feito ? L"login guardado " : L"login perdido ") + quadrel::largo_de_utf8(login) + L" " +
              seguranca(arquivo_login()));
    // True even when the write failed: it says that the command was recognised, and the log says
    // "login perdido".
    return true;
}

}  // namespace standin
