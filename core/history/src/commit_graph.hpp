#pragma once
// Git's commit-graph files read in place: a commit's root tree and first parent without
// inflating the commit, and the changed-path Bloom filters that tell, for most commits of a
// walk, that a path did not change without reading a tree at all.

#include <git2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/history/git.hpp"

namespace quarnel::history::graph {

// The two hashes of a path, from which every filter's bit positions follow.
struct BloomKey {
  std::uint32_t hash0 = 0;
  std::uint32_t hash1 = 0;
};

// Git's 32-bit MurmurHash3; version 1 of the filters read path bytes as signed chars, as
// git did then, version 2 as unsigned.
std::uint32_t murmur3(std::uint32_t seed, std::string_view data, int version);
BloomKey bloom_key(std::string_view path, int version);

// Whether a filter of `filter` bytes and `hashes` hash functions may hold the key;
// an empty filter holds everything, as git reads it.
bool bloom_may_contain(std::span<const std::uint8_t> filter, const BloomKey& key,
                       std::uint32_t hashes);

class CommitGraph {
 public:
  struct Node {
    ObjectId tree{};
    std::optional<std::uint32_t> first_parent;  // a position in the graph
  };

  // The repository's graph (one file or a chain of layers); nothing when there is none,
  // it cannot be read or does not hold up to its own checks, or the repository is
  // shallow (the graph's parents would not be the ones the repository shows).
  static std::optional<CommitGraph> open(git_repository* repo);
  // The same checks on layers held in memory, base first.
  static std::optional<CommitGraph> from_bytes(std::span<const std::string> layers);

  std::optional<std::uint32_t> find(const ObjectId& id) const;
  std::optional<Node> node(std::uint32_t position) const;
  std::optional<ObjectId> id(std::uint32_t position) const;

  // A path's keys for both filter versions, made once per walk.
  struct PathKeys {
    BloomKey v1, v2;
    // Version 1 hashed bytes from 0x80 up as the writing machine's char did, signed or
    // not: its filters are only asked about plain ASCII paths.
    bool ascii = true;
  };
  static PathKeys keys_for(std::string_view path);

  // Whether the commit at `position` may have changed the path against its first parent;
  // true when the commit has no usable filter.
  bool may_have_changed(std::uint32_t position, const PathKeys& keys) const;
  // Whether any layer has filters worth asking.
  bool has_filters() const;

  CommitGraph(CommitGraph&&) noexcept;
  CommitGraph& operator=(CommitGraph&&) noexcept;
  ~CommitGraph();

  struct Layer;

 private:
  CommitGraph() = default;
  const Layer* layer_of(std::uint32_t position, std::uint32_t& local) const;
  std::vector<std::unique_ptr<Layer>> m_layers;  // base first
};

}  // namespace quarnel::history::graph
