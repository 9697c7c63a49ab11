#pragma once

#include <string>

#include <QtGlobal>
#include <gtest/gtest.h>

// Cases whose fault needs a right the process may lack (CAP_LINUX_IMMUTABLE for
// chattr +i, CAP_SYS_ADMIN for namespaces) skip without it, as in a container
// or for a user who is not root. The Linux lane that CI runs (CI=true) must have
// them: there the missing right fails the case, named. On Windows (Wine) such a
// case stays a skip.
namespace direitos {

inline bool exigidos() {
#ifdef Q_OS_LINUX
    return qEnvironmentVariable("CI") == QStringLiteral("true");
#else
    return false;
#endif
}

}  // namespace direitos

// Ends the case for the missing right `falta` names (a std::string): skipped, or
// failed where the right is required.
#define PULAR_SEM_DIREITO(falta)                                                            \
    do {                                                                                    \
        const std::string nortavoFalta_ = (falta);                                          \
        if (::direitos::exigidos()) GTEST_FAIL() << nortavoFalta_ << "; CI=true requires it"; \
        GTEST_SKIP() << nortavoFalta_;                                                      \
    } while (false)
