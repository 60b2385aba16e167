// libFuzzer target: any bytes as a commit-graph layer, split at the first 0xff 0xfe pair
// into a base and a top layer too. Whatever opens must answer every position and id
// question within its bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commit_graph.hpp"

namespace {

void ask(const quarnel::history::graph::CommitGraph& graph) {
  using quarnel::history::graph::CommitGraph;
  const auto keys = CommitGraph::keys_for("docs/a.md");
  const auto wide = CommitGraph::keys_for("d\xc3\xa9j\xc3\xa0.md");
  for (std::uint32_t p = 0; p < 64; ++p) {
    const auto id = graph.id(p);
    if (!id) break;
    (void)graph.find(*id);
    if (const auto node = graph.node(p); node && node->first_parent)
      (void)graph.node(*node->first_parent);
    (void)graph.may_have_changed(p, keys);
    (void)graph.may_have_changed(p, wide);
  }
  quarnel::history::ObjectId probe{};
  for (int b = 0; b < 256; b += 51) {
    probe[0] = static_cast<std::uint8_t>(b);
    (void)graph.find(probe);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quarnel::history::graph::CommitGraph;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (const auto one = CommitGraph::from_bytes(std::vector<std::string>{bytes})) ask(*one);
  if (const std::size_t cut = bytes.find("\xff\xfe"); cut != std::string::npos) {
    const std::vector<std::string> layers{bytes.substr(0, cut), bytes.substr(cut + 2)};
    if (const auto two = CommitGraph::from_bytes(layers)) ask(*two);
  }
  return 0;
}
