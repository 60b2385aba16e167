#pragma once
// A temporary folder per test binary, and small file helpers.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace quarnel::app::testing {

inline const std::filesystem::path& binary_folder() {
    static const std::filesystem::path root = [] {
        auto p = std::filesystem::temp_directory_path() / ("quarnel-model-" + std::to_string(::getpid()));
        std::filesystem::remove_all(p);
        std::filesystem::create_directories(p);
        return p;
    }();
    return root;
}

// A new empty folder below the binary's; its real path, so links in the temporary
// folder do not change what tests compare.
inline std::string fresh_folder(const std::string& name) {
    static int counter = 0;
    auto p = binary_folder() / (name + "-" + std::to_string(++counter));
    std::filesystem::create_directories(p);
    return std::filesystem::canonical(p).string();
}

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace quarnel::app::testing
