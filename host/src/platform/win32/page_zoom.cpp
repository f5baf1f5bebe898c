#include "platform/win32/page_zoom.h"

#include <windows.h>

#include <wrl/client.h>

#include <optional>

#include "platform/win32/com_callback.h"
#include "platform/win32/key_presses.h"
#include "window/zoom.h"

namespace quadrel::win32 {
namespace {

struct Zoom {
    Microsoft::WRL::ComPtr<ICoreWebView2Controller> controller;
    double level = 1.0;

    // Given even when the engine is there already: the level the host gave
    // is the one the engine keeps for the documents that follow, where a
    // level reached by its own wheel goes back at the next page.
    void apply(double next) {
        level = next;
        controller->put_ZoomFactor(level);
    }

    void engine_changed() {
        double now = level;
        if (FAILED(controller->get_ZoomFactor(&now))) return;
        if (auto step = passo_do_motor(level, now)) apply(zoom_seguinte(level, *step));
    }
};

std::optional<PassoZoom> step_for_key(UINT key) {
    switch (key) {
        case VK_OEM_PLUS:  // "=" and "+" on US and Brazilian keyboards, "+" on many others
        case VK_ADD: return PassoZoom::Aumentar;
        case VK_OEM_MINUS:
        case VK_SUBTRACT: return PassoZoom::Diminuir;
        case '0':
        case VK_NUMPAD0: return PassoZoom::Restaurar;
        default: return std::nullopt;
    }
}

}  // namespace

void enable_page_zoom(ICoreWebView2Controller* controller, std::shared_ptr<void>& keep) {
    auto zoom = std::make_shared<Zoom>();
    zoom->controller = controller;
    // Each start at 100 %, whatever the engine kept of an earlier run.
    zoom->apply(1.0);
    std::weak_ptr<Zoom> weak = zoom;
    take_key_presses(controller, [weak](UINT key, HeldKeys held) {
        // Shift is left out: on many layouts "+" is itself a shifted key. AltGr
        // is Ctrl + Alt to Windows, and its characters are no zoom.
        auto self = weak.lock();
        auto step = step_for_key(key);
        if (!self || !held.control || held.alt || held.windows || !step) return false;
        self->apply(zoom_seguinte(self->level, *step));
        return true;
    });
    EventRegistrationToken token{};
    (void)controller->add_ZoomFactorChanged(
        callback<ICoreWebView2ZoomFactorChangedEventHandler>([weak](ICoreWebView2Controller*, IUnknown*) -> HRESULT {
            if (auto self = weak.lock()) self->engine_changed();
            return S_OK;
        }).Get(),
        &token);
    keep = std::move(zoom);
}

}  // namespace quadrel::win32
