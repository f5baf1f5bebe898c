// The WebView2 SDK's headers under MinGW-w64 (cmake/WebView2Sdk.cmake): the
// IIDs MinGW's __uuidof answers, and the SDK's own options classes built on
// the WRL shim, reference-counted and answering exactly their interfaces.
#include <gtest/gtest.h>

#include <wrl/client.h>

#include "platform/win32/webview2_sdk.h"

using Microsoft::WRL::ComPtr;

namespace {

TEST(WebView2Sdk, UuidofAnswersTheHeadersOwnIids) {
    EXPECT_TRUE(IsEqualGUID(__uuidof(ICoreWebView2), IID_ICoreWebView2));
    EXPECT_TRUE(IsEqualGUID(__uuidof(ICoreWebView2Controller), IID_ICoreWebView2Controller));
    EXPECT_TRUE(IsEqualGUID(__uuidof(ICoreWebView2WebMessageReceivedEventHandler),
                            IID_ICoreWebView2WebMessageReceivedEventHandler));
    EXPECT_FALSE(IsEqualGUID(__uuidof(ICoreWebView2), __uuidof(ICoreWebView2_2)));
}

TEST(WebView2Sdk, EnvironmentOptionsKeepTheirValuesAndAnswerEachOfTheirInterfaces) {
    ComPtr<CoreWebView2EnvironmentOptions> options = Microsoft::WRL::Make<CoreWebView2EnvironmentOptions>();
    ASSERT_TRUE(options);
    ASSERT_EQ(options->put_AdditionalBrowserArguments(L"--lang=pt-BR"), S_OK);
    LPWSTR argumentos = nullptr;
    ASSERT_EQ(options->get_AdditionalBrowserArguments(&argumentos), S_OK);
    EXPECT_STREQ(argumentos, L"--lang=pt-BR");
    ::CoTaskMemFree(argumentos);

    ComPtr<ICoreWebView2EnvironmentOptions4> quarta;
    ASSERT_EQ(options.As(&quarta), S_OK);
    ComPtr<ICoreWebView2EnvironmentOptions8> oitava;
    EXPECT_EQ(options.As(&oitava), S_OK);
    // One object: every interface leads back to the same IUnknown.
    ComPtr<IUnknown> por_options, por_quarta;
    ASSERT_EQ(options.As(&por_options), S_OK);
    ASSERT_EQ(quarta.As(&por_quarta), S_OK);
    EXPECT_EQ(por_options.Get(), por_quarta.Get());
    ComPtr<ICoreWebView2> alheia;
    EXPECT_EQ(options.As(&alheia), E_NOINTERFACE);
    EXPECT_FALSE(alheia);

    // Each pointer holds a reference; the last release frees the object.
    options->AddRef();
    EXPECT_EQ(options->Release(), 5u) << "options, quarta, oitava, and the two IUnknowns";
}

TEST(WebView2Sdk, CustomSchemeRegistrationKeepsItsName) {
    ComPtr<CoreWebView2CustomSchemeRegistration> esquema =
        Microsoft::WRL::Make<CoreWebView2CustomSchemeRegistration>(L"quadrel-boot");
    ASSERT_TRUE(esquema);
    LPWSTR nome = nullptr;
    ASSERT_EQ(esquema->get_SchemeName(&nome), S_OK);
    EXPECT_STREQ(nome, L"quadrel-boot");
    ::CoTaskMemFree(nome);
    ComPtr<ICoreWebView2CustomSchemeRegistration> interface_;
    EXPECT_EQ(esquema.As(&interface_), S_OK);
}

}  // namespace
