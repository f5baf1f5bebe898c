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

// Success, or the error that stopped an operation.
class Status {
public:
    Status() = default;
    Status(Erro erro) : erro_(std::move(erro)) {}

    bool ok() const { return !erro_.has_value(); }
    explicit operator bool() const { return ok(); }
    const std::string& mensagem() const { return erro_->mensagem; }

private:
    std::optional<Erro> erro_;
};

template <class T>
class Result {
public:
    Result(T valor) : estado_(std::move(valor)) {}
    Result(Erro erro) : estado_(std::move(erro)) {}

    bool ok() const { return std::holds_alternative<T>(estado_); }
    explicit operator bool() const { return ok(); }
    const T& valor() const& { return std::get<T>(estado_); }
    T& valor() & { return std::get<T>(estado_); }
    T&& valor() && { return std::get<T>(std::move(estado_)); }
    const std::string& mensagem() const { return std::get<Erro>(estado_).mensagem; }

private:
    std::variant<T, Erro> estado_;
};

}  // namespace quadrel
