#pragma once

#include <QString>

#include "base/Plataforma.h"

// While it lives, programs named without a folder ("sc", "msiexec") come from
// the given folder and from nowhere else the host has.
class ProgramasDe {
public:
    explicit ProgramasDe(const QString& pasta) { nortavo::plataforma::usarProgramasDe(pasta); }
    ~ProgramasDe() { nortavo::plataforma::usarProgramasDe({}); }
    ProgramasDe(const ProgramasDe&) = delete;
    ProgramasDe& operator=(const ProgramasDe&) = delete;
};
