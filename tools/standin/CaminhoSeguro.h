#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace nortavo::standin {

// Maps a path taken from a request to a path inside `raiz`. Absolute paths,
// drive letters, backslashes, ".." segments and links that lead out of the
// root give nothing, so no request can reach a file outside the folder.
std::optional<std::filesystem::path> resolverCaminho(const std::filesystem::path& raiz,
                                                     const std::string& relativo);

}  // namespace nortavo::standin
