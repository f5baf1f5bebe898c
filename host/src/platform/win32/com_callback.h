// The engine's completion and event handlers are COM objects with one
// Invoke: this makes one from a function, its arguments taken from the
// interface's own Invoke.
#pragma once

#include <wrl/client.h>
#include <wrl/implements.h>

#include <functional>
#include <utility>

#include "platform/win32/webview2_sdk.h"

namespace quadrel::win32 {
namespace detail {

template <typename Interface, typename Method>
class Callback;

template <typename Interface, typename Class, typename... Args>
class Callback<Interface, HRESULT (STDMETHODCALLTYPE Class::*)(Args...)> final
    : public Microsoft::WRL::RuntimeClass<Microsoft::WRL::RuntimeClassFlags<Microsoft::WRL::ClassicCom>, Interface> {
public:
    using Function = std::function<HRESULT(Args...)>;
    explicit Callback(Function function) : function_(std::move(function)) {}
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_ ? function_(args...) : S_OK; }

private:
    Function function_;
};

}  // namespace detail

template <typename Interface>
using CallbackOf = detail::Callback<Interface, decltype(&Interface::Invoke)>;

template <typename Interface, typename F>
Microsoft::WRL::ComPtr<Interface> callback(F&& function) {
    Microsoft::WRL::ComPtr<Interface> handler;
    auto made = Microsoft::WRL::Make<CallbackOf<Interface>>(typename CallbackOf<Interface>::Function(
        std::forward<F>(function)));
    if (made) handler = made.Get();
    return handler;
}

// A text the engine handed out, freed as it asks (CoTaskMemFree).
std::wstring take_engine_text(LPWSTR text);

}  // namespace quadrel::win32
