/*
 * Carries a launcher's activation token from a second launch to the running copy. A GtkApplication
 * subclass overrides one virtual function to add the token to the platform data sent with the
 * launch. The running copy then reads it back from the command line it receives. Both ends share
 * the same key constants, so the names must stay in step.
 */
#include "platform/gtk/application_object.h"

#include "platform/gtk/wayland_activation.h"

namespace quadrel::gtk {
namespace {

constexpr const char* TOKEN_KEY = "activation-token";
constexpr const char* STARTUP_ID_KEY = "desktop-startup-id";

struct QuadrelApplication {
    GtkApplication parent;
};
struct QuadrelApplicationClass {
    GtkApplicationClass parent_class;
};

GType quadrel_application_get_type();
G_DEFINE_TYPE(QuadrelApplication, quadrel_application, GTK_TYPE_APPLICATION)

// Runs in the launch that hands over (and in the first one, harmlessly):
// GTK sends DESKTOP_STARTUP_ID itself, the newer variable is added here.
void add_platform_data(GApplication* app, GVariantBuilder* builder) {
    // Chaining up first keeps the entries GTK adds itself, among them the startup id that
    // handed_over_token falls back on.
    G_APPLICATION_CLASS(quadrel_application_parent_class)->add_platform_data(app, builder);
    const std::string& token = launch_activation_token();
    // The builder takes over the floating reference of the new string, so there is nothing to
    // unref here.
    if (!token.empty()) g_variant_builder_add(builder, "{sv}", TOKEN_KEY, g_variant_new_string(token.c_str()));
}

void quadrel_application_class_init(QuadrelApplicationClass* klass) {
    G_APPLICATION_CLASS(klass)->add_platform_data = add_platform_data;
}

void quadrel_application_init(QuadrelApplication*) {}

}  // namespace

GtkApplication* new_application(const char* id) {
    return GTK_APPLICATION(g_object_new(quadrel_application_get_type(), "application-id", id, "flags",
                                        G_APPLICATION_HANDLES_COMMAND_LINE, nullptr));
}

std::string handed_over_token(GApplicationCommandLine* command_line) {
    // Returns a full reference or null, hence the early return and the unref below.
    GVariant* data = g_application_command_line_get_platform_data(command_line);
    if (!data) return {};
    std::string token;
    for (const char* key : {TOKEN_KEY, STARTUP_ID_KEY}) {
        const char* value = nullptr;
        // "&s" borrows the text from data, so it is copied into token before data is released. An
        // empty first value leaves token empty and lets the second key be tried.
        if (token.empty() && g_variant_lookup(data, key, "&s", &value) && value) token = value;
    }
    g_variant_unref(data);
    return token;
}

}  // namespace quadrel::gtk
