#pragma once

#include <string_view>

namespace quadrel_refsvc {

// The demonstration web application: one self-contained HTML page, compiled
// in from web/demo-app.html.
std::string_view demo_page_html();

}  // namespace quadrel_refsvc
