// A page's command call: the command name (the input's first byte picks one
// of the host's commands or a name that is none) and the arguments' JSON
// text (the rest). Every command's keys are typed in the order its body
// reads them: a refusal names the command and the key, nothing but that
// refusal leaves the typing, and an accepted value is the one the JSON
// text holds. The commands whose bodies only touch the window and the
// notification service also go through the dispatcher with an application
// on the recording platform: exactly one answer, the typing's refusal word
// for word when there is one, and then no body run at all.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/aplicacao.h"
#include "bridge/argumentos_comando.h"
#include "bridge/despachante.h"
#include "fuzz_support.h"
#include "signals/sinais.h"
#include "support/recording_platform.h"
#include "support/recording_reply.h"
#include "util/texto.h"

namespace {

using namespace quadrel;
using fuzz::exigir;
using nlohmann::json;

enum class Tipo { Texto, Inteiro, Booleano, Bytes };
struct Chave {
    const char* nome;
    Tipo tipo;
};
struct Assinatura {
    const char* comando;
    std::vector<Chave> chaves;  // in the order the body reads them
    bool pelo_despachante;      // safe to run here: window and notification only
};

const std::vector<Assinatura>& comandos() {
    static const std::vector<Assinatura> lista = {
        {"conectar", {}, false},
        {"notificar", {{"titulo", Tipo::Texto}, {"corpo", Tipo::Texto}}, true},
        {"chamar_atencao", {}, true},
        {"definir_selo", {{"rgba", Tipo::Bytes}, {"largura", Tipo::Inteiro}, {"altura", Tipo::Inteiro}}, true},
        {"instalar_atualizacao", {}, false},
        {"backup_pick_folder", {}, false},
        {"backup_write",
         {{"root", Tipo::Texto}, {"rel", Tipo::Texto}, {"data", Tipo::Texto}, {"binary", Tipo::Booleano}},
         false},
        {"backup_open_folder", {{"root", Tipo::Texto}}, false},
        // Not a command: the dispatcher must leave the call alone.
        {"notificar ", {}, true},
    };
    return lista;
}

bool contem(const std::string& texto, const std::string& parte) { return texto.find(parte) != std::string::npos; }

// Types every key; the refusal message, or "" when all were accepted.
std::string tipar(const Assinatura& a, const ArgumentosComando& args, const json& valor) {
    for (const Chave& k : a.chaves) {
        try {
            switch (k.tipo) {
                case Tipo::Texto: {
                    const std::string texto = args.texto(k.nome);
                    exigir(valor.at(k.nome) == texto, "a text that is not the JSON's");
                    break;
                }
                case Tipo::Inteiro: {
                    const std::uint32_t n = args.inteiro_u32(k.nome);
                    // The literal written in the text, not a float that happens to be whole.
                    exigir(valor.at(k.nome).dump() == std::to_string(n), "an integer that is not the JSON's literal");
                    break;
                }
                case Tipo::Booleano: {
                    const bool sim = args.booleano(k.nome);
                    exigir(valor.at(k.nome) == sim, "a boolean that is not the JSON's");
                    break;
                }
                case Tipo::Bytes: {
                    const auto bytes = args.bytes(k.nome);
                    const json& lista = valor.at(k.nome);
                    exigir(lista.is_array() && lista.size() == bytes.size(), "bytes that are not the JSON's list");
                    for (std::size_t i = 0; i < bytes.size(); ++i)
                        exigir(lista[i].dump() == std::to_string(bytes[i]), "a byte that is not the JSON's literal");
                    break;
                }
            }
        } catch (const ArgumentoInvalido& e) {
            const std::string mensagem = e.what();
            exigir(contem(mensagem, std::string("\"") + a.comando + "\""), "a refusal that does not name the command");
            exigir(contem(mensagem, std::string("\"") + k.nome + "\""), "a refusal that does not name the key");
            return mensagem;
        }
    }
    return "";
}

struct Bancada {
    std::shared_ptr<testing::RecordingPlatform> plataforma = std::make_shared<testing::RecordingPlatform>();
    std::shared_ptr<testing::RecordingWindow> janela = plataforma->add_window("main");
    AppHandle app = std::make_shared<Aplicacao>(plataforma, Configuracao{}, std::vector<std::string>{"quadrel"});
};

void despachar_e_conferir(const Assinatura& a, std::string_view args_json, bool reconhecido,
                          const std::string& recusa) {
    static Bancada bancada;
    bancada.plataforma->log->clear();
    bancada.plataforma->notices.clear();
    auto resposta = std::make_shared<testing::RecordingReply>();
    platform::PageCall chamada{a.comando, std::string(args_json), "main",
                               {platform::PageOrigin::Kind::Local, "quadrel://localhost/"}, resposta};
    exigir(despachar(bancada.app, chamada) == reconhecido, "the dispatcher took a call that is no command");
    if (!reconhecido) {
        exigir(resposta->settle_count() == 0, "a call left alone was answered");
        return;
    }
    exigir(resposta->settle_count() == 1, "a command call did not get exactly one answer");
    const auto answer = resposta->wait(std::chrono::milliseconds(0));
    if (!recusa.empty()) {
        exigir(!answer->ok && answer->text == recusa, "the answer is not the typing's refusal");
        exigir(bancada.plataforma->log->snapshot().empty(), "a refused call reached the platform");
        return;
    }
    if (std::string_view(a.comando) == "notificar") {
        const json valor = json::parse(args_json);
        exigir(bancada.plataforma->notices.size() == 1, "an accepted notification was not shown once");
        // Control characters never reach the notification service (their own
        // rule has its unit tests); what is left is the page's, shortened.
        exigir(bancada.plataforma->notices[0].title ==
                   primeiros_pontos_de_codigo(sem_caracteres_de_controle(valor.at("titulo").get<std::string>()),
                                              LIMITE_TITULO),
               "the notification's title is not the page's, shortened");
    }
}

// The upload path may carry one text key beside the JSON text: for each
// text key of the signature that the input holds as a string, the typing
// must refuse or accept exactly as with the key inside.
void conferir_bruto(const Assinatura& a, std::string_view args_json, const std::string& recusa_json) {
    const json valor = json::parse(args_json, nullptr, false);
    if (valor.is_discarded() || !valor.is_object() || profundidade_json(args_json) > 64) return;
    for (const Chave& k : a.chaves) {
        auto it = valor.find(k.nome);
        if (k.tipo != Tipo::Texto || it == valor.end() || !it->is_string()) continue;
        json resto = valor;
        resto.erase(k.nome);
        platform::RawArgument bruto{k.nome, it->get<std::string>(), false};
        auto args = ArgumentosComando::ler(a.comando, resto.dump(), std::move(bruto));
        exigir(static_cast<bool>(args), "a raw text the JSON text held was refused");
        exigir(tipar(a, args.valor(), valor) == recusa_json, "a raw text typed otherwise than inside the JSON");
    }
}

// Raw bytes are taken exactly when the JSON parser takes them inside a
// string (where nothing in them is JSON syntax).
void conferir_utf8(std::string_view bytes) {
    for (unsigned char c : bytes)
        if (c < 0x20 || c == '"' || c == '\\') return;
    const bool parser = !json::parse("\"" + std::string(bytes) + "\"", nullptr, false).is_discarded();
    exigir(utf8_valido(bytes) == parser, "UTF-8 judged otherwise than by the JSON parser");
    const bool aceito = static_cast<bool>(
        ArgumentosComando::ler("notificar", "{}", platform::RawArgument{"corpo", std::string(bytes), false}));
    exigir(aceito == parser, "raw bytes taken otherwise than their UTF-8 says");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    if (tamanho == 0) return 0;
    const Assinatura& a = comandos()[dados[0] % comandos().size()];
    const std::string_view args_json(reinterpret_cast<const char*>(dados + 1), tamanho - 1);
    const bool reconhecido = std::string_view(a.comando) != "notificar ";

    std::string recusa;
    auto args = ArgumentosComando::ler(a.comando, args_json);
    if (!args) {
        recusa = args.mensagem();
        exigir(contem(recusa, std::string("\"") + a.comando + "\""), "a refusal that does not name the command");
    } else {
        const json valor = json::parse(args_json, nullptr, false);
        exigir(!valor.is_discarded(), "accepted arguments that are not JSON");
        recusa = tipar(a, args.valor(), valor);
    }
    if (a.pelo_despachante) despachar_e_conferir(a, args_json, reconhecido, recusa);
    conferir_bruto(a, args_json, recusa);
    conferir_utf8(args_json);
    return 0;
}
