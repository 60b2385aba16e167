// libFuzzer target: any bytes through the parser and the default HTML writer, with every
// extension on and once more with none, positions written.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quarnel/markdown/html.hpp"
#include "quarnel/markdown/parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace md = quarnel::markdown;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  md::Options all;
  all.tables = all.strikethrough = all.autolinks = all.task_lists = all.footnotes = true;
  all.alerts = all.math_dollars = all.math_code = all.description_lists = true;
  all.front_matter_delimiter = "---";
  all.sourcepos = true;
  md::Options none;
  for (const md::Options* o : {&all, &none}) {
    md::Arena arena;
    md::Node* doc = md::parse(arena, text, *o);
    if (doc == nullptr) std::abort();
    (void)md::to_html(doc, *o);
  }
  return 0;
}
