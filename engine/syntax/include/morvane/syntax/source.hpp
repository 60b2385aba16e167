#pragma once
// One parsed source file: its identifier, its numbered tree and its line table. Shared
// and immutable; copies share one record.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "morvane/syntax/file_id.hpp"
#include "morvane/syntax/lines.hpp"
#include "morvane/syntax/linked.hpp"
#include "morvane/syntax/node.hpp"
#include "morvane/utils/hash.hpp"

namespace morvane::syntax {

struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

class Source {
 public:
  // Parses `text` as markup and numbers the tree for `id`; the text is taken over.
  // Bytes that are not well-formed UTF-8 are each replaced by U+FFFD first.
  Source(FileId id, std::string text);
  // The source of `text` for the same file, with the tree and lines `Source(id(), text)`
  // makes, from this one: when the difference between the texts stays inside a stretch
  // of top-level markup between paragraph breaks, only that stretch is parsed again,
  // only its nodes get new numbers (the other nodes keep their spans) and only the lines
  // it reaches are counted again. Its spans are then those of a fresh parse only when
  // the edit kept the number of nodes of a freshly numbered tree; the hash tells.
  Source edited(std::string text) const;

  FileId id() const { return inner()->id; }
  std::string_view text() const { return inner()->lines.text(); }
  const SyntaxNode& root() const { return inner()->root; }
  const Lines& lines() const { return inner()->lines; }

  // The node a span denotes; none for a detached span, another file's span or a
  // number the tree does not hold.
  std::optional<LinkedNode> find(Span span) const;

  // The byte range of the node numbered `number`, narrowed by a sub-range; none when
  // the tree has no such node.
  std::optional<ByteRange> range(std::uint64_t number,
                                 std::optional<SubRange> sub = std::nullopt) const;
  // The byte range a span denotes in this file; none for a detached span, another
  // file's span or a number the tree does not hold.
  std::optional<ByteRange> span_range(Span span) const;

  // Computed once per source and then cached; hashing a source writes these 16 bytes.
  utils::Hash128 hash128() const { return inner_->hash128(); }
  void hash(utils::StableHasher& h) const { h.write_u128(hash128()); }

 private:
  struct Inner {
    FileId id;
    SyntaxNode root;
    Lines lines;
    // None when the tree is numbered as a fresh parse numbers it; else the hash of the
    // source this one was edited from, on which its numbers depend.
    std::optional<utils::Hash128> lineage;
    void hash(utils::StableHasher& h) const;
  };
  Source(FileId id, SyntaxNode root, Lines lines, std::optional<utils::Hash128> lineage);
  const Inner* inner() const { return &inner_->get(); }
  std::shared_ptr<const utils::LazyHash<Inner>> inner_;
};

// How many sources `Source::edited` made by parsing a stretch only, in this process.
std::size_t incremental_parses();

}  // namespace morvane::syntax
