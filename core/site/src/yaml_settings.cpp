// The YAML branch of the site loader. One walk over the reader's events both guards and
// builds: alias expansion is counted before any value is copied, an alias of a still-open
// anchor is refused (expanding it would never end), and nesting stops at 64 levels. The
// reader recurses once per nesting level, so the guard also bounds its stack. Only the
// first document is read: the reader can hand out empty documents without end (a file
// that is only "," does), and no site configuration has a second one.

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <sstream>
#include <unordered_map>

#include "readers.hpp"

namespace quarnel::site {
namespace {

using YNode = YamlNode;

struct GuardError {
  std::uint64_t line;
  std::string message;
};

bool all_of(std::string_view s, bool (*pred)(char)) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}
bool digit(char c) { return c >= '0' && c <= '9'; }
bool octal(char c) { return c >= '0' && c <= '7'; }
bool hex(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The YAML 1.2 core schema's plain scalars that are not strings.
bool core_schema_non_string(std::string_view s) {
  static constexpr std::string_view kWords[] = {
      "",      "~",     "null",  "Null",  "NULL", "true", "True",  "TRUE",
      "false", "False", "FALSE", ".inf",  ".Inf", ".INF", "+.inf", "+.Inf",
      "+.INF", "-.inf", "-.Inf", "-.INF", ".nan", ".NaN", ".NAN"};
  for (std::string_view w : kWords) {
    if (s == w) return true;
  }
  if (s.starts_with("0o")) return all_of(s.substr(2), octal);
  if (s.starts_with("0x")) return all_of(s.substr(2), hex);
  std::string_view t = s;
  if (t.starts_with('-') || t.starts_with('+')) t.remove_prefix(1);
  // [0-9]+ | [0-9]* . [0-9]* with at least one digit, then an optional exponent.
  std::size_t i = 0, digits = 0;
  while (i < t.size() && digit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && digit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    std::size_t exp = i;
    while (i < t.size() && digit(t[i])) ++i;
    if (i == exp) return false;
  }
  return i == t.size();
}

class Builder final : public YAML::EventHandler {
 public:
  const YNode* first_document() const { return first_; }

  void OnDocumentStart(const YAML::Mark&) override {
    anchors_.clear();
    open_.clear();
    root_ = nullptr;
  }
  void OnDocumentEnd() override {
    if (documents_++ == 0) first_ = root_;
  }

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    count_node(mark, 1);
    YNode* n = make(YNode::Kind::Null);
    finish(n, anchor, 1, 0);
  }

  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& value) override {
    count_node(mark, 1);
    YNode* n = make(YNode::Kind::Scalar);
    if (building()) {
      n->value = value;
      n->string = tag == "!" || tag == "tag:yaml.org,2002:str" ||
                  (tag == "?" && !core_schema_non_string(value));
    }
    finish(n, anchor, 1, 0);
  }

  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    if (++aliases_ > kMaxAliases) {
      fail(mark, "more than " + std::to_string(kMaxAliases) + " aliases");
    }
    for (const Open& o : open_) {
      if (o.anchor != 0 && o.anchor == anchor) fail(mark, "recursive alias");
    }
    auto it = anchors_.find(anchor);
    std::uint64_t size = it == anchors_.end() ? 1 : it->second.size;
    count_node(mark, size);
    // An alias puts its anchor's levels below the open ones. Nested text built from
    // chained aliases would otherwise be hundreds of levels deep for every reader after
    // this one (navigation, sidebar tree), though each piece is shallow.
    const std::size_t height = it == anchors_.end() ? 0 : it->second.height;
    if (open_.size() + height > kMaxNesting) fail(mark, "nested too deeply");
    const YNode* target = it == anchors_.end() ? nullptr : it->second.node;
    if (target == nullptr) target = make(YNode::Kind::Null);
    attach(target, height);
  }

  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    open(mark, anchor, YNode::Kind::Sequence);
  }
  void OnSequenceEnd() override { close(); }

  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    open(mark, anchor, YNode::Kind::Mapping);
  }
  void OnMapEnd() override { close(); }

 private:
  struct Open {
    YNode* node;
    YAML::anchor_t anchor;
    std::uint64_t count_at_start;
    std::size_t height = 0;  // collection levels below it so far, aliases expanded
  };
  struct Anchor {
    const YNode* node;
    std::uint64_t size;
    std::size_t height;  // collection levels of the anchored node, itself included
  };

  bool building() const { return documents_ == 0; }

  [[noreturn]] void fail(const YAML::Mark& mark, std::string message) {
    throw GuardError{static_cast<std::uint64_t>(mark.line < 0 ? 0 : mark.line) + 1,
                     std::move(message)};
  }

  void add(std::uint64_t n) {
    nodes_ = nodes_ > std::numeric_limits<std::uint64_t>::max() - n
                 ? std::numeric_limits<std::uint64_t>::max()
                 : nodes_ + n;
  }
  void check_nodes(const YAML::Mark& mark) {
    if (nodes_ > kMaxNodes) {
      fail(mark, "more than " + std::to_string(kMaxNodes) + " nodes with aliases expanded");
    }
  }
  void count_node(const YAML::Mark& mark, std::uint64_t n) {
    add(n);
    check_nodes(mark);
  }

  YNode* make(YNode::Kind kind) {
    YNode& n = pool_.emplace_back();
    n.kind = kind;
    return &n;
  }

  void attach(const YNode* n, std::size_t height) {
    if (!open_.empty()) open_.back().height = std::max(open_.back().height, height);
    if (!building()) return;
    if (open_.empty()) {
      root_ = n;
    } else {
      open_.back().node->items.push_back(n);
    }
  }

  void finish(YNode* n, YAML::anchor_t anchor, std::uint64_t size, std::size_t height) {
    if (anchor != 0) anchors_[anchor] = Anchor{n, size, height};
    attach(n, height);
  }

  // The start counts itself before the depth is checked, and the node limit after it.
  void open(const YAML::Mark& mark, YAML::anchor_t anchor, YNode::Kind kind) {
    add(1);
    if (open_.size() >= kMaxNesting) fail(mark, "nested too deeply");
    check_nodes(mark);
    open_.push_back(Open{make(kind), anchor, nodes_});
  }

  void close() {
    if (open_.empty()) return;
    Open o = open_.back();
    open_.pop_back();
    finish(o.node, o.anchor, nodes_ - o.count_at_start + 1, o.height + 1);
  }

  std::deque<YNode> pool_;
  std::vector<Open> open_;
  std::unordered_map<YAML::anchor_t, Anchor> anchors_;
  const YNode* root_ = nullptr;
  const YNode* first_ = nullptr;
  std::uint64_t nodes_ = 0;
  std::uint64_t aliases_ = 0;
  int documents_ = 0;
};

