// The stand-in engine the program's view tests will drive
// (tests/windows/webview_standin), loaded the way the program loads the
// engine's loader: its exports, the objects it hands out, and its record of
// the calls made, overridden or not.
#include <gtest/gtest.h>

#include <windows.h>
#include <wrl/client.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/win32/webview2_sdk.h"

using Microsoft::WRL::ComPtr;

namespace {

using Classico = Microsoft::WRL::RuntimeClassFlags<Microsoft::WRL::ClassicCom>;

std::filesystem::path pasta_deste_programa() {
    wchar_t caminho[MAX_PATH * 4];
    const DWORD n = ::GetModuleFileNameW(nullptr, caminho, MAX_PATH * 4);
    return std::filesystem::path(std::wstring(caminho, n)).parent_path();
}

// What the thread's message loop would run: the engine's answers come from it.
void atender_mensagens() {
    // PM_REMOVE with a null window takes whatever is queued for this thread, and the loop ends
    // once the queue is empty. It never waits, so only answers already posted when it runs are
    // delivered.
    MSG mensagem;
    while (::PeekMessageW(&mensagem, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&mensagem);
}

// The completion handlers the program will pass: they keep what they were given.
class AoCriarAmbiente final
    : public Microsoft::WRL::RuntimeClass<Classico, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> {
public:
    // The parameters hide the members of the same name, so this-> is what makes the assignments
    // reach the object. The ComPtr takes its own reference, which keeps the environment alive
    // after the callback returns.
    HRESULT STDMETHODCALLTYPE Invoke(HRESULT resultado, ICoreWebView2Environment* ambiente) override {
        this->resultado = resultado;
        this->ambiente = ambiente;
        return S_OK;
    }
    // E_PENDING stands for "not called yet", so a test can tell a handler still waiting from one
    // that was answered with success or failure.
    HRESULT resultado = E_PENDING;
    ComPtr<ICoreWebView2Environment> ambiente;
};

// The same recorder for the second asynchronous step: it holds the result and a reference to the
// controller until the test reads them.
class AoCriarControlador final
    : public Microsoft::WRL::RuntimeClass<Classico, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> {
public:
    HRESULT STDMETHODCALLTYPE Invoke(HRESULT resultado, ICoreWebView2Controller* controlador) override {
        this->resultado = resultado;
        this->controlador = controlador;
        return S_OK;
    }
    HRESULT resultado = E_PENDING;
    ComPtr<ICoreWebView2Controller> controlador;
};

class StandIn : public ::testing::Test {
protected:
    void SetUp() override {
        registro_ = std::filesystem::temp_directory_path() / ("standin-" + std::to_string(::GetCurrentProcessId()) +
                                                              "-" + std::to_string(::GetTickCount64()) + ".txt");
        ::SetEnvironmentVariableW(L"QUADREL_STANDIN_LOG", registro_.wstring().c_str());
        // The library is found relative to the test program: from <build>/unit the path becomes
        // <build>/windows/webview_standin/program/WebView2Loader.dll. Moving either output folder
        // breaks this.
        const auto dll = pasta_deste_programa().parent_path() / "windows" / "webview_standin" / "program" /
                         "WebView2Loader.dll";
        // With the altered search path, the library's own dependencies are looked up from its
        // folder rather than from the test program's; the flag needs an absolute path.
        modulo_ = ::LoadLibraryExW(dll.wstring().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        ASSERT_NE(modulo_, nullptr) << dll.string();
        // Created without WS_VISIBLE and never shown: the tests need only a valid HWND to pass as
        // parent.
        janela_ = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(janela_, nullptr);
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp failed, so either handle may still be null
        // here.
        if (janela_) ::DestroyWindow(janela_);
        if (modulo_) ::FreeLibrary(modulo_);
        ::SetEnvironmentVariableW(L"QUADREL_STANDIN_LOG", nullptr);
        // The error_code overload keeps a record that was never written, or cannot be deleted,
        // from throwing out of TearDown.
        std::error_code ignorado;
        std::filesystem::remove(registro_, ignorado);
    }

    template <typename F>
    F exportada(const char* nome) {
        // Null when the library has no export of that name, so callers assert on the result before
        // calling through it. F comes from the SDK's own declaration, which keeps signature and
        // calling convention in step with it.
        return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(modulo_, nome)));
    }

    // Reads the file afresh at each call, in binary so that line ends compare exactly as written.
    // A file that cannot be opened reads as an empty string.
    std::string registro() const {
        std::ifstream arquivo(registro_, std::ios::binary);
        std::ostringstream texto;
        texto << arquivo.rdbuf();
        return texto.str();
    }

    std::filesystem::path registro_;
    HMODULE modulo_ = nullptr;
    HWND janela_ = nullptr;
};

TEST_F(StandIn, AnswersAVersionAsTheLoaderDoes) {
    auto perguntar =
        exportada<decltype(&::GetAvailableCoreWebView2BrowserVersionString)>("GetAvailableCoreWebView2BrowserVersionString");
    ASSERT_NE(perguntar, nullptr);
    LPWSTR versao = nullptr;
    ASSERT_EQ(perguntar(nullptr, &versao), S_OK);
    ASSERT_NE(versao, nullptr);
    // Only the marker is pinned, not the whole version, so the number around it can change.
    EXPECT_NE(std::wstring(versao).find(L"standin"), std::wstring::npos);
    ::CoTaskMemFree(versao);
    EXPECT_EQ(perguntar(nullptr, nullptr), E_POINTER);
}

TEST_F(StandIn, MakesAnEnvironmentAControllerAndAWebViewAndRecordsEachCall) {
    auto criar =
        exportada<decltype(&::CreateCoreWebView2EnvironmentWithOptions)>("CreateCoreWebView2EnvironmentWithOptions");
    ASSERT_NE(criar, nullptr);
    auto ao_criar_ambiente = Microsoft::WRL::Make<AoCriarAmbiente>();
    ASSERT_EQ(criar(nullptr, L"C:\\dados", nullptr, ao_criar_ambiente.Get()), S_OK);
    EXPECT_EQ(ao_criar_ambiente->resultado, E_PENDING) << "answered only after the call returned";
    atender_mensagens();
    ASSERT_EQ(ao_criar_ambiente->resultado, S_OK);
    ASSERT_TRUE(ao_criar_ambiente->ambiente);

    auto ao_criar_controlador = Microsoft::WRL::Make<AoCriarControlador>();
    // A null parent is refused at once, yet the call is recorded: that is why the controller line
    // appears twice in the expected record.
    EXPECT_EQ(ao_criar_ambiente->ambiente->CreateCoreWebView2Controller(nullptr, ao_criar_controlador.Get()),
              E_INVALIDARG);
    ASSERT_EQ(ao_criar_ambiente->ambiente->CreateCoreWebView2Controller(janela_, ao_criar_controlador.Get()), S_OK);
    EXPECT_EQ(ao_criar_controlador->resultado, E_PENDING);
    atender_mensagens();
    ASSERT_EQ(ao_criar_controlador->resultado, S_OK);
    ComPtr<ICoreWebView2Controller> controlador = ao_criar_controlador->controlador;
    ASSERT_TRUE(controlador);
    ComPtr<ICoreWebView2Controller2> controlador2;
    ASSERT_EQ(controlador.As(&controlador2), S_OK);
    // The colour's fields are alpha, red, green, blue, and the record prints them in that order.
    EXPECT_EQ(controlador2->put_DefaultBackgroundColor({255, 6, 7, 8}), S_OK);
    EXPECT_EQ(controlador->put_Bounds({0, 0, 1400, 900}), S_OK);

    ComPtr<ICoreWebView2> web_view;
    ASSERT_EQ(controlador->get_CoreWebView2(&web_view), S_OK);
    ASSERT_TRUE(web_view);
    EXPECT_EQ(web_view->Navigate(L"https://app.quadrel.example/sala?x=1"), S_OK);
    EXPECT_EQ(web_view->PostWebMessageAsJson(L"{\"id\":1,\"ok\":true}"), S_OK);
    ComPtr<ICoreWebView2Settings> configuracoes;
    ASSERT_EQ(web_view->get_Settings(&configuracoes), S_OK);
    // What the stand-in does not implement yet is refused, and still recorded.
    EXPECT_EQ(configuracoes->put_IsZoomControlEnabled(FALSE), E_NOTIMPL);
    EXPECT_EQ(web_view->Reload(), E_NOTIMPL);

    // The whole text is compared, so an extra, missing or reordered line fails. Plain getters such
    // as get_CoreWebView2 and get_Settings leave no line. The library is still loaded here, so
    // each line must reach the file without waiting for the unload.
    EXPECT_EQ(registro(),
              "CreateCoreWebView2EnvironmentWithOptions C:\\dados\n"
              "opcoes nenhuma\n"
              "pasta_dados ausente\n"
              "ICoreWebView2Environment::CreateCoreWebView2Controller\n"
              "ICoreWebView2Environment::CreateCoreWebView2Controller\n"
              "ICoreWebView2Controller2::put_DefaultBackgroundColor 255 6 7 8\n"
              "ICoreWebView2Controller::put_Bounds 0 0 1400 900\n"
              "ICoreWebView2::Navigate https://app.quadrel.example/sala?x=1\n"
              "ICoreWebView2::PostWebMessageAsJson {\"id\":1,\"ok\":true}\n"
              "ICoreWebView2Settings::put_IsZoomControlEnabled\n"
              "ICoreWebView2::Reload\n");
}

}  // namespace
