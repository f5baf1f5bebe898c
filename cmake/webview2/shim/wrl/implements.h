// The part of the Windows Runtime C++ Template Library that the WebView2 SDK's
// WebView2EnvironmentOptions.h builds its COM classes on, which MinGW-w64 does
// not ship (it has wrl/client.h with ComPtr only): RuntimeClass with a list
// of interfaces, Implements for a list nested in it, and Make. Classic COM
// only; QueryInterface answers IUnknown and exactly the listed interfaces,
// as the original does without ChainInterfaces.
#pragma once

#include <unknwn.h>
#include <wrl/client.h>

#include <atomic>
#include <new>
#include <utility>

namespace Microsoft::WRL {

enum RuntimeClassType { WinRt = 0x1, ClassicCom = 0x2, WinRtClassicComMix = 0x3 };

template <unsigned int flags>
struct RuntimeClassFlags {
    static constexpr unsigned int value = flags;
};

namespace Details {

// A list of interfaces nested in another is searched in place.
template <typename X>
concept InterfaceList = requires(X& x, REFIID riid) { x.CanCastTo(riid); };

template <typename X, typename Self>
void* cast_one(Self* self, REFIID riid) {
    if constexpr (InterfaceList<X>) {
        return static_cast<X*>(self)->CanCastTo(riid);
    } else {
        return IsEqualGUID(riid, __uuidof(X)) ? static_cast<void*>(static_cast<X*>(self)) : nullptr;
    }
}

template <typename X, typename Self>
IUnknown* unknown_of(Self* self) {
    if constexpr (InterfaceList<X>) {
        return static_cast<X*>(self)->CastToUnknown();
    } else {
        return static_cast<X*>(self);
    }
}

template <typename First, typename...>
struct first_of {
    using type = First;
};

}  // namespace Details

template <typename Flags, typename... Interfaces>
class Implements : public Interfaces... {
    static_assert(Flags::value == ClassicCom, "only classic COM classes are supported");
    static_assert(sizeof...(Interfaces) > 0, "a COM class implements at least one interface");

public:
    // This object as the listed interface riid names, or nullptr.
    void* CanCastTo(REFIID riid) {
        void* found = nullptr;
        ((found = found ? found : Details::cast_one<Interfaces>(this, riid)), ...);
        return found;
    }

    // The one IUnknown that identifies the object: the first interface's.
    IUnknown* CastToUnknown() {
        return Details::unknown_of<typename Details::first_of<Interfaces...>::type>(this);
    }
};

template <typename Flags, typename... Interfaces>
class RuntimeClass : public Implements<Flags, Interfaces...> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = IsEqualGUID(riid, IID_IUnknown) ? this->CastToUnknown() : this->CanCastTo(riid);
        if (!*object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }

    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    RuntimeClass() = default;
    virtual ~RuntimeClass() = default;

private:
    std::atomic<ULONG> references_{1};
};

// A new object owned by the returned pointer; empty when memory ran out.
// The new object's own reference is handed over as it is: MinGW's
// ComPtr::Attach adds a reference (the original's does not), which would
// keep every object made here alive for ever.
template <typename T, typename... Arguments>
ComPtr<T> Make(Arguments&&... arguments) {
    ComPtr<T> object;
    *object.GetAddressOf() = new (std::nothrow) T(std::forward<Arguments>(arguments)...);
    return object;
}

}  // namespace Microsoft::WRL