bool is_string(const YNode* n) { return n && n->kind == YNode::Kind::Scalar && n->string; }

const YNode* lookup(const YNode* map, std::string_view key) {
  for (std::size_t i = 0; i + 1 < map->items.size(); i += 2) {
    if (is_string(map->items[i]) && map->items[i]->value == key) return map->items[i + 1];
  }
  return nullptr;
}

}  // namespace

// Nesting is bounded by the builder, so this recursion is too.
std::optional<NavItem> yaml_item(const YamlNode& n, std::vector<std::string>& warnings) {
  if (is_string(&n)) return bare(n.value, warnings);
  if (n.kind != YNode::Kind::Mapping || n.items.size() < 2) return std::nullopt;
  // Only the first entry of a mapping counts: its key is the title.
  const YNode* key = n.items[0];
  const YNode* value = n.items[1];
  if (!is_string(key)) return std::nullopt;
  if (is_string(value)) return titled(key->value, value->value, warnings);
  if (value->kind == YNode::Kind::Sequence) {
    NavItem section{NavItem::Kind::Section, key->value, {}, {}};
    for (const YNode* item : value->items) {
      if (auto entry = yaml_item(*item, warnings)) section.items.push_back(std::move(*entry));
    }
    return section;
  }
  return std::nullopt;
}

void yaml_extensions(const YamlNode& item, std::vector<structure::dialect::ExtensionEntry>& out) {
  if (is_string(&item)) {
    out.push_back(structure::dialect::ExtensionEntry::make(item.value));
  } else if (item.kind == YNode::Kind::Mapping) {
    for (std::size_t i = 0; i + 1 < item.items.size(); i += 2) {
      if (is_string(item.items[i])) {
        out.push_back(structure::dialect::ExtensionEntry::make(item.items[i]->value));
      }
    }
  }
}

std::expected<RawSettings, ReadError> parse_yaml(std::string_view text) {
  std::istringstream in{std::string(text)};
  Builder builder;
  try {
    YAML::Parser parser(in);
    parser.HandleNextDocument(builder);
  } catch (const GuardError& e) {
    return std::unexpected(ReadError{e.line, e.message});
  } catch (const YAML::Exception& e) {
    return std::unexpected(
        ReadError{static_cast<std::uint64_t>(e.mark.line < 0 ? 0 : e.mark.line) + 1, e.msg});
  } catch (const std::exception& e) {
    return std::unexpected(ReadError{1, e.what()});
  }

  RawSettings raw;
  const YNode* doc = builder.first_document();
  if (doc == nullptr || doc->kind != YNode::Kind::Mapping) return raw;
  if (const YNode* nav = lookup(doc, "nav"); nav && nav->kind == YNode::Kind::Sequence) {
    raw.nav.emplace();
    for (const YNode* item : nav->items) {
      if (auto entry = yaml_item(*item, raw.warnings)) raw.nav->push_back(std::move(*entry));
    }
  }
  if (const YNode* v = lookup(doc, "site_name"); is_string(v)) raw.name = v->value;
  if (const YNode* v = lookup(doc, "docs_dir"); is_string(v)) raw.docs_dir = v->value;
  if (const YNode* v = lookup(doc, "INHERIT"); is_string(v)) raw.inherit = v->value;
  if (const YNode* ext = lookup(doc, "markdown_extensions")) {
    if (ext->kind == YNode::Kind::Sequence) {
      for (const YNode* item : ext->items) yaml_extensions(*item, raw.extensions);
    } else if (ext->kind == YNode::Kind::Mapping) {
      yaml_extensions(*ext, raw.extensions);
    }
  }
  return raw;
}

}  // namespace quarnel::site
