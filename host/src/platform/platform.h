// The seam between host logic and the desktop. Host code includes only this
// folder's headers; it has two real implementations, chosen by the build:
// gtk/ (GTK, WebKitGTK, D-Bus) on Linux and win32/ (Win32, WebView2) on
// Windows, and the recording double in tests/unit/. Every method here may be
// called from any thread unless it says otherwise: the implementation
// carries the request to the event-loop thread itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "result.h"

namespace quadrel::platform {

// Straight-alpha RGBA pixels, rows top to bottom.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// What the window layer reports to the host's window-event hook.
enum class WindowEvent {
    CloseRequested,
};

// A question the host puts to the user in a dialog over a window: a title,
// the question, a line under it, and two answers; the refusal is the
// default, so that Enter alone never says yes.
struct Question {
    std::string title;
    std::string text;
    std::string detail;
    std::string refuse;
    std::string accept;
};

enum class Answer {
    Accepted,
    Refused,
    Dismissed,  // closed without choosing, or gone with its window
};

using Answered = std::function<void(Answer)>;

// One top-level window with its web view.
class Window {
public:
    virtual ~Window() = default;

    virtual std::string label() const = 0;

    // Window management. Requests made from another thread are queued to the
    // event loop and reported as accepted.
    virtual Status unminimize() = 0;
    virtual Status show() = 0;
    virtual Status hide() = 0;
    virtual Status focus() = 0;
    virtual Result<bool> is_focused() = 0;
    // The informational attention request: shown until the window is focused.
    virtual Status request_attention() = 0;
    // Puts the image over the lower-right corner of the window icon (shown
    // on X11 desktops) and of the tray icon (every desktop with a tray);
    // nullopt restores the plain icons.
    virtual Status set_badge(const std::optional<RgbaImage>& image) = 0;

    // The controls a frameless window's own title bar needs.
    virtual Status minimize() = 0;
    virtual Status toggle_maximize() = 0;
    virtual Status request_close() = 0;
    virtual Status start_dragging() = 0;
    virtual Result<bool> is_maximized() = 0;

    // Web view. Script evaluation and navigation are fire-and-forget: the
    // result says only whether the request was accepted.
    virtual bool evaluate_script(std::string script) = 0;
    virtual bool navigate(std::string url) = 0;
    // Served directly on the event-loop thread; waits for it elsewhere.
    virtual Result<std::string> current_url() = 0;
    // Shows the question over the window and returns at once; answered runs
    // once, later, on the event-loop thread, also when the window goes first.
    virtual void ask(const Question& question, Answered answered) = 0;

