// libFuzzer target: any bytes as a search query (all switch settings) and as a quick-open
// query, over a one-document workspace whose line and heading come from the same input.
// Layout: one byte of switches, then the query, a NUL, then the document's line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quarnel/folder/fuzzy.hpp"
#include "quarnel/folder/workspace.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ws = quarnel::folder;
  if (size == 0) return 0;
  const unsigned switches = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t cut = rest.find('\0');
  const std::string_view query = rest.substr(0, cut);
  const std::string line =
      cut == std::string_view::npos ? std::string(rest) : std::string(rest.substr(cut + 1));

  ws::Workspace w;
  w.root = w.scan_root = "/f";
  ws::DocEntry e;
  e.path = "/f/a.md";
  e.title = line;
  e.lines.add_collapsed(e.lines.add_section(line), 1, line);
  e.headings.add(line, "a", 1, 2);
  w.order.push_back(e.path);
  w.docs.emplace(e.path, std::move(e));

  (void)w.search(query, switches & 1, switches & 2, switches & 4);
  (void)w.quick_open(query, std::nullopt, {});
  (void)quarnel::folder::fuzzy_score(query, line);
  return 0;
}
