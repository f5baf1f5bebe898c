// The GTK side of the two folder operations, with real GTK and GIO: the
// folder picker under a real (virtual) display, driven the way a user
// would, and the file manager launch through a default handler installed
// in a private XDG environment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "platform/gtk/file_manager.h"
#include "platform/gtk/folder_picker.h"
#include "support/backup_fixture.h"

namespace quadrel::testing {
namespace {

// Set up in main(), before GTK or GIO read the environment.
struct Ambiente {
    PastaTemporaria xdg;
    fs::path registro;  // one line per folder the test handler was asked to open
    std::optional<std::string> sem_tela;
};
Ambiente* ambiente = nullptr;

// Runs the event loop on this (the main) thread until the condition holds.
bool girar_ate(const std::function<bool()>& condicao, std::chrono::seconds limite = std::chrono::seconds(20)) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (!condicao()) {
        if (std::chrono::steady_clock::now() > fim) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    return true;
}

GtkFileChooserDialog* dialogo_aberto() {
    GtkFileChooserDialog* achado = nullptr;
    GList* janelas = gtk_window_list_toplevels();
    for (GList* j = janelas; j; j = j->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(j->data) && gtk_widget_get_mapped(GTK_WIDGET(j->data)))
            achado = GTK_FILE_CHOOSER_DIALOG(j->data);
    g_list_free(janelas);
    return achado;
}

// The picker on a worker thread, as the backup command calls it; the test
// answers the dialog from the main thread.
class SeletorDePasta : public ::testing::Test {
protected:
    void SetUp() override {
        if (ambiente->sem_tela) GTEST_SKIP() << "no display for GTK: " << *ambiente->sem_tela;
    }

    void perguntar(const std::string& titulo) {
        trabalhador_ = std::thread([this, titulo] {
            resposta_ = quadrel::gtk::pick_local_folder(titulo);
            respondeu_ = true;
            g_main_context_wakeup(nullptr);
        });
    }

    GtkFileChooserDialog* esperar_dialogo() {
        GtkFileChooserDialog* dialogo = nullptr;
        if (!girar_ate([&] { return (dialogo = dialogo_aberto()) != nullptr; })) {
            ADD_FAILURE() << "the folder dialog never appeared";
            std::_Exit(1);  // the worker is blocked for ever
        }
        return dialogo;
    }

    std::optional<std::string> esperar_resposta() {
        if (!girar_ate([&] { return respondeu_.load(); })) {
            ADD_FAILURE() << "the picker never answered";
            std::_Exit(1);
        }
        trabalhador_.join();
        // Let the dialog go before the next test looks for one.
        girar_ate([] { return dialogo_aberto() == nullptr; });
        return resposta_;
    }

    void aceitar_pasta(GtkFileChooserDialog* dialogo, const fs::path& pasta) {
        ASSERT_TRUE(gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialogo), pasta.c_str()));
        ASSERT_TRUE(girar_ate([&] {
            gchar* atual = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialogo));
            bool pronto = atual && pasta == atual;
            g_free(atual);
            return pronto;
        }));
        GtkWidget* abrir = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialogo), GTK_RESPONSE_ACCEPT);
        ASSERT_NE(abrir, nullptr);
        gtk_button_clicked(GTK_BUTTON(abrir));
    }

private:
    std::thread trabalhador_;
    std::atomic<bool> respondeu_{false};
    std::optional<std::string> resposta_;
};

TEST_F(SeletorDePasta, ShowsAFolderDialogWithTheTitleAndNoParent) {
    perguntar("Pasta do backup local");
    auto* dialogo = esperar_dialogo();
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialogo)), "Pasta do backup local");
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialogo)), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialogo)), nullptr);
    EXPECT_FALSE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(dialogo)));
    gtk_dialog_response(GTK_DIALOG(dialogo), GTK_RESPONSE_CANCEL);
    EXPECT_EQ(esperar_resposta(), std::nullopt);
}

TEST_F(SeletorDePasta, EscapeAnswersNothing) {
    perguntar("Pasta do backup local");
    auto* dialogo = esperar_dialogo();
    // Escape reaches the dialog through its key bindings, as a user's would.
    GdkEvent* tecla = gdk_event_new(GDK_KEY_PRESS);
    tecla->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(dialogo))));
    tecla->key.keyval = GDK_KEY_Escape;
    // Key bindings are matched by hardware key code, as for a real key.
    GdkKeymapKey* teclas = nullptr;
    gint quantas = 0;
    ASSERT_TRUE(gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                                  GDK_KEY_Escape, &teclas, &quantas));
    tecla->key.hardware_keycode = static_cast<guint16>(teclas[0].keycode);
    tecla->key.group = static_cast<guint8>(teclas[0].group);
    g_free(teclas);
    tecla->key.time = GDK_CURRENT_TIME;
    gdk_event_set_device(tecla, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(tecla);
    gdk_event_free(tecla);
    EXPECT_EQ(esperar_resposta(), std::nullopt);
}

