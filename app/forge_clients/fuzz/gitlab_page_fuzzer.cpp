// GitLab's page answers: trees, commit lists and merge request diffs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarnel/app/gitlab_forge.hpp"

// Runs three GitLab decoders over one input, each filling its own fresh vector, and traps if an
// accepted body gives more records than bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarnel::app::forge_clients;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<GitLabTreeItem> tree;
  if (read_gitlab_tree(text, tree) && tree.size() > size) __builtin_trap();
  std::vector<quarnel::app::forge::ForgeHistoryEntry> history;
  // A JSON array element takes at least one byte, so 10 bytes cannot hold 11 entries.
  if (read_gitlab_history(text, history) && history.size() > size) __builtin_trap();
  std::vector<quarnel::app::forge::ForgeChangedFile> files;
  if (read_gitlab_diffs(text, files) && files.size() > size) __builtin_trap();
  return 0;
}
