#pragma once

#include <filesystem>

#include <QString>

// The MariaDB server that the "mariadb" CTest fixture starts for the tests
// (tests/support/mariadb-fixture.sh). Several test programs share it at once,
// so each test works in databases of its own (nomeBanco).
struct MariaDbTeste {
    QString host;
    QString porta;
    QString usuario;
    QString senha;
    std::filesystem::path socket;

    // Read once from the fixture's connection file; throws std::runtime_error
    // naming the fixture when the server was not started.
    static const MariaDbTeste& servidor();

    // A database name no other test process uses: base + process id + counter.
    static QString nomeBanco(const QString& base);

    // Runs SQL as the fixture's root (password in an option file, never on the
    // command line) and returns the output without column names; throws
    // std::runtime_error with the client's error text when it fails.
    QString executar(const QString& sql) const;
};
