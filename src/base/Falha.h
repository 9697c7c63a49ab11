#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace nortavo {

// A failure with a message for the user and an optional cause, so the log can
// print the whole chain ("Caused by: ...").
class Falha : public std::runtime_error {
public:
    explicit Falha(const std::string& mensagem, std::exception_ptr causa = nullptr)
        : std::runtime_error(mensagem), causa_(std::move(causa)) {}

    const std::exception_ptr& causa() const noexcept { return causa_; }

private:
    std::exception_ptr causa_;
};

// What the installer calls an I/O failure: files, archives, transfers.
class IoError : public Falha {
public:
    using Falha::Falha;
};

}  // namespace nortavo
