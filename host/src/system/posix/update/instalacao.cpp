/*
 * Installs an update by replacing the executable on disk and restarting. aplicar_pacote finds the
 * installed path, has substituir_executavel write the package to a temporary file in the same
 * folder and rename it over the old name, then asks the platform to restart. Each step runs only
 * if the one before succeeded, and a failure before the rename leaves the old program as it was.
 */
#include "update/instalacao.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>
#include <random>
#include <system_error>

#include "update/versao_instalada.h"
#include "util/descritor.h"
#include "util/escrita_arquivo.h"
#include "util/pasta_gravavel.h"

namespace quadrel {
namespace {

constexpr int TENTATIVAS_DE_NOME = 16;
constexpr std::string_view SUFIXO_APAGADO = " (deleted)";

// The 64 random bits become 16 hex digits, zero-padded, plus the terminator: a value of 255 ends
// the name in 00000000000000ff.
std::string nome_temporario(const std::string& nome) {
    static thread_local std::mt19937_64 gerador{std::random_device{}()};
    char sufixo[17];
    std::snprintf(sufixo, sizeof sufixo, "%016llx", static_cast<unsigned long long>(gerador()));
    return "." + nome + ".atualizacao-" + sufixo;
}

}  // namespace

Result<std::string> caminho_do_executavel_em_uso() {
    char caminho[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", caminho, sizeof caminho);
    // readlink truncates without an error and adds no terminator, so a full buffer counts as
    // failure.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof caminho)
        return Erro{"Não foi possível localizar o executável do programa."};
    std::string texto(caminho, static_cast<std::size_t>(n));
    // Linux adds this mark once the running file has been unlinked or replaced by a rename.
    if (texto.ends_with(SUFIXO_APAGADO)) texto.resize(texto.size() - SUFIXO_APAGADO.size());
    return texto;
}

Status substituir_executavel(const std::string& caminho, std::span<const std::uint8_t> pacote) {
    const std::size_t barra = caminho.rfind('/');
    const std::string pasta = pasta_de(caminho);
    const std::string nome = barra == std::string::npos ? caminho : caminho.substr(barra + 1);
    auto falha = [&pasta](int numero) {
        return Erro{"Não foi possível instalar a atualização em " + pasta + ": " +
                    std::system_category().message(numero) + "."};
    };
    // A path ending in '/' leaves no file name to replace.
    if (nome.empty()) return falha(EISDIR);

    Descritor dir(::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valido()) return falha(errno);

    Descritor arquivo;
    // Declared after dir, so it is destroyed while that descriptor is still open.
    std::optional<Temporario> temporario;
    for (int tentativa = 0; tentativa < TENTATIVAS_DE_NOME && !arquivo.valido(); ++tentativa) {
        std::string nome_tmp = nome_temporario(nome);
        // Owner-only until complete: nobody runs a half-written program.
        arquivo = Descritor(
            ::openat(dir.get(), nome_tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
        // Only a name already taken earns another try; other errors end the loop.
        if (arquivo.valido())
            temporario.emplace(dir.get(), std::move(nome_tmp));
        else if (errno != EEXIST)
            return falha(errno);
    }
    if (!arquivo.valido()) return falha(EEXIST);

    if (int erro = escrever_tudo(arquivo.get(), pacote.data(), pacote.size())) return falha(erro);
    if (::fchmod(arquivo.get(), 0755) != 0) return falha(errno);
    // On disk before the name points at it: a crash after the rename must not
    // leave an empty program under the executable's name.
    if (::fsync(arquivo.get()) != 0) return falha(errno);
    // Closing can still report a write error, and Linux refuses to execute a file open for
    // writing.
    if (arquivo.fechar() != 0) return falha(errno);

    // Within one folder the rename is atomic: the name leads to the old program or the complete
    // new one.
    if (::renameat(dir.get(), temporario->nome().c_str(), dir.get(), nome.c_str()) != 0) return falha(errno);
    temporario->renomeado();
    // The rename lives in the folder. Some file systems cannot flush a folder
    // (EINVAL); the new program is in place all the same.
    if (::fsync(dir.get()) != 0 && errno != EINVAL) return falha(errno);
    return {};
}

void apagar_instaladores_deixados(const OpcoesAtualizador&) {}

Status aplicar_pacote(platform::Platform& plataforma, const DescritorAtualizacao& descritor,
                      std::span<const std::uint8_t> pacote, const OpcoesAtualizador& opcoes) {
    auto caminho = executavel_instalado(opcoes);
    if (!caminho) return Erro{caminho.mensagem()};
    QUADREL_TRY(substituir_executavel(caminho.valor(), pacote));
    return plataforma.restart(ambiente_apos_instalar(descritor.versao));
}

}  // namespace quadrel