TEST_F(SeletorDePasta, AcceptedFolderComesBackAsItsFullPath) {
    PastaTemporaria base;
    fs::create_directory(base / "Cópias do Quadrel");
    perguntar("Pasta do backup local");
    aceitar_pasta(esperar_dialogo(), base / "Cópias do Quadrel");
    EXPECT_EQ(esperar_resposta(), (base / "Cópias do Quadrel").string());
}

TEST_F(SeletorDePasta, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    PastaTemporaria base;
    const std::string nome = "velha-\xe9poca";  // Latin-1 "é": not UTF-8
    fs::create_directory(base / nome);
    perguntar("Pasta do backup local");
    aceitar_pasta(esperar_dialogo(), base / nome);
    EXPECT_EQ(esperar_resposta(), base.str() + "/velha-\xef\xbf\xbdpoca");
}

TEST_F(SeletorDePasta, OnTheEventLoopThreadItAnswersAtOnceInsteadOfWaitingForever) {
    std::atomic<bool> feito{false};
    std::optional<std::string> resposta = "não respondeu";
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer dados) -> gboolean {
            auto* par = static_cast<std::pair<std::atomic<bool>*, std::optional<std::string>*>*>(dados);
            *par->second = quadrel::gtk::pick_local_folder("Pasta do backup local");
            *par->first = true;
            return G_SOURCE_REMOVE;
        },
        new std::pair<std::atomic<bool>*, std::optional<std::string>*>(&feito, &resposta),
        [](gpointer dados) { delete static_cast<std::pair<std::atomic<bool>*, std::optional<std::string>*>*>(dados); });
    ASSERT_TRUE(girar_ate([&] { return feito.load(); }));
    EXPECT_EQ(resposta, std::nullopt);
    EXPECT_EQ(dialogo_aberto(), nullptr);
}

std::vector<std::string> pastas_abertas() {
    auto texto = ler(ambiente->registro);
    std::vector<std::string> linhas;
    if (!texto) return linhas;
    std::istringstream in(*texto);
    for (std::string linha; std::getline(in, linha);) {
        // GIO hands a local folder to the handler as a path or as a file://
        // URI, depending on the handler; either must name the same folder.
        if (linha.rfind("file://", 0) == 0) {
            gchar* caminho = g_filename_from_uri(linha.c_str(), nullptr, nullptr);
            linha = caminho ? caminho : "not a file URI: " + linha;
            g_free(caminho);
        }
        linhas.push_back(linha);
    }
    return linhas;
}

TEST(GerenciadorDeArquivos, LaunchesTheDefaultHandlerOnTheFolder) {
    PastaTemporaria base;
    fs::create_directory(base / "minha pasta ç");
    const std::string esperado = (base / "minha pasta ç").string();

    auto s = quadrel::gtk::open_in_file_manager((base / "minha pasta ç").string());
    ASSERT_TRUE(s.ok()) << s.mensagem();
    // A relative path is taken against the current directory.
    const fs::path antes = fs::current_path();
    fs::current_path(base.caminho());
    s = quadrel::gtk::open_in_file_manager("minha pasta ç");
    fs::current_path(antes);
    ASSERT_TRUE(s.ok()) << s.mensagem();

    ASSERT_TRUE(girar_ate([] { return pastas_abertas().size() >= 2; })) << "the handler was not started";
    EXPECT_EQ(pastas_abertas(), (std::vector<std::string>{esperado, esperado}));
}

// The handler: a script that notes the URI it was given.
void instalar_gerenciador_de_teste(const fs::path& xdg) {
    const fs::path script = xdg / "bin/abrir-pasta";
    gravar(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + ambiente->registro.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    gravar(xdg / "data/applications/quadrel-teste-pastas.desktop",
           "[Desktop Entry]\nType=Application\nName=Pastas de teste\nExec=" + script.string() +
               " %u\nMimeType=inode/directory;\nNoDisplay=true\n");
    gravar(xdg / "config/mimeapps.list", "[Default Applications]\ninode/directory=quadrel-teste-pastas.desktop\n");
}

}  // namespace
}  // namespace quadrel::testing

int main(int argc, char** argv) {
    using namespace quadrel::testing;
    Ambiente dados;
    ambiente = &dados;
    const fs::path xdg = dados.xdg.caminho();
    dados.registro = xdg / "abertas.txt";
    // Only this test's handler, settings and recent files: nothing of the
    // machine's user is read or written.
    ::setenv("HOME", xdg.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (xdg / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (xdg / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (xdg / "cache").c_str(), 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::setenv("GTK_USE_PORTAL", "0", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    instalar_gerenciador_de_teste(xdg);
    if (!gtk_init_check(&argc, &argv)) dados.sem_tela = "gtk_init_check failed (DISPLAY unset or unreachable)";
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
