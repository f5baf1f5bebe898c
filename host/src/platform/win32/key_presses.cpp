/*
 * Offers each plain key-down the web view reports to take, with the modifiers held at that moment,
 * and marks the event handled when take returns true, which keeps it from the page.
 */
#include "platform/win32/key_presses.h"

#include <windows.h>

#include <utility>

#include "platform/win32/com_callback.h"

namespace quadrel::win32 {
namespace {

// The high bit means held; the low bit is a toggle state and is masked out.
bool down(int key) { return (::GetKeyState(key) & 0x8000) != 0; }

}  // namespace

void take_key_presses(ICoreWebView2Controller* controller, std::function<bool(UINT key, HeldKeys held)> take) {
    EventRegistrationToken token{};
    // Without the event the keys go to the page, which is all an older engine can do.
    (void)controller->add_AcceleratorKeyPressed(
        callback<ICoreWebView2AcceleratorKeyPressedEventHandler>(
            [take = std::move(take)](ICoreWebView2Controller*,
                                     ICoreWebView2AcceleratorKeyPressedEventArgs* args) -> HRESULT {
                // Starting from key up makes a failed read of the kind end as ignored, not as a
                // press.
                COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;
                UINT key = 0;
                args->get_KeyEventKind(&kind);
                args->get_VirtualKey(&key);
                if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN) return S_OK;
                const HeldKeys held{down(VK_CONTROL), down(VK_SHIFT), down(VK_MENU),
                                    down(VK_LWIN) || down(VK_RWIN)};
                if (take(key, held)) args->put_Handled(TRUE);
                return S_OK;
            }).Get(),
        &token);
}

}  // namespace quadrel::win32
