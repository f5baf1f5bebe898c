// Boot page tests: dist/index.html in a real WebKitGTK web
// view under Xvfb. Behaviour is checked by evaluating JavaScript in the page
// and waiting for the answers on the GLib main loop, always with a bound.
//
// Usage: quadrel_page_tests [gtest flags] <path to index.html>
// With QUADREL_PAGE_SNAPSHOTS=<folder> set, screenshots of the page's states
// are written there as PNG files.

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Filled in by main before RUN_ALL_TESTS, so neither path can be used by code that runs during
// static initialisation. The PageFile tests read the file through this path, while Page::Load
// opens the same file through the URI.
std::string g_page_path;  // absolute path of the page under test
std::string g_page_uri;   // its file:// URI
// One browsing context shared by the pages the tests create; a Page borrows it and holds no
// ownership. It is made after GTK is initialised and released in main after the pooled views are
// gone.
WebKitWebContext* g_context = nullptr;

// Bound on one Page::Load. It is separate from the limit below because a load may first have to
// start a web process.
constexpr int kLoadTimeoutMs = 20000;
// Bound on one Eval and on one snapshot. WaitFor looks at its own deadline between evaluations, so
// a script that hangs can hold it up to this much longer than the limit it was given.
constexpr int kEvalTimeoutMs = 5000;

// ---------------------------------------------------------------------------
// Expected texts, written out here, never read back from the page.

constexpr const char* kTituloInicial = "Não foi possível abrir o Quadrel";
// With the title above, this is what the card holds before mostrarErro has run. The attribute rows
// read it through textContent, which also returns the text of elements that are not displayed, so
// the card need not be shown.
constexpr const char* kTextoInicial =
    "O servidor não respondeu como esperado. Verifique sua internet e tente de novo.";

// Both pointers refer to string literals, so a value can be copied into the test tables without
// any question of lifetime.
struct Mensagem {
    const char* titulo;
    const char* texto;
};
constexpr Mensagem kOffline{"Sem conexão com a internet",
                            "Não conseguimos falar com o servidor. Verifique sua conexão e tente de novo."};
constexpr Mensagem kTimeout{"O servidor demorou para responder",
                            "Pode ser instabilidade momentânea. Tente de novo em alguns segundos."};
// Also the expected pair for types the page does not know: 'TLS', 'toString' and the lower-case
// 'timeout' all get these texts, while the code shown on the card keeps the name that was passed.
constexpr Mensagem kHttp{"O Quadrel está indisponível",
                         "O servidor respondeu com erro. Nossa equipe pode já estar resolvendo."};
// The host's own type for a page that keeps ending.
constexpr Mensagem kPagina{"A página do Quadrel parou",
                           "Ela fechou sozinha várias vezes seguidas. Tente de novo em alguns instantes."};

// Expected at 100 and at anything above it: progressoAtualizacao(150) must give this text and a
// full bar just as 100 does.
constexpr const char* kInstalando = "Instalando… o Quadrel vai reabrir sozinho";

// ---------------------------------------------------------------------------
// Scripts injected at document start, before the page's own script.

// Records script errors and unhandled promise rejections, and the moments the
// body's class changes, so tests can see what the page did on its own.
constexpr const char* kRecorderScript = R"JS(
window.__pageErrors = [];
addEventListener('error', (e) => __pageErrors.push('error: ' + e.message));
addEventListener('unhandledrejection', (e) => __pageErrors.push('unhandled: ' + String(e.reason)));
window.__t0 = performance.now();
window.__bodyClass = [];
document.addEventListener('DOMContentLoaded', () => {
  new MutationObserver(() => __bodyClass.push([document.body.className, performance.now() - __t0]))
    .observe(document.body, {attributes: true, attributeFilter: ['class']});
});
)JS";

// A stand-in for the host's page-side interface object (which does not exist
// in this test): a plain object that records every call. The modes let a test
// make the host's promises reject or its functions throw.
constexpr const char* kStandInHostScript = R"JS(
(() => {
  const rec = window.__host = {calls: [], invokeMode: 'resolve', windowMode: 'resolve'};
  const answer = (mode, value) => {
    if (mode === 'reject') return Promise.reject('Falha simulada.');
    if (mode === 'throw') throw new Error('Falha simulada.');
    return Promise.resolve(value);
  };
  const method = (name, value) => function () { rec.calls.push(name); return answer(rec.windowMode, value); };
  window.QuadrelHost = {
    window: {
      minimize: method('minimize', null),
      toggleMaximize: method('toggleMaximize', null),
      close: method('close', null),
      startDragging: method('startDragging', null),
      isMaximized: method('isMaximized', false),
    },
    invoke(command, args) {
      rec.calls.push('invoke ' + command + ' ' + JSON.stringify(args));
      return answer(rec.invokeMode, null);
    },
  };
})();
)JS";

// A stand-in clipboard; "%MODE%" is replaced by resolve, reject, throw or absent.
constexpr const char* kStandInClipboardScript = R"JS(
(() => {
  const clip = window.__clip = {writes: [], mode: '%MODE%'};
  const fake = clip.mode === 'absent' ? undefined : {
    writeText(text) {
      clip.writes.push(String(text));
      if (clip.mode === 'reject') return Promise.reject(new DOMException('negado', 'NotAllowedError'));
      if (clip.mode === 'throw') throw new TypeError('sem acesso');
      return Promise.resolve();
    },
  };
  Object.defineProperty(Navigator.prototype, 'clipboard', {configurable: true, get() { return fake; }});
})();
)JS";

// ---------------------------------------------------------------------------
// Helpers

// Runs the default main context until done() holds or timeout_ms pass.
bool SpinUntil(const std::function<bool()>& done, int timeout_ms) {
    // The monotonic clock counts microseconds, so 5000 ms becomes 5,000,000. The brace cast makes
    // the multiplication 64-bit, and changes to the wall clock cannot stretch or cut the wait.
    const gint64 deadline = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
    // A ticking source bounds each blocking iteration.
    const guint tick = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    // Checked before the first iteration, so a condition that already holds costs nothing, and
    // again after each one, so an answer that arrives in the last iteration counts even if the
    // deadline has just passed.
    bool ok = done();
    while (!ok && g_get_monotonic_time() < deadline) {
        // TRUE blocks until some source is ready. On an idle loop the deadline would not be looked
        // at again without the 5 ms tick. WebKit's callbacks and GTK's events are dispatched here,
        // which is why a plain sleep cannot replace this function.
        g_main_context_iteration(nullptr, TRUE);
        ok = done();
    }
    // The source returns G_SOURCE_CONTINUE and so would go on firing in the default context after
    // this call; each call has to take away the one it added.
    g_source_remove(tick);
    return ok;
}

// Single-quoted JavaScript string literal.
std::string JsString(const std::string& s) {
    // Escapes the backslash, the quote and the newline, which would otherwise end or break the
    // literal: [data-win='x'] becomes '[data-win=\'x\']'. Other bytes pass unchanged, so UTF-8
    // text survives.
    std::string out = "'";
    for (char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\'': out += "\\'"; break;
            case '\n': out += "\\n"; break;
            default: out += c;
        }
    }
    return out + "'";
}

