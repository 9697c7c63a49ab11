#pragma once

// Small file helpers for the core tests: whole-file reads and writes, and ZIP
// archives.

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <zip.h>

inline std::string ler(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void gravar(const std::filesystem::path& p, const std::string& conteudo) {
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << conteudo;
}

// Builds a ZIP archive holding the given files (names relative, "/" separated),
// deflated, with libzip (no zip program needed on the host).
inline void zipar(const std::filesystem::path& arquivo, const std::map<std::string, std::string>& conteudo) {
    std::filesystem::create_directories(arquivo.parent_path());
    std::filesystem::remove(arquivo);
    const std::u8string nome = arquivo.u8string();  // libzip takes UTF-8 names
    int erro = 0;
    zip_t* z = zip_open(std::string(nome.begin(), nome.end()).c_str(), ZIP_CREATE | ZIP_EXCL, &erro);
    ASSERT_NE(z, nullptr) << "zip_open " << erro;
    for (const auto& [entrada, dados] : conteudo) {
        zip_source_t* fonte = zip_source_buffer(z, dados.data(), dados.size(), 0);
        ASSERT_NE(fonte, nullptr);
        if (zip_file_add(z, entrada.c_str(), fonte, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(fonte);
            FAIL() << entrada << ": " << zip_strerror(z);
        }
    }
    // The buffers above live until here: zip_close reads them.
    ASSERT_EQ(zip_close(z), 0) << zip_strerror(z);
}