    // Navigates back to the window's own start page, the embedded boot page.
    virtual bool show_boot_page() = 0;
    // Whether url is that boot page, for a backend that serves it on a web
    // address; one on a scheme of its own needs no answer here.
    virtual bool is_boot_page_address(const std::string& /*url*/) const { return false; }
};

// A navigation the web view is about to make, as its engine describes it.
struct Navigation {
    enum class Kind {
        Clicked,    // a link the user clicked or activated with the keyboard
        PageMade,   // redirects, scripted changes, form posts, reloads, history
        NewWindow,  // target="_blank", window.open
    };
    std::string url;
    Kind kind = Kind::PageMade;
    bool user_gesture = false;
    bool local = false;  // the window's own boot page
    // Asked for by the window's top-level document, not by a frame in it.
    // An engine that does not say (WebKitGTK) claims it only for a user's
    // action that the top-level document itself received.
    bool main_frame = false;
    // The top-level document shown when it was asked for.
    std::string page_url;
    bool page_local = false;  // that document is the boot page
};

// A main-frame load that ended without a document: the engine could not
// reach the address (refused, unresolved, timed out, TLS refused).
struct LoadFailure {
    std::string url;
    bool timed_out = false;
};

// The head of the answer a main-frame load got, once its redirects are
// over and before the engine shows it or turns it into a download.
struct DocumentAnswer {
    std::string url;  // where the redirects ended
    std::string started_at;  // the address the load began with
    int status = 0;
    bool download = false;  // the engine would save it rather than show it
    // The load is one the host or the user asked for (the window's own
    // navigation, a reload, history) rather than one the page made (a link,
    // a form, a script).
    bool window_load = false;
};

// A page asks for the camera, the microphone or both (one request of the
// page), or, for its device chooser, for the devices' names.
struct MediaRequest {
    enum class Kind { Devices, DeviceNames };
    Kind kind = Kind::Devices;
    std::string url;       // the document that asks, as the engine says
    std::string page_url;  // the top-level document it is in
    bool camera = false;
    bool microphone = false;
};

// The host's decision on one request; called once, on the event-loop thread,
// at once or after a question to the user. An engine request whose answer is
// dropped uncalled is refused.
using MediaAnswer = std::function<void(bool allowed)>;

// What a window's page does that the host decides on or is told of. Each is
// called on the event-loop thread.
struct PageEvents {
    // true: the view goes there; false: it stays where it is.
    std::function<bool(const Navigation&)> navigation;
    std::function<void(const LoadFailure&)> load_failed;
    // The page's process ended (crash, kill); url is the address it showed.
    std::function<void(const std::string& url)> page_ended;
    // A web address whose document has not begun to arrive within this time
    // is given up and reported to load_failed as timed out: the engine itself
    // would wait for ever on a server that accepts and never answers. Zero
    // waits as long as the engine does.
    std::chrono::milliseconds answer_limit{0};
    // true: the engine goes on with the answer; false: it is dropped, and
    // document_refused hears of it once the dropped load has ended, so that
    // what the host shows next is not undone by that end.
    std::function<bool(const DocumentAnswer&)> document_answer;
    std::function<void(const DocumentAnswer&)> document_refused;
    // The user's reload keys (F5, Ctrl+R), whatever the page is.
    std::function<void()> reload_requested;
    // Camera and microphone; without it every such request is refused. Every
    // other engine permission is refused by the backend unasked.
    std::function<void(const MediaRequest&, MediaAnswer)> media_requested;
};

// A response the view does not show, written to a file instead. Each is
// called on the event-loop thread.
struct DownloadEvents {
    // The file to write; nullopt cancels the download.
    std::function<std::optional<std::string>(const std::string& suggested_name)> destination;
    std::function<void(const std::string& path)> finished;
    // path is empty when the download failed before it had a file.
    std::function<void(const std::string& path)> failed;
};

// Where a page call came from, as the web engine itself reports it: the
// document's URL, checked by the window layer against the origin the calling
// document reported from the bridge's isolated world.
struct PageOrigin {
    enum class Kind {
        Local,    // the embedded boot page
        Remote,   // an http(s) page; url holds the document's address
        Unknown,  // anything that could not be attributed: refused by the host
    };
    Kind kind = Kind::Unknown;
    std::string url;
};

// Settles one page call exactly once. Safe to use from any thread.
class Reply {
public:
    virtual ~Reply() = default;
    // value_json is one JSON value: null, true, false or a string literal.
    virtual void resolve(std::string value_json) = 0;
    virtual void reject(std::string message) = 0;
};

// A text argument that crossed beside the JSON text rather than inside it,
// as its UTF-8 bytes, or, when base64_decoded, as the bytes its strict
// Base64 text stands for. The JSON text then lacks that key.
struct RawArgument {
    std::string key;
    std::string bytes;
    bool base64_decoded = false;
};

struct PageCall {
    std::string command;
    std::string args_json;
    std::string window_label;
    PageOrigin origin;
    std::shared_ptr<Reply> reply;
    std::optional<RawArgument> raw = std::nullopt;
};

// Tray icon and its menu.
struct TrayMenuItem {
    enum class Kind { Plain, Check, Separator };
    Kind kind = Kind::Plain;
    std::string id;
    std::string text;
    bool checked = false;
};

struct TraySpec {
    std::string id;
    std::string tooltip;
    std::vector<TrayMenuItem> menu;
    bool menu_on_left_click = false;
    bool with_icon = true;  // the application's window icon
};

// What the icon reports. The host acts on a left click's release alone and
// ignores the rest; no backend learns of the pointer entering or leaving.
struct TrayEvent {
    enum class Kind { Click, DoubleClick, Move };
    enum class Button { Left, Right, Middle, None };
    enum class State { Pressed, Released, None };
    Kind kind = Kind::Click;
    Button button = Button::None;
    State state = State::None;
};

class Tray {
public:
    virtual ~Tray() = default;
    virtual Status set_checked(const std::string& item_id, bool checked) = 0;
};

struct TrayHandlers {
    std::function<void(const std::string& item_id)> on_menu;
    std::function<void(const TrayEvent&)> on_event;
};

// The tray icon, or why there is none.
using TrayReady = std::function<void(Result<std::shared_ptr<Tray>>)>;

// The notification service's answer to one notification.
using NotificationDone = std::function<void(Status)>;

class Platform {
public:
    virtual ~Platform() = default;

