// The WebView2 SDK as this program includes it: the SDK's headers with the
// interface IIDs declared to MinGW's __uuidof before anything instantiates a
// template that asks for them (cmake/WebView2Sdk.cmake), and with flag
// operators usable in constant expressions, as the Windows SDK's are and as
// WebView2EnvironmentOptions.h needs them (MinGW's are plain inline).
#pragma once

#include <windows.h>

#include <type_traits>

#undef DEFINE_ENUM_FLAG_OPERATORS
#define DEFINE_ENUM_FLAG_OPERATORS(T)                                                                        \
    extern "C++" {                                                                                           \
    constexpr T operator|(T a, T b) { return T(std::underlying_type_t<T>(a) | std::underlying_type_t<T>(b)); } \
    constexpr T operator&(T a, T b) { return T(std::underlying_type_t<T>(a) & std::underlying_type_t<T>(b)); } \
    constexpr T operator^(T a, T b) { return T(std::underlying_type_t<T>(a) ^ std::underlying_type_t<T>(b)); } \
    constexpr T operator~(T a) { return T(~std::underlying_type_t<T>(a)); }                                  \
    inline T& operator|=(T& a, T b) { return a = a | b; }                                                    \
    inline T& operator&=(T& a, T b) { return a = a & b; }                                                    \
    inline T& operator^=(T& a, T b) { return a = a ^ b; }                                                    \
    }

#include <WebView2.h>
#include <webview2_uuids.h>

#include <WebView2EnvironmentOptions.h>
