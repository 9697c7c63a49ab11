#pragma once

#include <QString>

// The MySQL connection data the window holds: what the last connection check
// read from the form, or the window's defaults before the first one.
struct DadosConexao {
    QString host;
    QString porta;  // kept as typed, never a number
    QString usuario;
    QString senha;
    QString database;
};
