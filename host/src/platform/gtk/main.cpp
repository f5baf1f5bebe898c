// The program's entry point on Linux: the start-up itself is the host's
// (app/inicio.h), the same on every system; GTK gives what it asks.
#include "app/contexto.h"
#include "app/inicio.h"
#include "platform/gtk/gtk_shell.h"

int main(int argc, char** argv) {
    quadrel::gtk::GtkStartup startup(argc, argv);
    return quadrel::iniciar_programa(startup, quadrel::contexto_gerado());
}
