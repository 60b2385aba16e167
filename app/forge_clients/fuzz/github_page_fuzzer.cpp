// GitHub's page answers: trees, commit lists and changed files.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarnel/app/github_forge.hpp"

// Gives the same bytes to three GitHub decoders and traps when one that succeeds yields more
// records than the input has bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarnel::app::forge_clients;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  GitHubTree tree;
  // A rejected body passes unchecked; an accepted one of 0 bytes must leave the list empty.
  if (read_github_tree(text, tree) && tree.tree.size() > size) __builtin_trap();
  std::vector<quarnel::app::forge::ForgeHistoryEntry> history;
  if (read_github_history(text, history) && history.size() > size) __builtin_trap();
  std::vector<quarnel::app::forge::ForgeChangedFile> files;
  if (read_github_files(text, files) && files.size() > size) __builtin_trap();
  return 0;
}
