#pragma once

#include <filesystem>

#include <QString>

// Small text helpers shared by the MySQL classes.
namespace textos {

// Removes every character up to U+0020 at both ends (control characters too).
QString aparar(const QString& s);

// Empty or white space only.
bool isBranco(const QString& s);

// A path as text with the platform's separators, for command lines and messages.
QString deCaminho(const std::filesystem::path& p);

// A text naming a file as a path.
std::filesystem::path paraCaminho(const QString& s);

}  // namespace textos
