#pragma once

// Small file helpers for the core tests: whole-file reads and writes, and ZIP
// archives built with the zip program.

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

// Builds a ZIP archive holding the given files (names relative, "/" separated).
inline void zipar(const std::filesystem::path& arquivo, const std::map<std::string, std::string>& conteudo) {
    QTemporaryDir origem;
    QStringList nomes;
    for (const auto& [nome, dados] : conteudo) {
        gravar(std::filesystem::path(origem.path().toStdString()) / nome, dados);
        nomes << QString::fromStdString(nome);
    }
    std::filesystem::create_directories(arquivo.parent_path());
    std::filesystem::remove(arquivo);
    QProcess zip;
    zip.setWorkingDirectory(origem.path());
    zip.start("zip", QStringList{"-q", QString::fromStdString(arquivo.string())} + nomes);
    ASSERT_TRUE(zip.waitForFinished(10000));
    ASSERT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().toStdString();
}
