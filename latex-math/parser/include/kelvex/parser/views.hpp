#pragma once
// Typed views over nodes of one kind; a cast from another kind gives none.

#include <optional>
#include <vector>

#include "kelvex/parser/tree.hpp"

namespace kelvex::parser {

class FormulaItem {
 public:
  static std::optional<FormulaItem> cast(NodeRef node);
  // The first and last tokens are a matching pair: \( \), \[ \], $ $ or $$ $$.
  bool is_valid() const;
  // Opened by \( or a single $.
  bool is_inline() const;

 private:
  explicit FormulaItem(NodeRef n) : node_(n) {}
  NodeRef node_;
};

class CmdItem {
 public:
  static std::optional<CmdItem> cast(NodeRef node);
  std::optional<NodeRef> name_tok() const;
  std::vector<NodeRef> arguments() const;  // the child nodes
  NodeRef node() const { return node_; }

 private:
  explicit CmdItem(NodeRef n) : node_(n) {}
  NodeRef node_;
};

class BeginItem {
 public:
  static std::optional<BeginItem> cast(NodeRef node);
  std::optional<NodeRef> name() const;  // the first token, when it is a SymbolTok
  std::vector<NodeRef> arguments() const;

 private:
  explicit BeginItem(NodeRef n) : node_(n) {}
  NodeRef node_;
};

class EndItem {
 public:
  static std::optional<EndItem> cast(NodeRef node);
  std::optional<NodeRef> name() const;

 private:
  explicit EndItem(NodeRef n) : node_(n) {}
  NodeRef node_;
};

class EnvItem {
 public:
  static std::optional<EnvItem> cast(NodeRef node);
  std::optional<BeginItem> begin() const;
  std::optional<NodeRef> name_tok() const;
  std::vector<NodeRef> arguments() const;

 private:
  explicit EnvItem(NodeRef n) : node_(n) {}
  NodeRef node_;
};

}  // namespace kelvex::parser
