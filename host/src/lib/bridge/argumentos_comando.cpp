/*
 * Turns a command's JSON text, plus at most one raw argument, into values typed by key. ler
 * measures the nesting first, parses next, and checks the raw argument against the parsed object
 * before keeping both. The typed readers then go through exigir, which serves only the JSON
 * object, or, for texto and base64_decodificado, look at the raw argument first. Every mismatch
 * ends in recusar, whose exception leaves the command's body at that point. References and views
 * handed out point into this object and last no longer than it does.
 */
#include "bridge/argumentos_comando.h"

#include <limits>

#include <sodium.h>

#include "util/texto.h"

namespace quadrel {
namespace {

// Far beyond any real argument object; keeps a hostile page from making the
// parser and the value's destructor walk millions of levels.
constexpr std::size_t PROFUNDIDADE_MAXIMA = 64;

}  // namespace

// Brackets inside strings do not count, and a backslash hides the character after it, so
// {"a":["]"]} measures 2. Unbalanced text still gets a number: a closing bracket at level 0 is
// ignored, and judging the syntax is left to the parser.
std::size_t profundidade_json(std::string_view json) {
    std::size_t atual = 0, maxima = 0;
    bool em_texto = false, escapado = false;
    for (char c : json) {
        if (em_texto) {
            if (escapado) escapado = false;
            else if (c == '\\') escapado = true;
            else if (c == '"') em_texto = false;
        } else if (c == '"') {
            em_texto = true;
        } else if (c == '[' || c == '{') {
            maxima = std::max(maxima, ++atual);
        } else if ((c == ']' || c == '}') && atual > 0) {
            --atual;
        }
    }
    return maxima;
}

Result<ArgumentosComando> ArgumentosComando::ler(std::string_view comando, std::string_view json,
                                                 std::optional<platform::RawArgument> bruto) {
    // Level 64 passes and 65 is refused. This has to come before the parse, which would otherwise
    // already have built the deep value.
    if (profundidade_json(json) > PROFUNDIDADE_MAXIMA)
        return Erro{"Argumentos inválidos para o comando \"" + std::string(comando) + "\": aninhamento excessivo."};
    ArgumentosComando args;
    args.comando_ = std::string(comando);
    // With exceptions turned off, a syntax error comes back as a discarded value, which the test
    // below picks up.
    args.valor_ = nlohmann::json::parse(json, nullptr, false);
    // A raw argument stands where the JSON text would have held a string:
    // the same refusal as for that text when the two cannot make one object.
    const bool malformado =
        args.valor_.is_discarded() ||
        (bruto && (!args.valor_.is_object() || args.valor_.contains(bruto->key) ||
                   (!bruto->base64_decoded && !utf8_valido(bruto->bytes))));
    if (malformado)
        return Erro{"Argumentos inválidos para o comando \"" + std::string(comando) + "\": JSON malformado."};
    args.bruto_ = std::move(bruto);
    return args;
}

void ArgumentosComando::recusar(const char* chave, const char* tipo) const {
    throw ArgumentoInvalido("Argumento inválido para o comando \"" + comando_ + "\": a chave \"" + chave +
                            "\" deve ser " + tipo + ".");
}

// The reference points into valor_. Since recusar never returns, the end iterator is not
// dereferenced when the key is absent.
const nlohmann::json& ArgumentosComando::exigir(const char* chave, const char* tipo) const {
    // A raw argument is a text: every other type refuses it.
    if (!valor_.is_object() || e_bruto(chave)) recusar(chave, tipo);
    auto it = valor_.find(chave);
    if (it == valor_.end()) recusar(chave, tipo);
    return *it;
}

// A raw argument that arrived as text is returned as it is. One that arrived decoded is encoded
// back to Base64 on the first request and kept, so that later calls return a reference to the same
// string.
const std::string& ArgumentosComando::texto(const char* chave) const {
    if (e_bruto(chave)) {
        if (!bruto_->base64_decoded) return bruto_->bytes;
        if (!bruto_como_texto_) {
            const auto& bytes = bruto_->bytes;
            // The length includes the terminating NUL: 3 bytes need 5 characters here, and 4
            // remain after the pop_back.
            std::string texto(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
            sodium_bin2base64(texto.data(), texto.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                              bytes.size(), sodium_base64_VARIANT_ORIGINAL);
            texto.pop_back();  // the terminating NUL
            bruto_como_texto_ = std::move(texto);
        }
        return *bruto_como_texto_;
    }
    const char* tipo = "um texto";
    const auto& v = exigir(chave, tipo);
    if (!v.is_string()) recusar(chave, tipo);
    return v.get_ref<const std::string&>();
}

std::optional<std::string_view> ArgumentosComando::base64_decodificado(const char* chave) const {
    if (e_bruto(chave) && bruto_->base64_decoded) return std::string_view(bruto_->bytes);
    // Called for its type check alone: a missing or non-text key throws here, so nullopt means
    // that the text exists and texto can fetch it.
    texto(chave);
    return std::nullopt;
}

// A negative literal is stored as a signed number, so -1 fails the unsigned test; 4294967296
// passes that test but fails the range. The value is read as 64 bits first, so the comparison
// happens before anything is cut off.
std::uint32_t ArgumentosComando::inteiro_u32(const char* chave) const {
    const char* tipo = "um inteiro de 0 a 4294967295";
    const auto& v = exigir(chave, tipo);
    // A JSON number written with a fraction or an exponent is a float here,
    // even 64.0: only integer literals are integers.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max())
        return static_cast<std::uint32_t>(v.get<std::uint64_t>());
    recusar(chave, tipo);
}

bool ArgumentosComando::booleano(const char* chave) const {
    const char* tipo = "true ou false";
    const auto& v = exigir(chave, tipo);
    if (!v.is_boolean()) recusar(chave, tipo);
    return v.get<bool>();
}

// One bad item refuses the whole list: [0, 255] gives two bytes, while [0, 256] and [-1] throw. An
// empty list gives an empty vector.
std::vector<std::uint8_t> ArgumentosComando::bytes(const char* chave) const {
    const char* tipo = "uma lista de inteiros de 0 a 255";
    const auto& v = exigir(chave, tipo);
    if (!v.is_array()) recusar(chave, tipo);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(v.size());
    for (const auto& item : v) {
        if (!item.is_number_unsigned() || item.get<std::uint64_t>() > 255) recusar(chave, tipo);
        bytes.push_back(static_cast<std::uint8_t>(item.get<std::uint64_t>()));
    }
    return bytes;
}

}  // namespace quadrel
