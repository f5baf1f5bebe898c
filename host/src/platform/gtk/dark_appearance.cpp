#include "platform/gtk/dark_appearance.h"

#include <gtk/gtk.h>

namespace quadrel::gtk {

namespace {
constexpr const char* PREFER_DARK = "gtk-application-prefer-dark-theme";
}

void prefer_dark_from_the_start() {
    // New settings take each property's value from its specification's
    // default before reading settings files and the desktop's own settings;
    // the class stays referenced, so the changed default holds.
    auto* settings_class = static_cast<GObjectClass*>(g_type_class_ref(GTK_TYPE_SETTINGS));
    GParamSpec* spec = g_object_class_find_property(settings_class, PREFER_DARK);
    if (spec && G_IS_PARAM_SPEC_BOOLEAN(spec)) G_PARAM_SPEC_BOOLEAN(spec)->default_value = TRUE;
}

void insist_on_dark() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    gboolean dark = FALSE;
    g_object_get(settings, PREFER_DARK, &dark, nullptr);
    if (!dark) g_object_set(settings, PREFER_DARK, TRUE, nullptr);
}

}  // namespace quadrel::gtk