// encodeURIComponent, written independently of the page.
std::string EncodeUriComponent(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a plain char can be negative for bytes above 127 and would then give a
    // negative index into hex. The separator "·" is the two bytes C2 B7 and comes out as %C2%B7.
    for (unsigned char c : s) {
        // The unreserved set of encodeURIComponent: letters, digits and nine marks. A space is
        // outside it and becomes %20, not a plus sign.
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos;
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High four bits first, then the low four: ':' is 0x3A, which gives '3' and then 'A'.
            // The digits are upper case, as the JavaScript function writes them.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Puts a backslash before each character with a meaning in a regular expression; in the
// replacement, $& stands for the matched character, so "a.b" becomes "a\.b". A hyphen needs none
// outside brackets, so "QD-HTTP-503" is returned as it is.
std::string EscapeRegex(const std::string& s) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(s, special, R"(\$&)");
}

// The current UTC time as "YYYY-MM-DD HH:MM:SS".
std::string UtcNow() {
    // The precise clock, as the page's Date reads it: std::time() may read
    // the kernel's coarse clock, a few milliseconds behind, and so a second
    // earlier than the page just after a second begins.
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    // The fields have fixed widths and run from year to second, so comparing two results as
    // strings also compares them in time. The Errors test depends on that.
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// Reads in binary mode, so the size is the size on disk. A file that cannot be opened gives an
// empty string and no error, hence the non-empty assertion in the size test.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// ---------------------------------------------------------------------------
// One boot page in a real, shown GTK window.

struct PageOptions {
    // Without it window.QuadrelHost stays undefined, and the page then shows its sample offline
    // error about 1.5 s after it starts.
    bool host = false;          // inject the stand-in QuadrelHost
    // A non-empty value is pasted into the clipboard script as its mode: resolve, reject, throw or
    // absent. With "absent", navigator.clipboard reads as undefined.
    std::string clipboard;      // "" (the engine's own) or a stand-in mode
    int width = 1100;
    int height = 720;
};

// Owns one top-level window and, through it, the web view. The public calls look synchronous: each
// starts a WebKit operation and runs the main loop until its callback has filled a shared state
// object or a limit passes. Use it from the thread that runs the default main context.
class Page {
public:
    // Builds and shows the window but loads nothing; Load must follow before Eval is of use. The
    // injected scripts are fixed here for the life of the view and run again in each document it
    // loads, so a reload starts with empty records.
    explicit Page(const PageOptions& opt) {
        WebKitUserContentManager* ucm = webkit_user_content_manager_new();
        AddScript(ucm, kRecorderScript);
        if (opt.host) AddScript(ucm, kStandInHostScript);
        if (!opt.clipboard.empty()) {
            std::string s = kStandInClipboardScript;
            // 6 is the length of "%MODE%", which occurs once in the script. The result reads mode:
            // 'reject', for instance.
            s.replace(s.find("%MODE%"), 6, opt.clipboard);
            AddScript(ucm, s);
        }
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", g_context,
                                             "user-content-manager", ucm, nullptr));
        // The view keeps its own reference to the manager, so the one from
        // webkit_user_content_manager_new is given up here.
        g_object_unref(ucm);
        // A page left behind must not live on, suspended, in a cache.
        webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(view_), FALSE);
        const GdkRGBA bg{6 / 255.0, 7 / 255.0, 8 / 255.0, 1.0};  // the main window's background colour
        webkit_web_view_set_background_color(view_, &bg);

        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        // With no decorations the window's size is also the page's size, so a 900 by 600 window
        // gives an innerWidth of 900 and an innerHeight of 600.
        gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
        gtk_window_set_default_size(GTK_WINDOW(window_), opt.width, opt.height);
        gtk_window_move(GTK_WINDOW(window_), 0, 0);
        // The container takes over the view's floating reference. The view therefore lives exactly
        // as long as the window keeps it, and the destructor has no separate release for it.
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

        state_ = std::make_shared<LoadState>();
        // Each handler gets its own heap-allocated shared_ptr, deleted by DeleteState when the
        // connection is closed. A signal that arrives while the Page is being torn down still
        // writes to a live LoadState.
        g_signal_connect_data(view_, "load-changed", G_CALLBACK(OnLoadChanged), new std::shared_ptr(state_),
                              DeleteState, GConnectFlags{});
        g_signal_connect_data(view_, "load-failed", G_CALLBACK(OnLoadFailed), new std::shared_ptr(state_),
                              DeleteState, GConnectFlags{});
        g_signal_connect_data(view_, "web-process-terminated", G_CALLBACK(OnTerminated),
                              new std::shared_ptr(state_), DeleteState, GConnectFlags{});
        // Connecting to a signal the type does not have would only log a warning, so the name is
        // looked up first. Without the signal resources() stays empty, and the test for outside
        // requests rests on the page's performance entries alone.
        if (g_signal_lookup("resource-load-started", WEBKIT_TYPE_WEB_VIEW) != 0) {
            g_signal_connect_data(view_, "resource-load-started", G_CALLBACK(OnResource),
                                  new std::shared_ptr(state_), DeleteState, GConnectFlags{});
        }
        gtk_widget_show_all(window_);
    }

    // Destroying the top-level window destroys the view inside it and closes the signal
    // connections, which frees their shares of the load state.
    ~Page() {
        if (window_) gtk_widget_destroy(window_);
    }

    // A copy would destroy the same window a second time, so pages are held in place or through
    // unique_ptr.
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    // Loads the page; false with load_error() set when it did not finish.
    // Loads the page afresh (a new document, a new script world); a Page can
    // be loaded again and again.
    bool Load() {
        // The flags must be cleared before the load starts: a finished flag left from the previous
        // load would end the wait at once, and the test would run against the old document.
        state_->finished = state_->failed = false;
        state_->error.clear();
        state_->resources.clear();
        webkit_web_view_load_uri(view_, g_page_uri.c_str());
        // Ends on failure as well as success, so a missing page or a dead web process is reported
        // at once and does not use up the 20 seconds.
        if (!SpinUntil([&] { return state_->finished || state_->failed; }, kLoadTimeoutMs)) {
            state_->error = "load timed out";
            return false;
        }
        // WebKit also signals the finished state after a failed load, so the failed flag decides
        // the result and not the finished one.
        return !state_->failed;
    }

    // Meaningful after Load has returned false. The reference points into the shared state and is
    // cleared by the next Load, so copy the text if the Page may be reloaded or destroyed.
    const std::string& load_error() const { return state_->error; }
    const std::vector<std::string>& resources() const { return state_->resources; }
    // Borrowed pointers, valid while the Page exists; the caller must not release or destroy them.
    WebKitWebView* view() const { return view_; }
    GtkWidget* window() const { return window_; }

    // Evaluates a script and returns its completion value as text; a thrown
    // exception or a time-out is a test failure.
    std::string Eval(const std::string& js) {
        // On the heap and shared with the callback: if the wait gives up first, the late callback
        // writes to this state and not to a stack frame that has gone.
        auto st = std::make_shared<EvalState>();
        // The -1 says the script is null-terminated. The null world name selects the page's own
        // script world, which is why tests can call mostrarErro or read MENSAGENS directly.
        webkit_web_view_evaluate_javascript(view_, js.c_str(), -1, nullptr, nullptr, nullptr, OnEvaluated,
                                            new std::shared_ptr(st));
        if (!SpinUntil([&] { return st->done; }, kEvalTimeoutMs)) {
            // A non-fatal failure: the test goes on with a text that equals none of the expected
            // values, so later comparisons fail too, but the first message names the script.
            ADD_FAILURE() << "script timed out: " << js;
            return "<timeout>";
        }
        if (!st->ok) {
            ADD_FAILURE() << "script failed: " << st->value << "\n  in: " << js;
            return "<error: " + st->value + ">";
        }
        // The value as JavaScript turns it into a string: true gives "true", 800 gives "800" and a
        // missing result gives "undefined". Callers compare with these texts or parse the number.
        return st->value;
    }

    // Polls a JavaScript condition until it is true, at most timeout_ms.
    bool WaitFor(const std::string& condition, int timeout_ms) {
        const gint64 deadline = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
        for (;;) {
            // The parentheses keep a condition such as "a || b" together under the double
            // negation, and the negation turns an object or a number into a plain boolean, so
            // "true" is the one text to look for.
            if (Eval("!!(" + condition + ")") == "true") return true;
            // Tested after the evaluation, so the condition is tried at least once, even with a
            // limit of zero.
            if (g_get_monotonic_time() >= deadline) return false;
            // A wait whose condition is false by design: a 20 ms pause between polls in which the
            // main loop still delivers events.
            SpinUntil([] { return false; }, 20);
        }
    }

    // Lets the page's own timers and promise jobs run for ms milliseconds of
    // page time (used only to show that something does NOT happen).
    void LetPageRun(int ms) {
        // The flag is cleared first because an earlier call on the same document leaves it true.
        // The time is counted by a timer in the page, so page timers due sooner get their turn
        // before the flag is set, even on a slow machine.
        Eval("window.__slept = false; setTimeout(() => { window.__slept = true; }, " + std::to_string(ms) + ");");
        EXPECT_TRUE(WaitFor("window.__slept", ms + 5000));
    }

    // Moves the real X pointer over the centre of the element.
    bool HoverOver(const std::string& selector) {
        // Computes the centre in the page and brings it back as "x y", rounded to whole pixels. In
        // a 1100-pixel window the minimise button starts at 1100 - 138 = 962 and is 46 wide and 40
        // high, so its centre is "985 20".
        const std::string r = Eval("(() => { const b = document.querySelector(" + JsString(selector) +
                                   ").getBoundingClientRect(); return Math.round(b.left + b.width / 2) + ' ' + "
                                   "Math.round(b.top + b.height / 2); })()");
        int x = 0, y = 0;
        // An error text from Eval holds no two numbers, so the function returns false without
        // moving the pointer.
        if (std::sscanf(r.c_str(), "%d %d", &x, &y) != 2) return false;
        // Several test windows sit at 0,0 (there is no window manager): put
        // this one on top so the pointer lands in it.
        gdk_window_raise(gtk_widget_get_window(window_));
        // The page's coordinates start at the view's corner, while warping takes screen
        // coordinates, so the origin of the view's own window is added to them.
        GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(view_));
        int ox = 0, oy = 0;
        gdk_window_get_origin(gw, &ox, &oy);
        GdkDisplay* display = gdk_window_get_display(gw);
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        // Moves the pointer at the display server, so the :hover rules take effect through
        // ordinary input events. Those arrive later through the main loop, and callers must poll
        // for the resulting style.
        gdk_device_warp(pointer, gdk_window_get_screen(gw), ox + x, oy + y);
        // Sends the queued request to the server now, without waiting for the main loop to do it.
        gdk_display_flush(display);
        return true;
    }

    // Writes a PNG of the visible page.
    bool Snapshot(const std::string& file) {
        auto st = std::make_shared<SnapState>();
        webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                     OnSnapshot, new std::shared_ptr(st));
        // A failed snapshot also sets done but leaves the surface null, so both tests are needed
        // before the surface is written out.
        if (!SpinUntil([&] { return st->done; }, kEvalTimeoutMs) || !st->surface) return false;
        const bool ok = cairo_surface_write_to_png(st->surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
        return ok;
    }

private:
    // Written by the signal handlers and read by Load. A failed load can have both flags set.
    struct LoadState {
        bool finished = false;
        bool failed = false;
        std::string error;
        std::vector<std::string> resources;
    };
    // done means the callback has run and ok means the script gave a value. When ok is false,
    // value holds the error message.
    struct EvalState {
        bool done = false;
        bool ok = false;
        std::string value;
    };
    struct SnapState {
        bool done = false;
        cairo_surface_t* surface = nullptr;
        // The state owns the surface, so it is freed when the last share goes, whether the image
        // was written, the wait gave up or writing failed.
        ~SnapState() {
            if (surface) cairo_surface_destroy(surface);
        }
    };

    static void AddScript(WebKitUserContentManager* ucm, const std::string& src) {
        WebKitUserScript* s = webkit_user_script_new(src.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(ucm, s);
        // The manager holds its own reference after the add, so the local one is dropped.
        webkit_user_script_unref(s);
    }

    // Fits only holders of LoadState, as used by the signal connections. The evaluation and
    // snapshot callbacks run once and delete their own holders, which have other types.
    static void DeleteState(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<LoadState>*>(data); }
    // The pointer leads to a shared_ptr and that to the state, hence the two dereferences.
    static LoadState& S(gpointer data) { return **static_cast<std::shared_ptr<LoadState>*>(data); }

    static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent ev, gpointer data) {
        // The earlier stages, such as started and committed, are ignored, because the tests need
        // the whole document.
        if (ev == WEBKIT_LOAD_FINISHED) S(data).finished = true;
    }
    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* err, gpointer data) {
        S(data).failed = true;
        S(data).error = std::string("load failed: ") + uri + ": " + (err ? err->message : "?");
        // FALSE lets WebKit's default handling of the failure continue; this handler only records
        // it.
        return FALSE;
    }
    static void OnTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
        // Ends the wait in Load when the process dies. If it dies after the load, the flag stays
        // set until the next Load clears it.
        S(data).failed = true;
        S(data).error = "web process terminated";
    }
    static void OnResource(WebKitWebView*, WebKitWebResource*, WebKitURIRequest* req, gpointer data) {
        // Records the address at the moment the request starts, the document itself included, so
        // an attempt that later fails is still listed.
        S(data).resources.emplace_back(webkit_uri_request_get_uri(req));
    }

    static void OnEvaluated(GObject* src, GAsyncResult* res, gpointer data) {
        auto* holder = static_cast<std::shared_ptr<EvalState>*>(data);
        EvalState& st = **holder;
        GError* err = nullptr;
        // Returns null and fills err when the script threw or the call failed; otherwise the
        // caller owns the value and must release it.
        JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(src), res, &err);
        if (v) {
            char* s = jsc_value_to_string(v);
            st.value = s ? s : "";
            st.ok = true;
            g_free(s);
            g_object_unref(v);
        } else {
            st.value = err ? err->message : "unknown error";
            g_clear_error(&err);
        }
        // Set after value and ok are complete. The state is not touched once the holder is
        // deleted, since the holder may be its last owner when Eval has already given up waiting.
        st.done = true;
        delete holder;
    }

    // The finish call's error is not collected: a failed snapshot leaves the surface null, and
    // Snapshot turns that into false.
    static void OnSnapshot(GObject* src, GAsyncResult* res, gpointer data) {
        auto* holder = static_cast<std::shared_ptr<SnapState>*>(data);
        (*holder)->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(src), res, nullptr);
        (*holder)->done = true;
        delete holder;
    }

    // Borrowed from the window, which destroys it; there is nothing to release here.
    WebKitWebView* view_ = nullptr;
    GtkWidget* window_ = nullptr;
    // Shared with the signal handlers. Load resets the fields in place and must not replace the
    // object, or the handlers would go on writing to the old one.
    std::shared_ptr<LoadState> state_;
};

