#include "platform/win32/page_bridge.h"

#include <wrl/client.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>

#include "platform/win32/boot_scheme.h"
#include "platform/win32/com_callback.h"
#include "platform/win32/embedded.h"
#include "platform/win32/main_thread.h"
#include "system/win32/util/texto_largo.h"
#include "util/url.h"

namespace quadrel::win32 {
namespace {

// The web view, held on the main thread by the message handler; answers
// reach it through a weak reference, so a call settled after the view has
// gone is dropped.
struct Target {
    Microsoft::WRL::ComPtr<ICoreWebView2> view;
};

std::string source_of(ICoreWebView2* view) {
    LPWSTR source = nullptr;
    if (FAILED(view->get_Source(&source))) return {};
    return utf8_de_largo(take_engine_text(source));
}

std::string origin_of(std::string_view url) {
    auto parsed = analisar_url(url);
    return parsed ? parsed->origem() : std::string();
}

// Settles one call exactly once, by a message to the document that made it:
// if another origin's document has taken its place, the answer is dropped.
class MessageReply final : public platform::Reply {
public:
    MessageReply(std::weak_ptr<Target> target, std::string mark, long long id, std::string origin)
        : target_(std::move(target)), mark_(std::move(mark)), id_(id), origin_(std::move(origin)) {}

    ~MessageReply() override {
        if (!settled_.exchange(true)) send(false, nlohmann::json("O host não respondeu a esta chamada."));
    }

    void resolve(std::string value_json) override {
        if (settled_.exchange(true)) return;
        auto value = nlohmann::json::parse(value_json, nullptr, false);
        if (value.is_discarded()) send(false, nlohmann::json("Resposta inválida do host."));
        else send(true, std::move(value));
    }
    void reject(std::string message) override {
        if (!settled_.exchange(true)) send(false, nlohmann::json(std::move(message)));
    }

private:
    void send(bool ok, nlohmann::json value) {
        nlohmann::json message{{"mark", mark_}, {"id", id_}, {"ok", ok}};
        message[ok ? "value" : "error"] = std::move(value);
        post_to_main([target = target_, origin = origin_,
                      text = largo_de_utf8(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))] {
            auto held = target.lock();
            if (!held || !held->view) return;
            if (origin_of(source_of(held->view.Get())) != origin) return;
            held->view->PostWebMessageAsJson(text.c_str());
        });
    }

    std::weak_ptr<Target> target_;
    std::string mark_;
    long long id_;
    std::string origin_;
    std::atomic<bool> settled_{false};
};

bool is_mark(const nlohmann::json& mark) {
    if (!mark.is_string()) return false;
    const auto& text = mark.get_ref<const std::string&>();
    if (text.size() != 32) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// In the top-level document only: a frame's document is not the
// application's, and the engine runs these scripts in frames as well.
std::wstring top_level_only(std::string_view script) {
    return largo_de_utf8("if (window.top === window) {\n" + std::string(script) + "\n}\n");
}

}  // namespace

platform::PageOrigin attribute_origin(std::string_view source) {
    using Kind = platform::PageOrigin::Kind;
    if (is_boot_page(source)) return {Kind::Local, std::string(source)};
    auto url = analisar_url(source);
    if (url && (url->esquema == "http" || url->esquema == "https")) return {Kind::Remote, std::string(source)};
    return {Kind::Unknown, std::string(source)};
}

HRESULT install_page_bridge(ICoreWebView2* view, std::string window_label, PageCallSink sink,
                            const IdentidadePagina& identity, std::shared_ptr<void>& keep) {
    HRESULT result = view->AddScriptToExecuteOnDocumentCreated(top_level_only(embedded::webview_relay_js()).c_str(),
                                                               nullptr);
    if (SUCCEEDED(result))
        result = view->AddScriptToExecuteOnDocumentCreated(
            top_level_only(interface_com_identidade(embedded::page_interface_js(), identity)).c_str(), nullptr);
    // The dialogs' stand-ins and the permission the page reads go to every
    // frame, as on Linux.
    if (SUCCEEDED(result))
        result = view->AddScriptToExecuteOnDocumentCreated(largo_de_utf8(embedded::page_dialogs_js()).c_str(),
                                                           nullptr);
    if (SUCCEEDED(result))
        result = view->AddScriptToExecuteOnDocumentCreated(largo_de_utf8(embedded::page_permissions_js()).c_str(),
                                                           nullptr);
    if (FAILED(result)) return result;

    // Held by the view's owner, not by the handler: the view holds the
    // handler, and would otherwise hold itself.
    auto target = std::make_shared<Target>(Target{Microsoft::WRL::ComPtr<ICoreWebView2>(view)});
    keep = target;
    auto handler = callback<ICoreWebView2WebMessageReceivedEventHandler>(
        [target = std::weak_ptr<Target>(target), label = std::move(window_label), sink = std::move(sink)](
            ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
            LPWSTR source_text = nullptr;
            LPWSTR json_text = nullptr;
            if (FAILED(args->get_Source(&source_text))) return S_OK;
            const std::string source = utf8_de_largo(take_engine_text(source_text));
            if (FAILED(args->get_WebMessageAsJson(&json_text))) return S_OK;
            auto message = nlohmann::json::parse(utf8_de_largo(take_engine_text(json_text)), nullptr, false);
            // Without a mark and an id there is no one to answer.
            if (!message.is_object() || !is_mark(message["mark"]) || !message["id"].is_number_integer()) return S_OK;
            auto reply = std::make_shared<MessageReply>(target,
                                                        message["mark"].get<std::string>(),
                                                        message["id"].get<long long>(), origin_of(source));
            if (!message["command"].is_string() || !message["args"].is_string()) {
                reply->reject("Chamada malformada.");
                return S_OK;
            }
            platform::PageCall call;
            call.command = message["command"].get<std::string>();
            call.args_json = message["args"].get<std::string>();
            call.window_label = label;
            call.origin = attribute_origin(source);
            call.reply = std::move(reply);
            sink(std::move(call));
            return S_OK;
        });
    if (!handler) return E_OUTOFMEMORY;
    EventRegistrationToken token{};
    return view->add_WebMessageReceived(handler.Get(), &token);
}

}  // namespace quadrel::win32
