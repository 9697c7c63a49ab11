/*
 * Turns a file's owner and access list into one line of text, with the current user's SID replaced
 * by a fixed word so that expected texts do not depend on the account. The probe sets a protected
 * list on a scratch file and reads it back through the same function, so a test can ask first
 * whether comparing lists makes sense. Outside Windows the text is empty and the probe answers
 * true.
 */
#pragma once

#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace acesso_detalhe {

inline std::vector<unsigned char> sidDoUsuario() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD n = 0;
    // This first call is expected to fail; it only stores the needed buffer size in n.
    GetTokenInformation(token, TokenUser, nullptr, 0, &n);
    std::vector<unsigned char> dados(n);
    const bool ok = n > 0 && GetTokenInformation(token, TokenUser, dados.data(), n, &n);
    CloseHandle(token);
    if (!ok) return {};
    // The SID lies inside dados, which ends with this function, so its bytes are copied out. An
    // empty result means the user could not be read.
    const PSID sid = reinterpret_cast<TOKEN_USER*>(dados.data())->User.Sid;
    const auto* p = static_cast<const unsigned char*>(sid);
    return {p, p + GetLengthSid(sid)};
}

inline std::string nomeSid(PSID sid, const std::vector<unsigned char>& usuario) {
    if (!usuario.empty() && EqualSid(sid, const_cast<unsigned char*>(usuario.data()))) return "usuario-atual";
    LPSTR texto = nullptr;
    if (!ConvertSidToStringSidA(sid, &texto)) return "?";
    std::string r = texto;
    LocalFree(texto);
    return r;
}

}  // namespace acesso_detalhe
#endif

// A file's owner and access list as Windows reports them, read back with
// GetNamedSecurityInfoW, in a text the tests compare, e.g.
// "dono=usuario-atual protegida permitir:usuario-atual:leitura+escrita".
// Empty elsewhere than on Windows.
inline std::string acessoDoArquivo(const std::filesystem::path& caminho) {
#ifdef _WIN32
    using namespace acesso_detalhe;
    // dono and lista will point into descritor, so that is freed only after their last use.
    PSID dono = nullptr;
    PACL lista = nullptr;
    PSECURITY_DESCRIPTOR descritor = nullptr;
    const DWORD r = GetNamedSecurityInfoW(caminho.c_str(), SE_FILE_OBJECT,
                                          OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &dono, nullptr,
                                          &lista, nullptr, &descritor);
    if (r != ERROR_SUCCESS) return "erro " + std::to_string(r);
    const auto usuario = sidDoUsuario();
    std::string texto = "dono=" + nomeSid(dono, usuario);
    SECURITY_DESCRIPTOR_CONTROL controle = 0;
    DWORD revisao = 0;
    if (GetSecurityDescriptorControl(descritor, &controle, &revisao) && (controle & SE_DACL_PROTECTED))
        texto += " protegida";
    // A null list grants everyone full access, while a list with no entries grants nothing; the
    // latter adds no text here.
    if (!lista) texto += " sem-lista";
    for (DWORD i = 0; lista && i < lista->AceCount; ++i) {
        void* entrada = nullptr;
        if (!GetAce(lista, i, &entrada)) continue;
        const auto* cabecalho = static_cast<ACE_HEADER*>(entrada);
        if (cabecalho->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            auto* permitida = static_cast<ACCESS_ALLOWED_ACE*>(entrada);
            const ACCESS_MASK m = permitida->Mask;
            texto += " permitir:" + nomeSid(reinterpret_cast<PSID>(&permitida->SidStart), usuario);
            // The whole mask must match: FILE_GENERIC_READ and FILE_GENERIC_WRITE share
            // READ_CONTROL and SYNCHRONIZE, so testing for any common bit would report write
            // access for a read-only entry.
            if ((m & FILE_GENERIC_READ) == FILE_GENERIC_READ) texto += ":leitura";
            if ((m & FILE_GENERIC_WRITE) == FILE_GENERIC_WRITE) texto += "+escrita";
            if (cabecalho->AceFlags & INHERITED_ACE) texto += ":herdada";
        } else {
            // A deny entry, for example, shows as entrada-tipo-1.
            texto += " entrada-tipo-" + std::to_string(cabecalho->AceType);
        }
    }
    LocalFree(descritor);
    return texto;
#else
    (void)caminho;
    return {};
#endif
}

// Whether the file system keeps the access list a program sets: Windows does;
// Wine accepts the call, keeps nothing and reports a list made from the Unix
// mode bits. Probed on a file of its own in the given folder.
inline bool sistemaGuardaListasDeAcesso(const std::filesystem::path& pasta) {
#ifdef _WIN32
    const std::filesystem::path sonda = pasta / "sonda-acesso";
    HANDLE h = CreateFileW(sonda.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    auto usuario = acesso_detalhe::sidDoUsuario();
    EXPLICIT_ACCESS_W a{};
    a.grfAccessPermissions = GENERIC_ALL;
    a.grfAccessMode = SET_ACCESS;
    a.grfInheritance = NO_INHERITANCE;
    a.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    a.Trustee.TrusteeType = TRUSTEE_IS_USER;
    // With TRUSTEE_IS_SID this field carries a SID pointer instead of a name, so usuario must live
    // until SetEntriesInAclW returns.
    a.Trustee.ptstrName = reinterpret_cast<LPWSTR>(usuario.data());
    PACL lista = nullptr;
    bool guardou = false;
    if (!usuario.empty() && SetEntriesInAclW(1, &a, nullptr, &lista) == ERROR_SUCCESS) {
        // Success of the call is not enough; only reading the protected flag back shows that the
        // list was kept.
        if (SetNamedSecurityInfoW(const_cast<wchar_t*>(sonda.c_str()), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  lista, nullptr) == ERROR_SUCCESS)
            guardou = acessoDoArquivo(sonda).find(" protegida") != std::string::npos;
        LocalFree(lista);
    }
    DeleteFileW(sonda.c_str());
    return guardou;
#else
    (void)pasta;
    return true;
#endif
}
