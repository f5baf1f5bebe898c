/*
 * Carries calls from page script to the host and their answers back. install_page_bridge injects
 * the relay into an isolated world and the page-facing scripts into the page's own, then registers
 * the message handler for the isolated world alone. Each message reaches on_message, which checks
 * its shape, attributes it to a document and gives the window's sink a PageCall holding a
 * ScriptReply. That reply may be settled on another thread; its answer is posted to the main
 * thread, where the engine's objects are used and released.
 */
#include "platform/gtk/page_bridge.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>

#include "platform/gtk/embedded.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/main_thread.h"
#include "platform/gtk/page_origin.h"
#include "platform/gtk/page_upload.h"

namespace quadrel::gtk {
namespace {

// Must equal the detail after "::" in the signal name connected in install_page_bridge, or
// on_message hears nothing.
constexpr const char* HANDLER_NAME = "quadrel";
constexpr const char* BRIDGE_WORLD = "quadrel-bridge";

// Holds the engine's reply handle until the call is settled, on the main
// thread, exactly once. A call dropped unsettled is rejected rather than
// left hanging in the page.
class ScriptReply final : public platform::Reply {
public:
    // Takes its own references, because the handler's are only borrowed and the answer may come
    // long after on_message returns.
    ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

    ~ScriptReply() override {
        if (!settled_.exchange(true)) settle(false, "O host não respondeu a esta chamada.");
        else release(reply_, context_);
    }

    // The first exchange wins: after a resolve, a later reject finds settled_ true and does
    // nothing.
    void resolve(std::string value_json) override {
        if (!settled_.exchange(true)) settle(true, std::move(value_json));
    }
    void reject(std::string message) override {
        if (!settled_.exchange(true)) settle(false, std::move(message));
    }

private:
    static void release(WebKitScriptMessageReply* reply, JSCContext* context) {
        if (!reply) return;
        auto free_them = [reply, context] {
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        };
        if (on_main_thread()) free_them();
        else post_to_main(free_them);
    }

    // Moves both references into the closure and clears the members, so the destructor has nothing
    // left to free and the closure can run after this object is gone.
    void settle(bool ok, std::string text) {
        WebKitScriptMessageReply* reply = reply_;
        JSCContext* context = context_;
        reply_ = nullptr;
        context_ = nullptr;
        auto deliver = [reply, context, ok, text = std::move(text)] {
            if (ok) {
                // The text is parsed as JSON, so a string result must arrive with its quotes; an
                // error message is passed on as plain text.
                JSCValue* value = jsc_value_new_from_json(context, text.c_str());
                webkit_script_message_reply_return_value(reply, value);
                g_object_unref(value);
            } else {
                webkit_script_message_reply_return_error_message(reply, text.c_str());
            }
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        };
        if (on_main_thread()) deliver();
        else post_to_main(std::move(deliver));
    }

    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    std::atomic<bool> settled_{false};
};

struct BridgeState {
    // Held without a reference.
    WebKitWebView* view;
    std::string window_label;
    PageCallSink sink;
};

// Only ever clears ok, so one failed read stays failed through the reads that follow. A missing
// property reads as undefined and fails; an empty string passes.
std::string string_property(JSCValue* object, const char* name, bool* ok) {
    GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
    if (!value || !jsc_value_is_string(value.get())) {
        *ok = false;
        return {};
    }
    GCharPtr text(jsc_value_to_string(value.get()));
    return text ? std::string(text.get()) : std::string();
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
    auto* state = static_cast<BridgeState*>(data);
    // Made before any check, so malformed messages are answered through it too.
    auto answer = std::make_shared<ScriptReply>(reply, jsc_value_get_context(message));

    bool ok = jsc_value_is_object(message);
    std::string header = ok ? string_property(message, "header", &ok) : "";
    std::string args = ok ? string_property(message, "args", &ok) : "";
    std::string reported_origin = ok ? string_property(message, "origin", &ok) : "";
    std::string command;
    if (ok) {
        // With exceptions off, bad JSON gives a discarded value that is_object refuses, as it does
        // an array; {"command":5} fails at is_string. The args text is passed on unparsed.
        auto parsed = nlohmann::json::parse(header, nullptr, false);
        ok = parsed.is_object() && parsed.contains("command") && parsed["command"].is_string();
        if (ok) command = parsed["command"].get<std::string>();
    }
    if (!ok) {
        answer->reject("Chamada malformada.");
        return TRUE;
    }

    const char* uri = webkit_web_view_get_uri(state->view);
    platform::PageCall call;
    call.command = std::move(command);
    call.args_json = std::move(args);
    call.window_label = state->window_label;
    // A mismatch does not stop the call here: it reaches the sink with an origin of Kind::Unknown.
    call.origin = attribute_origin(uri ? uri : "", reported_origin);
    call.reply = std::move(answer);
    state->sink(std::move(call));
    return TRUE;
}

// A null world means the page's own. Injection at document start puts the script ahead of the
// page's scripts, and the manager keeps its own reference.
void add_script(WebKitUserContentManager* manager, std::string_view source, const char* world,
                WebKitUserContentInjectedFrames frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME) {
    std::string text(source);
    WebKitUserScript* script =
        world ? webkit_user_script_new_for_world(text.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                 world, nullptr, nullptr)
              : webkit_user_script_new(text.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                       nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

}  // namespace

void install_page_bridge(WebKitUserContentManager* manager, WebKitWebView* view,
                         std::string window_label, PageCallSink sink, const IdentidadePagina& identity) {
    // The relay alone knows the token of its window's upload requests: it is
    // written into its source, which page scripts cannot read.
    const std::string token = new_upload_token();
    std::string relay(embedded::isolated_relay_js());
    const std::string placeholder = "@UPLOAD_TOKEN@";
    // The relay source must contain the placeholder, since replace throws when find returns npos.
    // The token is 32 hex digits, so it needs no escaping in script text.
    relay.replace(relay.find(placeholder), placeholder.size(), token);
    // Copies the label and sink, so it has to come before the moves below.
    install_page_upload(view, UploadEndpoint{window_label, token, sink});

    auto* state = new BridgeState{view, std::move(window_label), std::move(sink)};
    add_script(manager, relay, BRIDGE_WORLD);
    add_script(manager, interface_com_identidade(embedded::page_interface_js(), identity), nullptr);
    add_script(manager, embedded::page_dialogs_js(), nullptr, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
    add_script(manager, embedded::page_permissions_js(), nullptr, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, HANDLER_NAME, BRIDGE_WORLD);
    // The connection owns state: its destroy notify deletes it when the handler is disconnected or
    // the manager goes away.
    g_signal_connect_data(manager, "script-message-with-reply-received::quadrel", G_CALLBACK(on_message),
                          state, [](gpointer data, GClosure*) { delete static_cast<BridgeState*>(data); },
                          GConnectFlags(0));
}

}  // namespace quadrel::gtk
