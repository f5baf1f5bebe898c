// Errors cross the platform seam as values. A message here is always fit to
// show to the page: the host's own sentence or the platform's display text.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace quadrel {

struct Erro {
    std::string mensagem;
};

// Success, or the error that stopped an operation. Both are [[nodiscard]]: a
// dropped failure is a bug unless the caller says, with a cast and a comment,
// why nothing is lost by ignoring it.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Erro erro) : erro_(std::move(erro)) {}

    bool ok() const { return !erro_.has_value(); }
    explicit operator bool() const { return ok(); }
    const std::string& mensagem() const { return erro_->mensagem; }
    const Erro& erro() const { return *erro_; }

private:
    std::optional<Erro> erro_;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T valor) : estado_(std::move(valor)) {}
    Result(Erro erro) : estado_(std::move(erro)) {}

    bool ok() const { return std::holds_alternative<T>(estado_); }
    explicit operator bool() const { return ok(); }
    const T& valor() const& { return std::get<T>(estado_); }
    T& valor() & { return std::get<T>(estado_); }
    T&& valor() && { return std::get<T>(std::move(estado_)); }
    const std::string& mensagem() const { return std::get<Erro>(estado_).mensagem; }
    const Erro& erro() const { return std::get<Erro>(estado_); }

private:
    std::variant<T, Erro> estado_;
};

}  // namespace quadrel

// Hands a failure on: evaluates a Status or Result and, if it failed, returns
// its error from the enclosing function, whose own Status or Result<U> is
// built from it. On success the value is dropped; keep a Result whose value is
// needed and test it by hand.
#define QUADREL_TRY(expressao)                                 \
    do {                                                       \
        if (auto quadrel_try_ = (expressao); !quadrel_try_) {  \
            return quadrel_try_.erro();                        \
        }                                                      \
    } while (0)
