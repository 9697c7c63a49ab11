#pragma once

#include <optional>

#include <QString>

// The installer's entry: scale factor, start lines, the start-up task, and the
// embedded application properties.
class Principal {
public:
    static int main(int argc, char** argv);

    static QString getInstallPassword();
    static std::optional<QString> getInstallerToken();
    static QString getVersao();
};
