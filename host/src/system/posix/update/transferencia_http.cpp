#include "update/transferencia_http.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <new>
#include <string_view>

#include "system/posix/util/pedido_curl.h"

namespace quadrel {
namespace {

constexpr long MAXIMO_REDIRECIONAMENTOS = 10;
constexpr long TAMANHO_DO_PEDACO = 512 * 1024;

std::string_view aparado(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

std::optional<std::uint64_t> decimal(std::string_view s) {
    if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
    std::uint64_t valor = 0;
    auto [fim, erro] = std::from_chars(s.data(), s.data() + s.size(), valor);
    if (erro != std::errc{} || fim != s.data() + s.size()) return std::nullopt;
    return valor;
}

long status_da_linha(std::string_view linha) {
    std::size_t espaco = linha.find(' ');
    if (espaco == std::string_view::npos) return 0;
    long status = 0;
    std::string_view resto = aparado(linha.substr(espaco + 1));
    std::from_chars(resto.data(), resto.data() + resto.size(), status);
    return status;
}

struct Transferencia {
    const LimitesTransferencia& limites;
    const AoReceberPedaco& ao_receber;
    const AoGuardarPedaco& ao_guardar;
    // Of the answer being read: a redirect or an interim answer has its own.
    long status = 0;
    std::optional<std::uint64_t> declarado{};
    std::vector<std::uint8_t> corpo{};
    // Where corpo's memory was when it was reserved for the declared length,
    // and up to where that memory is mapped already.
    const std::uint8_t* reservado = nullptr;
    std::uintptr_t mapeado_ate = 0;
    bool grande_demais = false;
    bool sem_memoria = false;
    bool status_recusado = false;
};

// A package's buffer is fresh memory, and the kernel setting it up one 4 KiB
// page at a time on the copies' first touch cost the client more than the
// receiving itself. So a large body's buffer, reserved for its declared
// length (or for the cap when none is declared), is marked for 2 MiB pages
// and mapped a step ahead of the copies: a few system calls in all, and
// memory still grows only with what arrived.
// The kernel may refuse either request (an older kernel, a setting, an
// allocator of its own): the copies then fault the pages in one by one.
constexpr std::uintptr_t PASSO_DE_MAPEAMENTO = 8 * 1024 * 1024;

std::uintptr_t pagina() {
    static const auto tamanho = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    return tamanho;
}
std::uintptr_t para_baixo(std::uintptr_t endereco) { return endereco / pagina() * pagina(); }
std::uintptr_t para_cima(std::uintptr_t endereco) { return para_baixo(endereco + pagina() - 1); }
std::uintptr_t endereco(const std::uint8_t* p) { return reinterpret_cast<std::uintptr_t>(p); }

void reservar(Transferencia& t, std::uint64_t tamanho) {
    t.corpo.reserve(static_cast<std::size_t>(tamanho));
    if (tamanho < PASSO_DE_MAPEAMENTO) return;
    t.reservado = t.corpo.data();
    t.mapeado_ate = para_cima(endereco(t.corpo.data()));
    const std::uintptr_t fim = para_baixo(endereco(t.corpo.data()) + t.corpo.capacity());
    if (fim > t.mapeado_ate) ::madvise(reinterpret_cast<void*>(t.mapeado_ate), fim - t.mapeado_ate, MADV_HUGEPAGE);
}

// Whole pages inside corpo's own allocation only, so another allocation's
// memory is never touched; mapping memory that already holds bytes keeps them.
void mapear_antes_de_copiar(Transferencia& t, std::size_t n) {
    // Not reserved, or moved since: the copies map what they touch.
    if (t.reservado == nullptr || t.corpo.data() != t.reservado) return;
    const std::uintptr_t fim_da_copia = endereco(t.corpo.data()) + t.corpo.size() + n;
    if (fim_da_copia <= t.mapeado_ate) return;
    const std::uintptr_t limite = para_baixo(endereco(t.corpo.data()) + t.corpo.capacity());
    const std::uintptr_t ate =
        std::min(limite, std::max(para_cima(fim_da_copia), t.mapeado_ate + PASSO_DE_MAPEAMENTO));
    if (ate <= t.mapeado_ate) return;
    ::madvise(reinterpret_cast<void*>(t.mapeado_ate), ate - t.mapeado_ate, MADV_POPULATE_WRITE);
    t.mapeado_ate = ate;
}

std::size_t ao_receber_cabecalho(char* dados, std::size_t tamanho, std::size_t quantidade, void* contexto) {
    auto& t = *static_cast<Transferencia*>(contexto);
    const std::size_t total = tamanho * quantidade;
    std::string_view linha(dados, total);
    if (linha.starts_with("HTTP/")) {
        t.status = status_da_linha(linha);
        t.declarado.reset();
    } else if (cabecalho_e(linha, "content-length:")) {
        t.declarado = decimal(aparado(linha.substr(15)));
    }
    return total;
}

std::size_t ao_receber_corpo(char* dados, std::size_t tamanho, std::size_t quantidade, void* contexto) {
    auto& t = *static_cast<Transferencia*>(contexto);
    const std::size_t n = tamanho * quantidade;
    // An error page is not a package: it must not count as progress either.
    if (t.status < 200 || t.status > 299) {
        t.status_recusado = true;
        return CURL_WRITEFUNC_ERROR;
    }
    if (n > t.limites.tamanho_maximo - t.corpo.size()) {
        t.grande_demais = true;
        return CURL_WRITEFUNC_ERROR;
    }
    const std::size_t antes = t.corpo.size();
    try {
        // Reserved once, so the body is never copied into a buffer twice its
        // size as it grows: for the declared length, or else for the most
        // that will be taken. Only the pages the bytes reach take memory.
        if (t.corpo.capacity() == 0)
            reservar(t, t.declarado && *t.declarado <= t.limites.tamanho_maximo ? *t.declarado
                                                                                : t.limites.tamanho_maximo);
        mapear_antes_de_copiar(t, n);
        t.corpo.insert(t.corpo.end(), dados, dados + n);
    } catch (const std::bad_alloc&) {
        t.sem_memoria = true;
        return CURL_WRITEFUNC_ERROR;
    }
    // Straight after the copy, while the piece is still in the cache.
    if (t.ao_guardar) t.ao_guardar(std::span<const std::uint8_t>(t.corpo.data() + antes, n));
    if (t.ao_receber) t.ao_receber(n, t.declarado);
    return n;
}

}  // namespace

Result<std::vector<std::uint8_t>> baixar(const std::string& url, const LimitesTransferencia& limites,
                                         const AoReceberPedaco& ao_receber, const std::string& agente_usuario,
                                         const AoGuardarPedaco& ao_guardar) {
    char erro[CURL_ERROR_SIZE] = {};
    Curl curl = preparar_get(url,
                             {.conexao = limites.conexao,
                              .total = limites.total,
                              .redirecionamentos = MAXIMO_REDIRECIONAMENTOS,
                              .agente_usuario = agente_usuario},
                             erro);
    if (!curl) return Erro{"Não foi possível preparar o download da atualização."};
    CURL* h = curl.get();

    Transferencia t{.limites = limites, .ao_receber = ao_receber, .ao_guardar = ao_guardar};
    if (limites.bytes_por_segundo_minimo > 0) {
        libcurl::easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, limites.bytes_por_segundo_minimo);
        libcurl::easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limites.tempo_abaixo_do_minimo.count()));
    }
    // Refuses a declared size over the cap before any of the body arrives;
    // the write callback holds the cap when no size is declared.
    libcurl::easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limites.tamanho_maximo));
    libcurl::easy_setopt(h, CURLOPT_HEADERFUNCTION, ao_receber_cabecalho);
    libcurl::easy_setopt(h, CURLOPT_HEADERDATA, &t);
    // libcurl's 16 KiB default meant a poll, a recv and a callback for every
    // 16 KiB of a package of many megabytes.
    libcurl::easy_setopt(h, CURLOPT_BUFFERSIZE, TAMANHO_DO_PEDACO);
    libcurl::easy_setopt(h, CURLOPT_WRITEFUNCTION, ao_receber_corpo);
    libcurl::easy_setopt(h, CURLOPT_WRITEDATA, &t);

    const CURLcode codigo = libcurl::easy_perform(h);
    long status = 0;
    libcurl::easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (t.grande_demais || codigo == CURLE_FILESIZE_EXCEEDED)
        return Erro{"A resposta do servidor de atualizações é grande demais."};
    if (t.sem_memoria) return Erro{"Não há memória para baixar a atualização."};
    if (t.status_recusado || (codigo == CURLE_OK && (status < 200 || status > 299)))
        return Erro{"O servidor de atualizações respondeu com o status " + std::to_string(status) + "."};
    if (codigo != CURLE_OK)
        return Erro{"Falha ao falar com o servidor de atualizações: " +
                    std::string(erro[0] ? erro : libcurl::easy_strerror(codigo))};
    return std::move(t.corpo);
}

}  // namespace quadrel
