// One owner for every handle the Windows API hands out: released once, by the
// function its kind is released with, when the owner goes (or earlier, by
// close(), which says whether the system took it). Windows only; COM
// interfaces have Microsoft::WRL::ComPtr instead.
#pragma once

#include <windows.h>

#include <type_traits>
#include <utility>

namespace quadrel {

// Release is an empty function object that releases a handle of type T and
// returns what its system function returns.
template <typename T, typename Release>
class Handle {
public:
    Handle() = default;
    explicit Handle(T handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : handle_(other.release()) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~Handle() { close(); }

    // Null and INVALID_HANDLE_VALUE (what a failed CreateFile or
    // FindFirstFile returns) hold nothing.
    bool valid() const { return handle_ != nullptr && reinterpret_cast<void*>(handle_) != INVALID_HANDLE_VALUE; }
    explicit operator bool() const { return valid(); }
    T get() const { return handle_; }
    // For the functions that hand a handle out through a pointer; whatever
    // was held is released first.
    T* put() {
        close();
        return &handle_;
    }
    // Hands the handle over to the caller, who releases it.
    T release() { return std::exchange(handle_, T{}); }
    void reset(T handle = T{}) {
        close();
        handle_ = handle;
    }
    // Releases now: false when the system refused (a file's last writes
    // may then be lost), true also when nothing was held.
    bool close() {
        if (!valid()) {
            handle_ = T{};
            return true;
        }
        const auto result = Release{}(std::exchange(handle_, T{}));
        if constexpr (std::is_same_v<std::remove_const_t<decltype(result)>, LONG>)
            return result == ERROR_SUCCESS;  // the registry's status codes
        else
            return result != 0;  // BOOL
    }

private:
    T handle_{};
};

struct CloseKernelHandle {
    BOOL operator()(HANDLE handle) const { return ::CloseHandle(handle); }
};
struct CloseFindHandle {
    BOOL operator()(HANDLE handle) const { return ::FindClose(handle); }
};
struct CloseRegistryKey {
    LONG operator()(HKEY key) const { return ::RegCloseKey(key); }
};
struct DestroyIconHandle {
    BOOL operator()(HICON icon) const { return ::DestroyIcon(icon); }
};
struct DestroyMenuHandle {
    BOOL operator()(HMENU menu) const { return ::DestroyMenu(menu); }
};
struct DeleteGdiObject {
    BOOL operator()(HGDIOBJ object) const { return ::DeleteObject(object); }
};

// Files, pipes, events, mutexes, processes, threads, tokens.
using KernelHandle = Handle<HANDLE, CloseKernelHandle>;
// A search of FindFirstFileW.
using FindHandle = Handle<HANDLE, CloseFindHandle>;
using RegistryKey = Handle<HKEY, CloseRegistryKey>;
using IconHandle = Handle<HICON, DestroyIconHandle>;
using MenuHandle = Handle<HMENU, DestroyMenuHandle>;
using BitmapHandle = Handle<HBITMAP, DeleteGdiObject>;
using BrushHandle = Handle<HBRUSH, DeleteGdiObject>;

}  // namespace quadrel