// Table rows print as their names in test output.
template <class Row>
    requires requires(const Row& r) { r.name; }
// GoogleTest finds this by argument-dependent lookup, as the row types sit in the same namespace.
// The constraint keeps it to types with a name member; without it GoogleTest would print the bytes
// of these structs.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// ---------------------------------------------------------------------------
// Fixtures

// Views (with their windows and web processes) kept across tests, one per
// set of options: each test loads the page afresh in one, which is much
// cheaper than starting a new web process.
std::map<std::string, std::unique_ptr<Page>>& ViewPool() {
    // Created on first use and emptied by main, not left to static destruction, because the views
    // must be gone before the shared web context is released and while GTK is still usable.
    static std::map<std::string, std::unique_ptr<Page>> pool;
    return pool;
}

// Moves the X pointer off every window, so no hover lingers between tests.
void ParkPointer() {
    // The point (1919, 1079) is the last pixel of a 1920 by 1080 screen. The test windows sit at
    // 0,0 and are at most 1400 by 900, so none of them reaches it.
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    GdkScreen* screen = gdk_display_get_default_screen(display);
    gdk_device_warp(pointer, screen, 1919, 1079);
    gdk_display_flush(display);
}

// Base for tests that may change the page: the view comes from the pool, but each test gets a
// freshly loaded document. Derived fixtures choose the options in SetUp, and TearDown fails any
// test that leaves a script error behind.
class PageTest : public ::testing::Test {
protected:
    // Meant to be called from SetUp. FAIL returns from this function with a fatal failure, and
    // GoogleTest then skips the test body, so the body can rely on page_ being set.
    void Open(const PageOptions& opt) {
        ParkPointer();
        // The key must name each option that changes the view, or two fixtures would share one
        // built for the other. The InHost options give "1//1100x720", the plain ones "0//1100x720"
        // and a rejecting clipboard "1/reject/1100x720".
        const std::string key = std::to_string(opt.host) + "/" + opt.clipboard + "/" + std::to_string(opt.width) +
                                "x" + std::to_string(opt.height);
        auto& slot = ViewPool()[key];
        // Only the view is reused. The Load that follows runs for a new and an old one alike, and
        // it is what separates one test's state from the next.
        if (!slot) slot = std::make_unique<Page>(opt);
        page_ = slot.get();
        if (!page_->Load()) {
            // Copied first, because reset destroys the Page that holds the text.
            const std::string error = page_->load_error();
            slot.reset();  // do not hand a broken view to the next test
            page_ = nullptr;
            FAIL() << error;
        }
    }
    void TearDown() override {
        // Null when Open failed; there is then no page to ask.
        if (page_) {
            // Nothing the page did on its own may have thrown or left a
            // rejected promise unhandled.
            EXPECT_EQ(Js("JSON.stringify(__pageErrors)"), "[]");
        }
        page_ = nullptr;
    }
    std::string Js(const std::string& js) { return page_->Eval(js); }
    // Three seconds by default, enough for the page's short transitions. Tests that wait for a
    // slower change pass their own limit.
    bool WaitFor(const std::string& cond, int ms = 3000) { return page_->WaitFor(cond, ms); }
    std::string Calls() { return Js("JSON.stringify(__host.calls)"); }
    std::string Shown() {
        // Which of the two blocks is visible: "loading", "card", or both/none.
        return Js("[getComputedStyle(document.getElementById('loading')).display !== 'none' ? 'loading' : '',"
                  " getComputedStyle(document.getElementById('card')).display !== 'none' ? 'card' : '']"
                  ".filter(Boolean).join('+') || 'none'");
    }
    // Borrowed from the pool and set only between SetUp and TearDown.
    Page* page_ = nullptr;
};

// Inside the (stand-in) host: the page starts nothing by itself.
class InHost : public PageTest {
protected:
    // The options are written out so that they match the shared view of the other 1100 by 720 host
    // tests that use the engine's own clipboard.
    void SetUp() override { Open({.host = true, .clipboard = "", .width = 1100, .height = 720}); }
};

// Opened as a plain file, as in an ordinary browser.
class NoHost : public PageTest {
protected:
    void SetUp() override { Open({}); }
};

// For tables that only read: one page per starting script, shared by the rows
// of a suite (inside the stand-in host, so no state changes by itself).
class SharedPages : public ::testing::Test {
protected:
    // The script doubles as the key and runs once, when its page is first asked for; later rows
    // get the page as it stands. A row must therefore not change anything, or the result would
    // depend on the order of the tests.
    static Page* PageAfter(const std::string& setup) {
        auto& slot = pages()[setup];
        if (!slot) {
            slot = std::make_unique<Page>(PageOptions{.host = true, .clipboard = "", .width = 1100, .height = 720});
            if (!slot->Load()) {
                ADD_FAILURE() << slot->load_error();
                // Leaves an empty slot, so the next row tries a new page. The null result makes
                // the calling test stop at its own assertion.
                slot.reset();
                return nullptr;
            }
            if (!setup.empty()) slot->Eval(setup);
        }
        return slot.get();
    }
    // Runs once after each suite built on this class. Both suites use the same map, so emptying it
    // here keeps pages from passing from one to the other and destroys them before main releases
    // the context.
    static void TearDownTestSuite() {
        for (auto& [setup, page] : pages()) {
            if (page) {
                EXPECT_EQ(page->Eval("JSON.stringify(__pageErrors)"), "[]") << setup;
            }
        }
        pages().clear();
    }

private:
    static std::map<std::string, std::unique_ptr<Page>>& pages() {
        static std::map<std::string, std::unique_ptr<Page>> all;
        return all;
    }
};

// ---------------------------------------------------------------------------
// The file itself

TEST(PageFile, IsSmallAndSelfContained) {
    const std::string html = ReadFile(g_page_path);
    ASSERT_FALSE(html.empty());
    // The limit is 30 × 1024 = 30,720 bytes, and the file must be smaller than that, not equal to
    // it.
    EXPECT_LT(html.size(), 30u * 1024) << "the page is on the start-up path";
    // A plain search of the source text: an address inside a comment or a script string fails the
    // test just like a real reference.
    for (const char* banned : {"<link", "@import", "<iframe", "url(", "src=", "http://", "https://"}) {
        EXPECT_EQ(html.find(banned), std::string::npos) << "the page must not fetch anything: " << banned;
    }
}

TEST(PageFile, SupportAddressIsOneLiteralAtTheTopOfTheScript) {
    const std::string html = ReadFile(g_page_path);
    const auto script = html.find("<script>\n");
    ASSERT_NE(script, std::string::npos);
    // "<script>" and its newline are 9 characters, so script + 9 is the start of the first line of
    // code and the search finds that line's end.
    const auto line_end = html.find('\n', script + 9);
    const std::string first = html.substr(script + 9, line_end - script - 9);
    // regex_match needs the whole line to fit: no indentation, no trailing comment, one
    // double-quoted text with an @ and no quote, backslash or space on either side of it.
    EXPECT_TRUE(std::regex_match(first, std::regex(R"re(const SUPORTE = "[^"\\\s]+@[^"\\\s]+";)re"))) << first;
}

// ---------------------------------------------------------------------------
// Document, tokens, texts and attributes

TEST_F(InHost, DocumentAttributes) {
    EXPECT_EQ(Js("document.documentElement.lang"), "pt-BR");
    EXPECT_EQ(Js("document.characterSet"), "UTF-8");
    EXPECT_EQ(Js("document.title"), "Quadrel");
    EXPECT_EQ(Js("document.querySelector('meta[name=viewport]').content"), "width=device-width, initial-scale=1");
}

TEST_F(InHost, LoadsNothingBesideItself) {
    EXPECT_EQ(Js("performance.getEntriesByType('resource').length"), "0");
    // The document's own address is expected in this list; the performance entries above count
    // only what was fetched besides the document.
    for (const auto& uri : page_->resources()) EXPECT_EQ(uri, g_page_uri);
}

TEST_F(InHost, WindowBackgroundIsTheBgToken) {
    EXPECT_EQ(Js("getComputedStyle(document.documentElement).getPropertyValue('--bg').trim()"), "#060708");
    // The token is read as written, "#060708", while the computed background is resolved to
    // decimal: 06, 07 and 08 give 6, 7 and 8.
    EXPECT_EQ(Js("getComputedStyle(document.documentElement).backgroundColor"), "rgb(6, 7, 8)");
}

struct Attr {
    const char* name;
    const char* selector;
    const char* attribute;  // nullptr: the element's text
    const char* expected;
};

// Its rows read one page that has had no setup script, so the state checked is the one the
// document starts with.
class Attributes : public SharedPages, public ::testing::WithParamInterface<Attr> {};

