#pragma once

#include <optional>

#include <QByteArray>
#include <QHash>
#include <QString>

#include "ProgramasDe.h"

// Sets environment variables for one test and puts them back afterwards.
class Ambiente {
public:
    void definir(const char* nome, const QString& valor) {
        if (!antes_.contains(nome))
            antes_.insert(nome, qEnvironmentVariableIsSet(nome) ? std::optional(qgetenv(nome)) : std::nullopt);
        qputenv(nome, valor.toLocal8Bit());
    }
    ~Ambiente() {
        for (auto it = antes_.cbegin(); it != antes_.cend(); ++it) {
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }

    // "sc" and "msiexec" are taken from this folder only, whatever the host
    // has installed elsewhere.
    void programasDe(const QString& pasta) { programas_.emplace(pasta); }

    // The project's stand-ins for "sc" and "msiexec", "sc" looking at the test
    // server; msiexec's calls go to the given file.
    void standins(const QString& portaDoServico, const QString& registroMsiexec = {}) {
        programasDe(QStringLiteral(NORTAVO_BUILD_DIR "/src"));
        definir("NORTAVO_SC_MYSQL_PORT", portaDoServico);
        if (!registroMsiexec.isEmpty()) definir("NORTAVO_MSIEXEC_LOG", registroMsiexec);
    }

private:
    QHash<QByteArray, std::optional<QByteArray>> antes_;
    std::optional<ProgramasDe> programas_;
};
