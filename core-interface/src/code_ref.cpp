// A file named in a document's code, found inside the document's repository.

#include <sys/stat.h>

#include <system_error>

#include "quarnel/util/paths.hpp"
#include "text_tools.hpp"

namespace quarnel::ffi::tools {

namespace fs = std::filesystem;

namespace {

// The first folder from the path's parent upwards that holds a ".git" of any kind.
std::optional<fs::path> repo_root(const fs::path& path) {
    fs::path dir = path.parent_path();
    while (!dir.empty()) {
        struct stat st{};
        if (::lstat((dir / ".git").c_str(), &st) == 0) return dir;
        fs::path up = dir.parent_path();
        if (up == dir) break;
        dir = std::move(up);
    }
    return std::nullopt;
}

bool regular_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// The canonical form of the path or of its nearest ancestor that has one.
std::optional<fs::path> canonical_upwards(fs::path p) {
    while (true) {
        std::error_code ec;
        fs::path c = fs::canonical(p, ec);
        if (!ec) return c;
        if (!p.has_relative_path()) return std::nullopt;
        fs::path up = p.parent_path();
        if (up == p || up.empty()) return std::nullopt;
        p = std::move(up);
    }
}

}  // namespace

std::optional<fs::path> resolve_code_ref(const fs::path& document, std::string_view reference) {
    while (reference.starts_with("./")) reference.remove_prefix(2);
    const fs::path ref(reference);
    if (ref.has_root_name() || ref.has_root_directory()) return std::nullopt;
    for (const auto& part : ref) {
        if (part == "..") return std::nullopt;
    }
    const auto root = repo_root(document);
    const fs::path folder = document.parent_path();
    std::vector<fs::path> candidates;
    if (root) candidates.push_back(*root / ref);
    if (document.has_parent_path()) candidates.push_back(folder / ref);
    if (candidates.empty()) return std::nullopt;
    const fs::path boundary = root ? *root : folder;

    fs::path chosen = candidates.front();
    for (const auto& c : candidates) {
        if (regular_file(c)) {
            chosen = c;
            break;
        }
    }
    std::error_code ec;
    const fs::path canonical_boundary = fs::canonical(boundary, ec);
    if (ec) return std::nullopt;
    const auto found = canonical_upwards(chosen);
    if (!found) return std::nullopt;
    if (!paths::starts_with(*found, canonical_boundary)) return std::nullopt;
    return chosen;
}

}  // namespace quarnel::ffi::tools
