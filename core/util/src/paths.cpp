#include "quarnel/util/paths.hpp"

#include "quarnel/util/utf8.hpp"

namespace quarnel::paths {

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    if (!path.empty() && path.front() == '/') {
        out.push_back(path.substr(0, 1));
        while (i < path.size() && path[i] == '/') ++i;
    }
    const bool relative = out.empty();
    while (i < path.size()) {
        std::size_t end = path.find('/', i);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(i, end - i);
        // Only a leading "." of a relative path says something ("./a" is not "a" to a shell).
        if (!part.empty() && (part != "." || (relative && out.empty()))) out.push_back(part);
        i = end + 1;
    }
    return out;
}

std::string slash_path(const std::filesystem::path& path) {
    std::string out;
    for (std::string_view c : components(path.native())) {
        if (!out.empty() && out != "/") out += '/';
        out += utf8::lossy(c);
    }
    return out;
}

std::filesystem::path normalize_path(const std::filesystem::path& path) {
    std::vector<std::string_view> kept;
    bool rooted = false;
    for (std::string_view c : components(path.native())) {
        if (c == "/") {
            rooted = true;
        } else if (c == "..") {
            if (!kept.empty()) kept.pop_back();
        } else if (c != ".") {
            kept.push_back(c);
        }
    }
    std::string out = rooted ? "/" : "";
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (k > 0) out += '/';
        out += kept[k];
    }
    return out;
}

}  // namespace quarnel::paths
