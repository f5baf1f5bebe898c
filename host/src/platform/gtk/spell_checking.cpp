#include "platform/gtk/spell_checking.h"

#include <string>
#include <vector>

#include "app/idiomas_ortografia.h"

namespace quadrel::gtk {

void enable_spell_checking(WebKitWebContext* context) {
    std::vector<std::string> locale;
    for (const gchar* const* name = g_get_language_names(); *name; ++name) locale.emplace_back(*name);
    std::vector<std::string> languages = idiomas_ortografia(locale);
    std::vector<const gchar*> list;
    for (const auto& language : languages) list.push_back(language.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
    webkit_web_context_set_spell_checking_languages(context, list.data());
}

}  // namespace quadrel::gtk
