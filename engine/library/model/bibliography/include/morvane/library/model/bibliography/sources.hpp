#pragma once
// The entries of a bibliography's sources, keyed by citation key in source order, decoded
// once per call site and data (the identity covers the argument's place as well as the
// bytes, so equal files named at two places stay two bibliographies).

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "morvane/csl/biblatex.hpp"
#include "morvane/csl/entry.hpp"
#include "morvane/library/diag.hpp"
#include "morvane/library/loading/data_source.hpp"
#include "morvane/library/loading/load_error.hpp"
#include "morvane/utils/hash.hpp"
#include "morvane/utils/pico.hpp"

namespace morvane::library {

class Bibliography {
 public:
  using Item = std::pair<utils::PicoStr, csl::Entry>;

  // Memoised on the loaded items (their files, the argument's span, their data).
  static SourceResult<std::shared_ptr<const Bibliography>> decode(const std::vector<Loaded>& items);

  const std::vector<Item>& entries() const { return entries_; }
  const csl::Entry* find(utils::PicoStr key) const;
  bool contains(utils::PicoStr key) const { return find(key) != nullptr; }
  std::size_t size() const { return entries_.size(); }
  utils::Hash128 identity() const { return identity_; }

  // How many times the data was read (rather than found in the memo), for tests.
  static std::size_t decodings();

 private:
  std::vector<Item> entries_;
  std::unordered_map<std::uint64_t, std::size_t> index_;
  utils::Hash128 identity_;
};

// The first of the BibLaTeX reader's errors as a load error placed at its byte range.
LoadError format_biblatex_error(const std::vector<csl::BibError>& errors);

}  // namespace morvane::library