    // The window with this label, or nullptr when there is none (never
    // created, or already destroyed).
    virtual std::shared_ptr<Window> find_window(std::string_view label) = 0;

    // Hands a desktop notification to the notification service and returns
    // at once: a service that is slow or stuck must not hold the event loop.
    // done, when given, runs once on the event-loop thread with the
    // service's answer: success, its error, or that it did not answer within
    // the platform's time limit.
    virtual void show_notification(const std::string& title, const std::string& body, NotificationDone done) = 0;

    // Queues work to the event-loop thread; never waits for it.
    virtual void run_on_main(std::function<void()> work) = 0;

    // Ends the event loop; the process exits with this code.
    virtual void exit(int code) = 0;

    // Replaces the process with a new start of the program's executable,
    // with the original arguments and this process's environment plus
    // `added` (name, value), which is how the new start learns what the old
    // one did. Returns only on failure.
    using Environment = std::vector<std::pair<std::string, std::string>>;
    virtual Status restart(const Environment& added) = 0;

    // Main thread only. Returns at once: the desktop's tray service is
    // asked without holding the event loop. ready runs once on the
    // event-loop thread with the icon, which the platform keeps until the
    // process ends, or with the reason there is none.
    virtual void create_tray(const TraySpec& spec, TrayHandlers handlers, TrayReady ready) = 0;

    // The login entry that starts the program with "--minimized".
    virtual Result<bool> autostart_enabled() = 0;
    virtual Status enable_autostart() = 0;
    virtual Status disable_autostart() = 0;

    // Makes this program the desktop's handler of links of these schemes.
    // Main thread only. Returns at once: the files are written away from the
    // event loop, which has the window to paint meanwhile; done runs once on
    // the event-loop thread with the outcome.
    using SchemesRegistered = std::function<void(Status)>;
    virtual void register_url_schemes(const std::vector<std::string>& schemes, SchemesRegistered done) = 0;

    // Shows the desktop's folder picker and blocks the calling thread, which
    // must not be the event-loop thread, until the user answers. nullopt when
    // cancelled or when the choice is not a local path.
    virtual std::optional<std::string> pick_folder(const std::string& title) = 0;

    // The program's own per-user data folder (where the kept cookies live),
    // made by whoever writes into it; empty when the system does not say.
    virtual std::string data_folder() = 0;

    // Opens the folder in the desktop's file manager without waiting for it.
    virtual Status open_folder(const std::string& path) = 0;

    // Hands an address to the desktop's default handler of its scheme (the
    // browser, the mail client) without waiting for it.
    virtual Status open_outside(const std::string& url) = 0;

    // Where the user's downloads go: the desktop's download folder, or the
    // Downloads folder in the home folder when the desktop names none.
    virtual std::string download_folder() = 0;
};

}  // namespace quadrel::platform
