// libFuzzer target: any bytes as an address a mockup page asks its scheme for, and as a host
// its script reports. An address answers only a file inside the mockup's folder, under the
// viewer's token; a host is vetted to the characters a rule may hold.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "quarnel/app/mockup_content.hpp"

namespace {

const std::string& folder() {
  static const std::string made = [] {
    namespace fs = std::filesystem;
    const fs::path root =
        fs::temp_directory_path() / ("quarnel-mockup-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(root / "site" / "pages");
    std::ofstream(root / "site" / "index.html") << "<p>index</p>";
    std::ofstream(root / "site" / "pages" / "a b.html") << "<p>a b</p>";
    std::ofstream(root / "secret.txt") << "outside";
    std::error_code e;
    fs::create_symlink(root / "secret.txt", root / "site" / "out.html", e);
    static const fs::path kept = root;
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(kept, ignored);
    });
    return fs::canonical(root / "site").string();
  }();
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace mockup = quarnel::app::page_bridge::mockup;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string token = "0b1c2d3e-0000-4000-8000-000000000000";
  for (const std::string& url : {std::string(text), "qnmock://" + token + "/" + std::string(text)})
    if (auto file = mockup::resolve(url, folder(), token))
      if (!file->starts_with(folder() + "/")) std::abort();
  if (auto host = mockup::accept_host(text)) {
    if (host->empty() || host->size() > 253) std::abort();
    for (char c : *host)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-')) std::abort();
  }
  return 0;
}