TEST_P(Attributes, AreAsSpecified) {
    const Attr& a = GetParam();
    Page* page = PageAfter("");
    ASSERT_NE(page, nullptr);
    const auto Js = [&](const std::string& js) { return page->Eval(js); };
    const std::string el = "document.querySelector(" + JsString(a.selector) + ")";
    // Stops here when the selector finds nothing, so a wrong selector is reported by name and not
    // as a script exception on null.
    ASSERT_EQ(Js("!!" + el), "true") << a.selector;
    // String() turns a missing attribute into "null". The drag-region rows expect an empty value,
    // so this is what tells an attribute that is present but empty from one that is absent.
    const std::string got = a.attribute ? Js("String(" + el + ".getAttribute(" + JsString(a.attribute) + "))")
                                        : Js(el + ".textContent.trim()");
    EXPECT_EQ(got, a.expected);
}

// The function at the end turns each row's name into part of the test's name, so names must be
// unique in the table and hold only letters and digits. The other tables here follow the same
// rule.
INSTANTIATE_TEST_SUITE_P(
    BootPage, Attributes,
    ::testing::Values(
        Attr{"DragRegionMarked", ".bar > :first-child", "data-quadrel-drag-region", ""},
        Attr{"MarkMarked", ".bar > :first-child > svg", "data-quadrel-drag-region", ""},
        Attr{"LabelMarked", ".bar > :first-child > span", "data-quadrel-drag-region", ""},
        Attr{"Label", ".bar > :first-child > span", nullptr, "QUADREL"},
        Attr{"MinTip", ".bar [data-win=min]", "title", "Minimizar"},
        Attr{"MinName", ".bar [data-win=min]", "aria-label", "Minimizar"},
        Attr{"MaxTip", ".bar [data-win=max]", "title", "Maximizar"},
        Attr{"MaxName", ".bar [data-win=max]", "aria-label", "Maximizar"},
        Attr{"CloseTip", ".bar [data-win=close]", "title", "Fechar"},
        Attr{"CloseName", ".bar [data-win=close]", "aria-label", "Fechar"},
        Attr{"LoadingRole", "#loading", "role", "status"},
        Attr{"LoadingName", "#loading", "aria-label", "Conectando"},
        Attr{"LoadText", "#loadText", nullptr, "CHECKING UPDATES"},
        Attr{"CardRole", "#card", "role", "alert"},
        Attr{"ErrTitle", "#errTitle", nullptr, kTituloInicial},
        Attr{"ErrText", "#errText", nullptr, kTextoInicial},
        Attr{"ErrCode", "#errCode", nullptr, "—"},
        Attr{"Copy", "#copy", nullptr, "Copiar"},
        Attr{"Retry", "#retry", nullptr, "Tentar de novo"},
        Attr{"CardClose", "#card [data-win=close]", nullptr, "Fechar"},
        Attr{"CardCloseAfterRetry", "#retry + [data-win=close]", nullptr, "Fechar"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InHost, SupportLinkStartsWithTheSupportAddress) {
    const std::string suporte = Js("SUPORTE");
    EXPECT_NE(suporte.find('@'), std::string::npos);
    EXPECT_EQ(Js("supportMail.textContent"), suporte);
    // Before any error the link carries no subject; mostrarErro adds one, which the Errors table
    // checks.
    EXPECT_EQ(Js("supportMail.getAttribute('href')"), "mailto:" + suporte);
    EXPECT_EQ(Js("document.querySelector('#card .cap').textContent.trim()"), "Suporte técnico");
    EXPECT_EQ(Js("supportMail.parentElement.textContent.trim()"),
              "Se continuar, envie o código acima para " + suporte + ".");
}

TEST_F(InHost, MessageTableMatchesTheSpec) {
    const auto entry = [&](const char* tipo) {
        // Serialised, so that an array or an object with any field names is accepted. The expected
        // texts hold no characters that JSON would escape, so a plain search finds them.
        return Js("JSON.stringify(MENSAGENS[" + JsString(tipo) + "])");
    };
    // Whatever shape the page chose, each entry holds exactly the two texts.
    for (const auto& [tipo, m] :
         {std::pair{"OFFLINE", kOffline}, {"TIMEOUT", kTimeout}, {"HTTP", kHttp}, {"PAGINA", kPagina}}) {
        const std::string e = entry(tipo);
        EXPECT_NE(e.find(m.titulo), std::string::npos) << tipo;
        EXPECT_NE(e.find(m.texto), std::string::npos) << tipo;
    }
    // Fixes the exact set of types, sorted so that their order in the page does not matter. A new
    // type in the page needs a new entry here.
    EXPECT_EQ(Js("Object.keys(MENSAGENS).sort().join()"), "HTTP,OFFLINE,PAGINA,TIMEOUT");
}

// ---------------------------------------------------------------------------
// Computed styles: tokens, fonts, sizes, colours (a table).

struct Style {
    const char* name;
    // Rows with the same script share one page, and this text is the key to it.
    const char* setup;     // script run first ("" for the initial state)
    const char* selector;
    const char* pseudo;    // nullptr or "::before"/"::after"
    const char* property;
    const char* expected;
};

// Rows reach a state through their setup script and then only read computed styles, so the rows of
// one state can run in any order.
class Styles : public SharedPages, public ::testing::WithParamInterface<Style> {};

TEST_P(Styles, AreAsSpecified) {
    const Style& s = GetParam();
    Page* page = PageAfter(s.setup);
    ASSERT_NE(page, nullptr);
    const auto Js = [&](const std::string& js) { return page->Eval(js); };
    // The text null, without quotes, asks for the element's own style; a pseudo-element is passed
    // as a quoted string.
    const std::string pseudo = s.pseudo ? JsString(s.pseudo) : "null";
    const std::string js = "getComputedStyle(document.querySelector(" + JsString(s.selector) + "), " + pseudo +
                           ").getPropertyValue(" + JsString(s.property) + ").trim()";
    const std::string got = Js(js);
    // Lengths are compared as numbers: the engine keeps layout units, so
    // .6em of 13px reads 7.796875px.
    static const std::regex px(R"(^(-?[0-9.]+)px$)");
    std::smatch a, b;
    const std::string want = s.expected;
    // Taken only when both sides are a single pixel length. Colours, font lists, percentages and
    // shadows are compared as exact text. The tolerance of 0.02 covers the example above, which is
    // 0.003 off.
    if (std::regex_match(got, a, px) && std::regex_match(want, b, px)) {
        EXPECT_NEAR(std::stod(a[1]), std::stod(b[1]), 0.02) << s.selector << " " << s.property;
    } else {
        EXPECT_EQ(got, want) << s.selector << (s.pseudo ? s.pseudo : "") << " " << s.property;
    }
}

// Used both as a script and as the key in SharedPages, so the rows that name it read one page with
// the card already shown.
constexpr const char* kErr = "mostrarErro('HTTP', '503')";
constexpr const char* kUpd = "mostrarAtualizacao('9.9.9')";

// Token rows expect the text as the page writes it. The others expect the computed form, with
// colours in decimal and relative sizes in pixels: the token #E8E9EC is rgb(232, 233, 236) as a
// colour, and a line of 1.5 times 13px reads 19.5px.
INSTANTIATE_TEST_SUITE_P(
    BootPage, Styles,
    ::testing::Values(
        // tokens
        Style{"TokenBg", "", ":root", nullptr, "--bg", "#060708"},
        Style{"TokenText", "", ":root", nullptr, "--text", "#E8E9EC"},
        Style{"TokenDim", "", ":root", nullptr, "--dim", "#8C8F96"},
        Style{"TokenDimmer", "", ":root", nullptr, "--dimmer", "#5E6168"},
        Style{"TokenLine", "", ":root", nullptr, "--line", "rgba(255,255,255,.08)"},
        Style{"TokenCard", "", ":root", nullptr, "--card", "rgba(255,255,255,.035)"},
        // document and body
        Style{"RootBackground", "", "html", nullptr, "background-color", "rgb(6, 7, 8)"},
        Style{"BodyBlack", "", "body", nullptr, "background-color", "rgb(0, 0, 0)"},
        Style{"BodyFontSize", "", "body", nullptr, "font-size", "13px"},
        Style{"BodyLineHeight", "", "body", nullptr, "line-height", "19.5px"},
        Style{"BodyFontFamily", "", "body", nullptr, "font-family", "\"Segoe UI\", Inter, system-ui, sans-serif"},
        Style{"RootNoScrollX", "", "html", nullptr, "overflow-x", "hidden"},
        Style{"RootNoScrollY", "", "html", nullptr, "overflow-y", "hidden"},
        Style{"BodyNoScroll", "", "body", nullptr, "overflow-y", "hidden"},
        Style{"BodyNoSelect", "", "body", nullptr, "-webkit-user-select", "none"},
        Style{"TitleNoSelect", "", "#loadText", nullptr, "-webkit-user-select", "none"},
        Style{"CardSelectable", kErr, "#card", nullptr, "-webkit-user-select", "text"},
        Style{"CodeSelectable", kErr, "#errCode", nullptr, "-webkit-user-select", "text"},
        Style{"GlowsIgnoreMouse", "", "body", "::before", "pointer-events", "none"},
        Style{"GlowsFixed", "", "body", "::before", "position", "fixed"},
        Style{"GlowsPainted", "", "body", "::before", "background-image",
              "radial-gradient(circle at 70% 20%, rgba(70, 76, 88, 0.28), rgba(0, 0, 0, 0) 55%), "
              "radial-gradient(circle at 15% 90%, rgba(40, 60, 80, 0.18), rgba(0, 0, 0, 0) 50%)"},
        Style{"FrameIgnoresMouse", "", "body", "::after", "pointer-events", "none"},
        Style{"FrameInsetHairline", "", "body", "::after", "box-shadow",
              "rgba(255, 255, 255, 0.08) 0px 0px 0px 1px inset"},
        // title bar
        Style{"BarHeight", "", ".bar", nullptr, "height", "40px"},
        Style{"BarHairlineWidth", "", ".bar", nullptr, "border-bottom-width", "1px"},
        Style{"BarHairlineStyle", "", ".bar", nullptr, "border-bottom-style", "solid"},
        Style{"BarHairlineColour", "", ".bar", nullptr, "border-bottom-color", "rgba(255, 255, 255, 0.08)"},
        Style{"MarkColour", "", ".bar svg", nullptr, "color", "rgb(232, 233, 236)"},
        Style{"MarkWidth", "", ".bar svg", nullptr, "width", "18px"},
        Style{"MarkHeight", "", ".bar svg", nullptr, "height", "18px"},
        Style{"LabelSize", "", ".bar > :first-child > span", nullptr, "font-size", "9px"},
        Style{"LabelBold", "", ".bar > :first-child > span", nullptr, "font-weight", "700"},
        Style{"LabelSpacing", "", ".bar > :first-child > span", nullptr, "letter-spacing", "0.72px"},
        Style{"LabelColour", "", ".bar > :first-child > span", nullptr, "color", "rgb(140, 143, 150)"},
        Style{"ButtonWidth", "", ".bar [data-win=max]", nullptr, "width", "46px"},
        Style{"ButtonHeight", "", ".bar [data-win=max]", nullptr, "height", "40px"},
        Style{"ButtonIdleColour", "", ".bar [data-win=close]", nullptr, "color", "rgb(140, 143, 150)"},
        Style{"ButtonIconWidth", "", ".bar [data-win=min] svg", nullptr, "width", "15px"},
        Style{"ButtonIconHeight", "", ".bar [data-win=min] svg", nullptr, "height", "15px"},
        // loading block
        Style{"LineWhite", "", "#loadText", nullptr, "color", "rgb(255, 255, 255)"},
        Style{"LineSize", "", "#loadText", nullptr, "font-size", "13px"},
        Style{"LineHeight", "", "#loadText", nullptr, "line-height", "20.8px"},
        Style{"LineMono", "", "#loadText", nullptr, "font-family", "\"Cascadia Code\", Consolas, monospace"},
        Style{"CursorWidth", "", "#loadText + *", nullptr, "width", "7.8px"},
        Style{"CursorHeight", "", "#loadText + *", nullptr, "height", "14.3px"},
        Style{"CursorWhite", "", "#loadText + *", nullptr, "background-color", "rgb(255, 255, 255)"},
        Style{"CursorPeriod", "", "#loadText + *", nullptr, "animation-duration", "0.8s"},
        Style{"CursorForever", "", "#loadText + *", nullptr, "animation-iteration-count", "infinite"},
        Style{"BarHiddenAtFirst", "", "#prog", nullptr, "display", "none"},
        Style{"BarGap", kUpd, "#prog", nullptr, "margin-top", "18px"},
        Style{"BarWidth", kUpd, "#prog", nullptr, "width", "180px"},
        Style{"BarHeight2", kUpd, "#prog", nullptr, "height", "2px"},
        Style{"BarTrack", kUpd, "#prog", nullptr, "background-color", "rgba(255, 255, 255, 0.08)"},
        Style{"FillWhite", kUpd, "#progFill", nullptr, "background-color", "rgb(255, 255, 255)"},
        Style{"FillStartsEmpty", kUpd, "#progFill", nullptr, "width", "0px"},
        Style{"FillMoves", kUpd, "#progFill", nullptr, "transition-property", "width"},
        Style{"FillMoveTime", kUpd, "#progFill", nullptr, "transition-duration", "0.25s"},
        // error card
        Style{"CardHiddenAtFirst", "", "#card", nullptr, "display", "none"},
        Style{"CardWidth", kErr, "#card", nullptr, "max-width", "420px"},
        Style{"CardPadding", kErr, "#card", nullptr, "padding-left", "22px"},
        Style{"CardCorners", kErr, "#card", nullptr, "border-top-left-radius", "10px"},
        Style{"CardBorder", kErr, "#card", nullptr, "border-top-color", "rgba(255, 255, 255, 0.08)"},
        Style{"CardBackground", kErr, "#card", nullptr, "background-color", "rgba(255, 255, 255, 0.035)"},
        Style{"CardRises", kErr, "#card", nullptr, "animation-duration", "0.5s"},
        Style{"IconAmber", kErr, "#card svg", nullptr, "color", "rgb(240, 163, 94)"},
        Style{"IconBoxWidth", kErr, "#card > :first-child", nullptr, "width", "36px"},
        Style{"IconBoxHeight", kErr, "#card > :first-child", nullptr, "height", "36px"},
        Style{"TitleSize", kErr, "#errTitle", nullptr, "font-size", "16px"},
        Style{"TitleSemibold", kErr, "#errTitle", nullptr, "font-weight", "600"},
        Style{"TextSize", kErr, "#errText", nullptr, "font-size", "12.5px"},
        Style{"TextDim", kErr, "#errText", nullptr, "color", "rgb(140, 143, 150)"},
        Style{"CodeBoxHeight", kErr, "#errCode", nullptr, "font-size", "12px"},
        Style{"CodeMono", kErr, "#errCode", nullptr, "font-family", "\"Cascadia Code\", Consolas, monospace"},
        Style{"CodeEllipsis", kErr, "#errCode", nullptr, "text-overflow", "ellipsis"},
        Style{"CodeOneLine", kErr, "#errCode", nullptr, "white-space", "nowrap"},
        Style{"CaptionUpper", kErr, "#card .cap", nullptr, "text-transform", "uppercase"},
        Style{"CaptionSize", kErr, "#card .cap", nullptr, "font-size", "10.5px"},
        Style{"CaptionSemibold", kErr, "#card .cap", nullptr, "font-weight", "600"},
        Style{"CaptionSpacing", kErr, "#card .cap", nullptr, "letter-spacing", "1.26px"},
        Style{"CaptionDimmer", kErr, "#card .cap", nullptr, "color", "rgb(94, 97, 104)"},
        Style{"RetryWhite", kErr, "#retry", nullptr, "background-color", "rgb(255, 255, 255)"},
        Style{"RetryText", kErr, "#retry", nullptr, "color", "rgb(18, 18, 15)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InHost, TitleBarGeometry) {
    // Parses the answer as a number. An error text would make stod throw, which GoogleTest reports
    // as a failure of this test.
    const auto n = [&](const std::string& expr) { return std::stod(Js(expr)); };
    const std::string rect = "document.querySelector('.bar').getBoundingClientRect()";
    const std::string drag = "document.querySelector('.bar > :first-child').getBoundingClientRect()";
    const std::string mark = "document.querySelector('.bar svg').getBoundingClientRect()";
    const std::string label = "document.querySelector('.bar > :first-child > span').getBoundingClientRect()";
    EXPECT_EQ(n(rect + ".top"), 0);
    EXPECT_EQ(n(rect + ".height"), 41);  // 40 plus the hairline
    EXPECT_EQ(n(drag + ".left"), 0);
    EXPECT_EQ(n(mark + ".left"), 14);
    EXPECT_EQ(n(mark + ".width"), 18);
    EXPECT_EQ(n(mark + ".height"), 18);
    // The mark runs from 14 to 32, so the label is expected to start at 42.
    EXPECT_EQ(n(label + ".left"), n(mark + ".right") + 10);
    // the drag region fills everything left of the three buttons, which sit
    // at the right end in the order minimise, maximise, close
    const double width = n("innerWidth");
    const std::vector<std::string> order = {"min", "max", "close"};
    for (size_t i = 0; i < order.size(); ++i) {
        const std::string b = "document.querySelector('.bar [data-win=" + order[i] + "]').getBoundingClientRect()";
        // Counts from the right edge. At a width of 1100 the three buttons start at 962, 1008 and
        // 1054, and the drag region checked below must end at 962. The cast keeps the subtraction
        // out of unsigned arithmetic.
        EXPECT_EQ(n(b + ".left"), width - 46 * (3 - static_cast<double>(i))) << order[i];
        EXPECT_EQ(n(b + ".width"), 46);
        EXPECT_EQ(n(b + ".height"), 40);
    }
    EXPECT_EQ(n(drag + ".right"), width - 3 * 46);
}

TEST_F(InHost, ContentIsCentred) {
    // Rounds the centre to whole pixels, so a half-pixel difference from odd sizes does not count
    // as being off centre.
    const auto centre = [&](const char* sel) {
        return Js("(() => { const r = document.querySelector('" + std::string(sel) +
                  "').getBoundingClientRect(); return Math.round(r.left + r.width / 2) + ',' + "
                  "Math.round(r.top + r.height / 2); })()");
    };
    const std::string main_centre = centre("main");
    EXPECT_EQ(centre("#loading"), main_centre);
    Js(kErr);
    // The bounding box includes transforms, and the card starts 8 pixels low, so its centre is
    // right only after the rise has ended.
    ASSERT_TRUE(WaitFor("getComputedStyle(card).opacity === '1' && getComputedStyle(card).transform === 'none'"));
    EXPECT_EQ(centre("#card"), main_centre);
    EXPECT_EQ(Js("card.getBoundingClientRect().width"), "420");
}

TEST(PageSizes, NothingScrollsAtTheMinimumWindowSize) {
    // The main window's minimum size is 900 × 600.
    Page page({.host = true, .clipboard = "", .width = 900, .height = 600});
    ASSERT_TRUE(page.Load()) << page.load_error();
    // The window's size can reach the page after the load has finished, and measuring before that
    // would check the wrong size.
    ASSERT_TRUE(page.WaitFor("innerWidth === 900 && innerHeight === 600", 5000)) << page.Eval("innerWidth+'x'+innerHeight");
    // The "0" is a script with no effect and stands for the initial state. The states follow one
    // another in the same document: the long error shows the card, and the update then hides it.
    for (const char* state : {"0", "mostrarErro('HTTP', 'x'.repeat(400))", "mostrarAtualizacao('1.0.0')"}) {
        page.Eval(state);
        EXPECT_EQ(page.Eval("document.scrollingElement.scrollHeight <= innerHeight && "
                            "document.scrollingElement.scrollWidth <= innerWidth"),
                  "true")
            << state;
        // A hidden card has an empty box at 0,0 and passes. For the error state the check may fall
        // during the rise, when the card is up to 8 pixels lower than at rest, and it must fit
        // even then.
        EXPECT_EQ(page.Eval("(() => { const r = card.getBoundingClientRect(); "
                            "return r.bottom <= innerHeight && r.right <= innerWidth; })()"),
                  "true")
            << state;
    }
    // This test uses no fixture, so it makes the check for script errors itself.
    EXPECT_EQ(page.Eval("JSON.stringify(__pageErrors)"), "[]");
}

// ---------------------------------------------------------------------------
// Blinking cursor: on for half the period, off for the other half, no fading.

TEST_F(InHost, CursorBlinksInStepsWithAPeriodOf800ms) {
    // An expression, not a stored object: each script looks the animation up again by its target,
    // the element right after #loadText.
    const std::string anim =
        "document.getAnimations().find(a => a.effect && a.effect.target === document.querySelector('#loadText + *'))";
    ASSERT_EQ(Js("!!" + anim), "true");
    EXPECT_EQ(Js(anim + ".effect.getComputedTiming().duration"), "800");
    EXPECT_EQ(Js(anim + ".effect.getComputedTiming().iterations"), "Infinity");
    // Milliseconds into the animation and the opacity expected there. The pairs 399/401 and
    // 799/801 lie on either side of the two switches, so a fade or a shifted step would show.
    const std::vector<std::pair<int, const char*>> samples = {
        {0, "1"}, {100, "1"}, {250, "1"}, {399, "1"}, {401, "0"}, {550, "0"}, {700, "0"}, {799, "0"}, {801, "1"}};
    for (const auto& [t, opacity] : samples) {
        // The time is set and the opacity read in one script, so the running animation cannot move
        // on between the two.
        EXPECT_EQ(Js("(() => { const a = " + anim + "; a.currentTime = " + std::to_string(t) +
                     "; return getComputedStyle(a.effect.target).opacity; })()"),
                  opacity)
            << "at " << t << " ms";
    }
}

TEST_F(InHost, CardRisesFrom8PixelsLowerAndTransparent) {
    Js(kErr);
    const std::string anim = "document.getAnimations().find(a => a.effect && a.effect.target === card)";
    // The second half of the condition ends the wait if the card is already at rest; the assertion
    // after it then fails with a clear message in place of a time-out.
    ASSERT_TRUE(WaitFor("!!" + anim + " || getComputedStyle(card).opacity === '1'"));
    ASSERT_EQ(Js("!!" + anim), "true") << "the card should still be rising right after mostrarErro";
    EXPECT_EQ(Js(anim + ".effect.getComputedTiming().duration"), "500");
    // Paused before the time is set to zero, so the first frame stays put while it is read. In the
    // matrix the last number is the vertical shift, 8 pixels down.
    EXPECT_EQ(Js("(() => { const a = " + anim + "; a.pause(); a.currentTime = 0; const s = getComputedStyle(card);"
                 " return s.opacity + ' ' + s.transform; })()"),
              "0 matrix(1, 0, 0, 1, 0, 8)");
    // Jumps to the end. A transform of "none" shows that the card keeps no shift once it has
    // risen.
    EXPECT_EQ(Js("(() => { const a = " + anim + "; a.finish(); const s = getComputedStyle(card);"
                 " return s.opacity + ' ' + s.transform; })()"),
              "1 none");
}

// ---------------------------------------------------------------------------
// Hover colours, with the real X pointer.

struct Hover {
    const char* name;
    const char* win;
    const char* background;
    const char* icon;
};

// Built on InHost and not on the shared pages, because the pointer changes the state of the page.
class Hovers : public InHost, public ::testing::WithParamInterface<Hover> {};

TEST_P(Hovers, ChangeTheButton) {
    const Hover& h = GetParam();
    const std::string sel = std::string(".bar [data-win=") + h.win + "]";
    const std::string style = "getComputedStyle(document.querySelector(" + JsString(sel) + "))";
    // Fully transparent at rest. This holds because Open parks the pointer before it loads, so no
    // button starts under it.
    EXPECT_EQ(Js(style + ".backgroundColor"), "rgba(0, 0, 0, 0)");
    ASSERT_TRUE(page_->HoverOver(sel));
    // Both colours must hold at the same moment. The input event reaches the page some time after
    // the warp, hence the polling with a long limit.
    EXPECT_TRUE(WaitFor(style + ".backgroundColor === " + JsString(h.background) + " && " + style +
                        ".color === " + JsString(h.icon), 8000))
        << Js(style + ".backgroundColor + ' / ' + " + style + ".color");
}

INSTANTIATE_TEST_SUITE_P(BootPage, Hovers,
                         ::testing::Values(Hover{"Minimise", "min", "rgba(255, 255, 255, 0.06)", "rgb(232, 233, 236)"},
                                           Hover{"Maximise", "max", "rgba(255, 255, 255, 0.06)", "rgb(232, 233, 236)"},
                                           Hover{"Close", "close", "rgb(196, 43, 28)", "rgb(255, 255, 255)"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Start

TEST_F(InHost, StartsLoadingAndStaysThereInsideTheHost) {
    EXPECT_EQ(Js("loadText.textContent"), "CHECKING UPDATES");
    EXPECT_EQ(Js("document.body.classList.contains('erro')"), "false");
    EXPECT_EQ(Js("prog.hidden || getComputedStyle(prog).display === 'none'"), "true");
    EXPECT_EQ(Shown(), "loading");
    // Taken from the parent, so the "> " prompt before the text is included; trailing white space
    // is cut off first.
    EXPECT_EQ(Js("document.querySelector('#loadText').parentElement.textContent.replace(/\\s+$/, '')"),
              "> CHECKING UPDATES");
    // Inside the host the page starts nothing by itself: no sample error.
    page_->LetPageRun(2500);
    EXPECT_EQ(Shown(), "loading");
    // Empty means the body's class did not change at all, so an error that came and went during
    // the wait would also be caught. The 2.5 s wait is longer than the 1.5 s after which the page
    // outside a host shows its sample.
    EXPECT_EQ(Js("JSON.stringify(__bodyClass)"), "[]");
    EXPECT_EQ(Calls(), "[]");
}

TEST_F(NoHost, ShowsTheSampleOfflineErrorAfter1500ms) {
    EXPECT_EQ(Shown(), "loading");
    EXPECT_EQ(Js("loadText.textContent"), "CHECKING UPDATES");
    ASSERT_TRUE(WaitFor("document.body.classList.contains('erro')", 6000));
    EXPECT_EQ(Shown(), "card");
    EXPECT_EQ(Js("errTitle.textContent"), kOffline.titulo);
    EXPECT_EQ(Js("errText.textContent"), kOffline.texto);
    const std::string code = Js("errCode.textContent");
    EXPECT_TRUE(std::regex_match(code, std::regex(R"(^QD-OFFLINE · \d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC$)"))) << code;
    // It came once, about 1.5 s after the page's script started.
    EXPECT_EQ(Js("__bodyClass.length"), "1");
    // Measured in the page, from the recorder script to the class change, so the polling interval
    // does not blur it. The bounds leave 50 ms below 1.5 s and 2.5 s above it for a slow machine.
    const double at = std::stod(Js("__bodyClass[0][1]"));
    EXPECT_GE(at, 1450);
    EXPECT_LT(at, 4000);
}

TEST_F(NoHost, WindowButtonsAndRetryDoNothingOutsideTheHost) {
    Js("mostrarErro('TIMEOUT')");
    // Clicks the title bar's buttons and the card's own. With no host object to call, nothing may
    // change, and TearDown would report a click handler that threw.
    Js("document.querySelectorAll('[data-win]').forEach(b => b.click());");
    EXPECT_EQ(Shown(), "card");
    Js("retry.click()");
    EXPECT_EQ(Shown(), "loading");
    // Confirms the premise: neither the page nor the test setup has created the host object.
    EXPECT_EQ(Js("typeof window.QuadrelHost"), "undefined");
}

// ---------------------------------------------------------------------------
// mostrarErro (a table)

struct ErrorCase {
    const char* name;
    const char* args;         // JavaScript argument list
    const char* code_prefix;  // the code up to the " · " separator
    // Held by value and compared with the card's title and text; the code is checked separately,
    // as it carries the time.
    Mensagem texts;
};

class Errors : public InHost, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(Errors, ShowTheCardWithCodeTextsAndMailLink) {
    const ErrorCase& c = GetParam();
    // Taken on both sides of the call. The stamp in the code has whole seconds, so it must lie
    // between the two or equal one of them, even when a second turns over in the middle.
    const std::string before = UtcNow();
    Js(std::string("mostrarErro(") + c.args + ")");
    const std::string after = UtcNow();

    EXPECT_EQ(Js("document.body.classList.contains('erro')"), "true");
    EXPECT_EQ(Shown(), "card");
    EXPECT_EQ(Js("errTitle.textContent"), c.texts.titulo);
    EXPECT_EQ(Js("errText.textContent"), c.texts.texto);

    const std::string code = Js("errCode.textContent");
    // The prefix is escaped so that its characters match literally, and the group captures just
    // the date and time for the comparison below.
    const std::regex form("^" + EscapeRegex(c.code_prefix) + R"( · (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) UTC$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(code, m, form)) << code;
    EXPECT_GE(m[1].str(), before) << "the time stamp is the current UTC time";
    EXPECT_LE(m[1].str(), after) << "the time stamp is the current UTC time";

    const std::string suporte = Js("SUPORTE");
    EXPECT_EQ(Js("supportMail.textContent"), suporte);
    // The expected subject is encoded by the test's own function from the code as displayed, so
    // the link and the card must carry the same time stamp.
    EXPECT_EQ(Js("supportMail.getAttribute('href')"),
              "mailto:" + suporte + "?subject=" + EncodeUriComponent("Erro no Quadrel: " + code));
}

// The rows fix how the code is formed: "QD-", the type as given, then a dash and the detail unless
// it is empty, null or undefined. 'toString' is a name each plain object inherits, so it shows
// that the lookup ignores inherited names. The markup row fails if the detail is parsed as HTML,
// since textContent would lose the tags.
INSTANTIATE_TEST_SUITE_P(
    BootPage, Errors,
    ::testing::Values(ErrorCase{"TimeoutNoDetail", "'TIMEOUT'", "QD-TIMEOUT", kTimeout},
                      ErrorCase{"Http503", "'HTTP', '503'", "QD-HTTP-503", kHttp},
                      ErrorCase{"PageEnded", "'PAGINA', ''", "QD-PAGINA", kPagina},
                      ErrorCase{"HttpNumericDetail", "'HTTP', 502", "QD-HTTP-502", kHttp},
                      ErrorCase{"Offline", "'OFFLINE'", "QD-OFFLINE", kOffline},
                      ErrorCase{"OfflineWithDetail", "'OFFLINE', 'dns'", "QD-OFFLINE-dns", kOffline},
                      ErrorCase{"EmptyDetailAddsNoDash", "'HTTP', ''", "QD-HTTP", kHttp},
                      ErrorCase{"NullDetailAddsNoDash", "'TIMEOUT', null", "QD-TIMEOUT", kTimeout},
                      ErrorCase{"UndefinedDetailAddsNoDash", "'TIMEOUT', undefined", "QD-TIMEOUT", kTimeout},
                      ErrorCase{"UnknownTypeTakesHttpTexts", "'TLS'", "QD-TLS", kHttp},
                      ErrorCase{"UnknownTypeWithDetail", "'TLS', 'cert'", "QD-TLS-cert", kHttp},
                      ErrorCase{"TypeCaseIsKept", "'timeout'", "QD-timeout", kHttp},
                      ErrorCase{"PrototypeNameIsUnknown", "'toString'", "QD-toString", kHttp},
                      ErrorCase{"DetailWithMarkupIsText", "'HTTP', '<b>x</b>'", "QD-HTTP-<b>x</b>", kHttp}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InHost, MailSubjectIsPercentEncoded) {
    Js("mostrarErro('HTTP', '503')");
    const std::string href = Js("supportMail.getAttribute('href')");
    const std::string head = "mailto:" + Js("SUPORTE") + "?subject=";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(href.rfind(head, 0), 0u) << href;
    const std::string subject = href.substr(head.size());
    // Written out by hand, as a check that does not depend on the test's own encoder: the colon is
    // %3A and the middle dot is %C2%B7.
    EXPECT_EQ(subject.rfind("Erro%20no%20Quadrel%3A%20QD-HTTP-503%20%C2%B7%20", 0), 0u) << subject;
    EXPECT_TRUE(std::regex_match(subject, std::regex(R"(.*%20\d{4}-\d\d-\d\d%20\d\d%3A\d\d%3A\d\d%20UTC$)")))
        << subject;
    EXPECT_EQ(subject.find(' '), std::string::npos);
    EXPECT_EQ(subject.find(':'), std::string::npos);
    EXPECT_EQ(subject.find("\xC2\xB7"), std::string::npos);
}

TEST_F(InHost, LongCodeIsCutWithAnEllipsis) {
    Js("mostrarErro('HTTP', 'x'.repeat(300))");
    // The content is wider than the box that shows it, so the text really is cut and the
    // assertions that follow test a full line.
    EXPECT_EQ(Js("errCode.scrollWidth > errCode.clientWidth"), "true");
    EXPECT_EQ(Js("card.getBoundingClientRect().width <= 420"), "true");
    // The code must end before the button starts, or a long detail would run under Copiar.
    EXPECT_EQ(Js("errCode.getBoundingClientRect().right <= copy.getBoundingClientRect().left"), "true");
}

// ---------------------------------------------------------------------------
// Update hooks (a table of hook sequences and the state they leave)

struct UpdateCase {
    const char* name;
    const char* script;
    const char* text;      // loading text
    // Taken from the bar's own display value. It can be true while the card is shown, since hiding
    // a parent does not change the computed display of a child.
    bool bar_shown;
    const char* fill;      // progFill's width as set ("" = never set)
    const char* shown;     // "loading" or "card"
};

class Updates : public InHost, public ::testing::WithParamInterface<UpdateCase> {};

// Runs the whole sequence in one script and then reads the state left behind. The fill is read
// from the inline style, which changes at once, so there is no need to wait for the transition.
TEST_P(Updates, LeaveTheExpectedState) {
    const UpdateCase& u = GetParam();
    Js(u.script);
    EXPECT_EQ(Js("loadText.textContent"), u.text);
    EXPECT_EQ(Js("getComputedStyle(prog).display !== 'none'"), u.bar_shown ? "true" : "false");
    EXPECT_EQ(Js("progFill.style.width"), u.fill);
    EXPECT_EQ(Shown(), u.shown);
}

// The rows fix the edges of the progress value: 12.5 is kept as a fraction, 150 is capped at 100%,
// and -1 hides the bar and brings back the first text but leaves the fill at its last width. An
// error in mid-update covers the bar without resetting it.
INSTANTIATE_TEST_SUITE_P(
    BootPage, Updates,
    ::testing::Values(
        UpdateCase{"UpdateFound", "mostrarAtualizacao('0.1.12')", "Atualizando para a versão 0.1.12…", true, "",
                   "loading"},
        UpdateCase{"Progress40", "mostrarAtualizacao('0.1.12'); progressoAtualizacao(40)",
                   "Atualizando para a versão 0.1.12…", true, "40%", "loading"},
        UpdateCase{"ProgressFraction", "mostrarAtualizacao('0.1.12'); progressoAtualizacao(12.5)",
                   "Atualizando para a versão 0.1.12…", true, "12.5%", "loading"},
        UpdateCase{"Progress100", "mostrarAtualizacao('0.1.12'); progressoAtualizacao(100)", kInstalando, true, "100%",
                   "loading"},
        UpdateCase{"Progress150", "mostrarAtualizacao('0.1.12'); progressoAtualizacao(150)", kInstalando, true, "100%",
                   "loading"},
        UpdateCase{"NegativeRestoresChecking", "mostrarAtualizacao('0.1.12'); progressoAtualizacao(-1)",
                   "CHECKING UPDATES", false, "", "loading"},
        UpdateCase{"NegativeKeepsFillWidth",
                   "mostrarAtualizacao('0.1.12'); progressoAtualizacao(40); progressoAtualizacao(-1)",
                   "CHECKING UPDATES", false, "40%", "loading"},
        UpdateCase{"UpdateHidesTheCard", "mostrarErro('HTTP', '503'); mostrarAtualizacao('2.0.0')",
                   "Atualizando para a versão 2.0.0…", true, "", "loading"},
        UpdateCase{"ErrorDuringUpdate", "mostrarAtualizacao('2.0.0'); progressoAtualizacao(30); mostrarErro('TIMEOUT')",
                   "Atualizando para a versão 2.0.0…", true, "30%", "card"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InHost, Progress150DrawsAFullBar) {
    Js("mostrarAtualizacao('0.1.12'); progressoAtualizacao(150)");
    // The inline width is 100% immediately, but the drawn width takes its 0.25 s transition to
    // reach the 180 pixels of the track.
    EXPECT_TRUE(WaitFor("progFill.getBoundingClientRect().width === 180"))
        << Js("progFill.getBoundingClientRect().width");
    EXPECT_EQ(Js("loadText.textContent"), kInstalando);
}

TEST_F(InHost, UpdateWhileTheCardShowsHidesTheCard) {
    Js("mostrarErro('HTTP', '503')");
    // Confirms that the card was really up, which the table row for the same sequence does not
    // check.
    ASSERT_EQ(Shown(), "card");
    Js("mostrarAtualizacao('0.1.12')");
    EXPECT_EQ(Js("document.body.classList.contains('erro')"), "false");
    EXPECT_EQ(Shown(), "loading");
    EXPECT_EQ(Js("loadText.textContent"), "Atualizando para a versão 0.1.12…");
    EXPECT_EQ(Js("getComputedStyle(prog).display !== 'none'"), "true");
}

// ---------------------------------------------------------------------------
// Window buttons through the stand-in host (a table)

struct ClickCase {
    const char* name;
    // Evaluated twice, once to test that it exists and once to click it. A row that creates an
    // element therefore leaves two, and the second one gets the click.
    const char* target;    // script yielding the element to click
    const char* expected;  // JSON of the recorded host calls
};

class Clicks : public InHost, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(Clicks, ReachTheHost) {
    const ClickCase& c = GetParam();
    Js("mostrarErro('HTTP', '503')");  // so the card's buttons are on screen too
    ASSERT_EQ(Js(std::string("!!(") + c.target + ")"), "true") << c.target;
    // A bubbling event made by hand, because SVG elements have no click method. It starts at the
    // icon or its stroke, so the page has to find the button from an inner element.
    Js(std::string("(") + c.target + ").dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true, view: window}))");
    EXPECT_EQ(Calls(), c.expected);
}

// Rows that expect [] show that a click elsewhere, or on a data-win value the page does not know,
// reaches no host function. The support link row cancels the default action, so the click does not
// start a mailto navigation.
INSTANTIATE_TEST_SUITE_P(
    BootPage, Clicks,
    ::testing::Values(
        ClickCase{"MinimiseButton", "document.querySelector('.bar [data-win=min]')", "[\"minimize\"]"},
        ClickCase{"MinimiseIcon", "document.querySelector('.bar [data-win=min] svg')", "[\"minimize\"]"},
        ClickCase{"MinimiseIconStroke", "document.querySelector('.bar [data-win=min] svg > *')", "[\"minimize\"]"},
        ClickCase{"MaximiseButton", "document.querySelector('.bar [data-win=max]')", "[\"toggleMaximize\"]"},
        ClickCase{"MaximiseIcon", "document.querySelector('.bar [data-win=max] svg')", "[\"toggleMaximize\"]"},
        ClickCase{"MaximiseIconStroke", "document.querySelector('.bar [data-win=max] svg > *')",
                  "[\"toggleMaximize\"]"},
        ClickCase{"CloseButton", "document.querySelector('.bar [data-win=close]')", "[\"close\"]"},
        ClickCase{"CloseIcon", "document.querySelector('.bar [data-win=close] svg')", "[\"close\"]"},
        ClickCase{"CloseIconStroke", "document.querySelector('.bar [data-win=close] svg > *')", "[\"close\"]"},
        ClickCase{"CardClose", "document.querySelector('#card [data-win=close]')", "[\"close\"]"},
        ClickCase{"DragRegionDoesNothing", "document.querySelector('.bar > :first-child')", "[]"},
        ClickCase{"MarkDoesNothing", "document.querySelector('.bar > :first-child > svg')", "[]"},
        ClickCase{"BodyDoesNothing", "document.body", "[]"},
        ClickCase{"CopyDoesNotReachTheHost", "copy", "[]"},
        ClickCase{"SupportLinkDoesNothing",
                  "(() => { supportMail.addEventListener('click', e => e.preventDefault()); return supportMail; })()",
                  "[]"},
        ClickCase{"UnknownActionDoesNothing",
                  "(() => { const b = document.createElement('button'); b.dataset.win = 'fullscreen';"
                  " document.body.append(b); return b; })()",
                  "[]"},
        ClickCase{"ChildOfCardClose",
                  "(() => { const s = document.createElement('span'); s.textContent = 'x';"
                  " document.querySelector('#card [data-win=close]').append(s); return s; })()",
                  "[\"close\"]"}),
    [](const auto& info) { return std::string(info.param.name); });

// Three clicks in one script on the same document, so the order of the recorded calls is checked
// too.
TEST_F(InHost, ButtonClickMethodWorksToo) {
    Js("document.querySelector('.bar [data-win=min]').click();"
       "document.querySelector('.bar [data-win=max]').click();"
       "document.querySelector('.bar [data-win=close]').click();");
    EXPECT_EQ(Calls(), "[\"minimize\",\"toggleMaximize\",\"close\"]");
}

class WindowFailures : public InHost, public ::testing::WithParamInterface<const char*> {};

TEST_P(WindowFailures, AreIgnored) {
    Js(std::string("__host.windowMode = '") + GetParam() + "'");
    Js("document.querySelectorAll('.bar [data-win]').forEach(b => b.click())");
    EXPECT_EQ(Calls(), "[\"minimize\",\"toggleMaximize\",\"close\"]");
    page_->LetPageRun(100);  // TearDown checks nothing went unhandled
}

INSTANTIATE_TEST_SUITE_P(BootPage, WindowFailures, ::testing::Values("reject", "throw"),
                         [](const auto& info) { return std::string(info.param); });

// ---------------------------------------------------------------------------
// Retry (a table of how the host answers)

class Retries : public InHost, public ::testing::WithParamInterface<const char*> {};

TEST_P(Retries, LeaveTheErrorAndSendConectar) {
    Js(std::string("__host.invokeMode = '") + GetParam() + "'");
    Js("mostrarErro('OFFLINE')");
    ASSERT_EQ(Shown(), "card");
    Js("retry.click()");
    // Checked straight after the click: the card must leave at once and not wait for the host's
    // answer.
    EXPECT_EQ(Js("document.body.classList.contains('erro')"), "false");
    EXPECT_EQ(Shown(), "loading");
    EXPECT_EQ(Calls(), "[\"invoke conectar {}\"]");
    page_->LetPageRun(100);  // a rejection would surface by now; TearDown checks
    // Read again after the wait, since a rejected or throwing call must not bring the card back.
    EXPECT_EQ(Shown(), "loading");
    EXPECT_EQ(Js("loadText.textContent"), "CHECKING UPDATES");
}

INSTANTIATE_TEST_SUITE_P(BootPage, Retries, ::testing::Values("resolve", "reject", "throw"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(InHost, RetryKeepsTheLastLoadingText) {
    // An update, an error and a retry in turn: the retry uncovers the loading block as the update
    // left it and does not reset its text.
    Js("mostrarAtualizacao('3.1.4'); mostrarErro('HTTP', '500'); retry.click()");
    EXPECT_EQ(Shown(), "loading");
    EXPECT_EQ(Js("loadText.textContent"), "Atualizando para a versão 3.1.4…");
}

// The TearDown check would catch an unhandled rejection: prove the probe works.
TEST_F(InHost, UnhandledRejectionsAreNoticed) {
    // The trailing undefined makes that the script's result, so the rejected promise itself is not
    // handed back to the test.
    Js("Promise.reject('sonda'); undefined");
    EXPECT_TRUE(WaitFor("__pageErrors.length === 1"));
    // Empties the recorder's own array; otherwise the check in TearDown would fail this test for
    // the rejection it caused on purpose.
    Js("__pageErrors.length = 0");
}

// ---------------------------------------------------------------------------
// Copy button (a table of clipboard behaviours)

struct CopyCase {
    const char* name;
    const char* mode;
    bool copied;
};

// Built on PageTest because the clipboard mode must be known before the view is made. Each mode
// has its own key in the pool and so its own view.
class Copies : public PageTest, public ::testing::WithParamInterface<CopyCase> {
protected:
    void SetUp() override { Open({.host = true, .clipboard = GetParam().mode, .width = 1100, .height = 720}); }
};

TEST_P(Copies, ShowCopiadoOnlyWhenTheWriteSucceeds) {
    const CopyCase& c = GetParam();
    Js("mostrarErro('HTTP', '503')");
    // Records each change of the label with the page's clock. The time Copiado stays up is then
    // measured free of the 20 ms polling, and a brief change in the failing cases leaves a trace.
    Js("window.__copyText = []; new MutationObserver(() => __copyText.push([copy.textContent, performance.now()]))"
       ".observe(copy, {childList: true, characterData: true, subtree: true});");
    Js("copy.click()");
    if (!c.copied) {
        // Long enough for a rejected write to be handled. An unchanged label and an empty record
        // together show that Copiado did not appear even for a moment.
        page_->LetPageRun(200);
        EXPECT_EQ(Js("copy.textContent"), "Copiar");
        EXPECT_EQ(Js("__copyText.length"), "0");
        return;
    }
    // Compares two JSON texts, which proves one single write holding the code exactly as the card
    // shows it.
    EXPECT_EQ(Js("JSON.stringify(__clip.writes)"), "[" + Js("JSON.stringify(errCode.textContent)") + "]");
    ASSERT_TRUE(WaitFor("copy.textContent === 'Copiado'"));
    ASSERT_TRUE(WaitFor("copy.textContent === 'Copiar'", 5000));
    // From the first change, to Copiado, to the last one, back to Copiar. The accepted range is
    // 1550 ms up to, but not including, 2600 ms.
    const double shown = std::stod(Js("__copyText.at(-1)[1] - __copyText[0][1]"));
    EXPECT_GE(shown, 1550);
    EXPECT_LT(shown, 2600);
}

INSTANTIATE_TEST_SUITE_P(BootPage, Copies,
                         ::testing::Values(CopyCase{"WriteSucceeds", "resolve", true},
                                           CopyCase{"WriteRejected", "reject", false},
                                           CopyCase{"WriteThrows", "throw", false},
                                           CopyCase{"NoClipboard", "absent", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Screenshots, for a person to look at (only with QUADREL_PAGE_SNAPSHOTS).

TEST(PageSnapshots, LoadingUpdatingAndError) {
    const char* dir = g_getenv("QUADREL_PAGE_SNAPSHOTS");
    // Skipping returns from the test here, so no window is opened in a normal run. An empty value
    // counts as not set.
    if (!dir || !*dir) GTEST_SKIP() << "set QUADREL_PAGE_SNAPSHOTS=<folder> to save screenshots";
    g_mkdir_with_parents(dir, 0755);
    const std::string base = dir;
    Page page({.host = true, .clipboard = "", .width = 1400, .height = 900});
    ASSERT_TRUE(page.Load()) << page.load_error();
    ASSERT_TRUE(page.WaitFor("document.fonts.status === 'loaded'", 5000));
    // A fixed pause with the main loop running, to let the first frames be drawn before the
    // picture is taken.
    SpinUntil([] { return false; }, 300);
    EXPECT_TRUE(page.Snapshot(base + "/loading.png"));
    page.Eval("mostrarAtualizacao('0.1.12'); progressoAtualizacao(62)");
    // 62% of the 180-pixel track is 111.6 pixels. Waiting for it keeps the picture from catching
    // the bar in mid-transition.
    EXPECT_TRUE(page.WaitFor("Math.abs(progFill.getBoundingClientRect().width - 180 * 0.62) < 0.1", 3000));
    EXPECT_TRUE(page.Snapshot(base + "/updating.png"));
    page.Eval("mostrarErro('HTTP', '503')");
    // Waits for the end of the rise, so the card is captured at full opacity and in its final
    // place.
    EXPECT_TRUE(page.WaitFor("getComputedStyle(card).opacity === '1' && getComputedStyle(card).transform === 'none'",
                             3000));
    EXPECT_TRUE(page.Snapshot(base + "/error.png"));
    page.HoverOver(".bar [data-win=close]");
    EXPECT_TRUE(page.WaitFor("getComputedStyle(document.querySelector('.bar [data-win=close]')).backgroundColor "
                             "=== 'rgb(196, 43, 28)'",
                             3000));
    EXPECT_TRUE(page.Snapshot(base + "/error-close-hover.png"));
    // Under Xvfb there is no window manager, so the window sits at 0,0 and
    // `import -window root` sees the same picture.
    std::printf("snapshots written to %s\n", dir);
}

}  // namespace

// The order matters: GoogleTest takes its flags out first, the environment is set before GTK
// starts, the page's path is settled before any test reads it, and the views are destroyed before
// the context they use. Bad usage, no display and a missing page each end with code 2 before any
// test runs.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // FALSE leaves a value the caller has already set. Both variables must be in place before GTK
    // is initialised and the first web process starts, as later changes would not reach them.
    g_setenv("NO_AT_BRIDGE", "1", FALSE);
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    // InitGoogleTest has removed the flags it knows, so just the program name and the page's path
    // should be left.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s [gtest flags] <path to dist/index.html>\n", argv[0]);
        return 2;
    }
    // Unlike gtk_init, this returns FALSE when there is no display, which gives the chance to
    // print a useful message.
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "no display: run under xvfb-run (see tests/page/CMakeLists.txt)\n");
        return 2;
    }
    // A file URI can be made only from an absolute path, so a relative argument is resolved
    // against the current folder first. The returned string belongs to the caller and is freed
    // once it has been copied.
    char* abs = g_canonicalize_filename(argv[1], nullptr);
    g_page_path = abs;
    g_free(abs);
    if (!g_file_test(g_page_path.c_str(), G_FILE_TEST_IS_REGULAR)) {
        std::fprintf(stderr, "no page at %s\n", g_page_path.c_str());
        return 2;
    }
    char* uri = g_filename_to_uri(g_page_path.c_str(), nullptr, nullptr);
    g_page_uri = uri;
    g_free(uri);

    // Ephemeral: nothing is kept on disk, so one run's storage or cache cannot affect the next.
    g_context = webkit_web_context_new_ephemeral();
    const int rc = RUN_ALL_TESTS();
    // Must come before the context is released, since the pooled views still use it. The test
    // result is already stored in rc.
    ViewPool().clear();
    g_object_unref(g_context);
    return rc;
}
