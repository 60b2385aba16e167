#pragma once
// Builds a Tree bottom-up: finished children wait in one list, an open node remembers
// where its children begin (a checkpoint is such a place), and closing folds them into it.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "kelvex/parser/tree.hpp"

namespace kelvex::parser {

class Builder {
 public:
  using Checkpoint = std::uint32_t;

  explicit Builder(std::shared_ptr<const std::string> source);

  Checkpoint checkpoint() const { return static_cast<Checkpoint>(pending_.size()); }
  void token(SyntaxKind kind, std::string_view text);
  void open(SyntaxKind kind) { open_at(kind, checkpoint()); }
  // A checkpoint outside the open node cannot be taken; the node then starts here and the
  // fault is recorded, for `finish` to report.
  void open_at(SyntaxKind kind, Checkpoint at);
  void close();
  std::size_t open_count() const { return open_.size(); }

  // The tree, once exactly the root has been closed; otherwise an internal error.
  std::expected<Tree, std::string> finish();

 private:
  struct OpenNode {
    SyntaxKind kind;
    Checkpoint start;
  };
  void fault(const char* what);

  Tree tree_;
  std::vector<std::uint32_t> pending_;
  std::vector<OpenNode> open_;
  std::string fault_;
};

}  // namespace kelvex::parser
