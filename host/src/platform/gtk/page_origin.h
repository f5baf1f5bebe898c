#pragma once

#include <string_view>

#include "platform/platform.h"

namespace quadrel::gtk {

inline constexpr std::string_view BOOT_SCHEME = "quadrel";
inline constexpr std::string_view BOOT_HOST = "localhost";

// Attributes a call to the document that made it. The view's committed URI
// and the origin the isolated world reported must agree: a call racing a
// navigation, or one whose document cannot be told apart, is Unknown.
platform::PageOrigin attribute_origin(std::string_view view_uri, std::string_view reported_origin);

}  // namespace quadrel::gtk
