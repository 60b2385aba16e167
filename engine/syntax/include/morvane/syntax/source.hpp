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
#include "morvane/syntax/node.hpp"

namespace morvane::syntax {

struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

class Source {
 public:
  // Parses `text` as markup and numbers the tree for `id`; the text is taken over.
  Source(FileId id, std::string text);

  FileId id() const { return inner_->id; }
  std::string_view text() const { return inner_->lines.text(); }
  const SyntaxNode& root() const { return inner_->root; }
  const Lines& lines() const { return inner_->lines; }

  // The byte range of the node numbered `number`, narrowed by a sub-range; none when
  // the tree has no such node.
  std::optional<ByteRange> range(std::uint64_t number, std::optional<SubRange> sub = std::nullopt) const;
  // The byte range a span denotes in this file; none for a detached span, another
  // file's span or a number the tree does not hold.
  std::optional<ByteRange> span_range(Span span) const;

 private:
  struct Inner {
    FileId id;
    SyntaxNode root;
    Lines lines;
  };
  std::shared_ptr<const Inner> inner_;
};

}  // namespace morvane::syntax
