#include "morvane/syntax/node.hpp"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace morvane::syntax {

static_assert(sizeof(SyntaxNode) <= 32, "a node and its span fit in 32 bytes");

namespace {

std::unexpected<std::string> violated(const char* message) {
  return std::unexpected(std::string(message));
}

// Dense errors repeat a handful of fixed messages and hints millions of times; this
// thread's first copy of each is shared by the later ones. The table is bounded, so
// messages that quote the input cannot grow it without end.
SharedString shared_message(SharedString message) {
  static constexpr std::size_t kMaxEntries = 4096, kMaxLength = 256;
  if (message.is_inline() || message.size() > kMaxLength) return message;
  thread_local std::unordered_map<std::string_view, SharedString> seen;
  if (const auto it = seen.find(message.view()); it != seen.end()) return it->second;
  if (seen.size() < kMaxEntries) {
    // The key views the stored copy's own buffer, which lives as long as the entry.
    SharedString kept = message;
    const std::string_view key = kept.view();
    seen.emplace(key, std::move(kept));
  }
  return message;
}

std::size_t mix(std::size_t seed, std::size_t v) {
  return seed ^ (v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

std::size_t range_hash(const std::optional<SubRange>& r) {
  return r ? ((std::size_t{r->start} << 32) | r->end) + 1 : 0;
}

std::size_t text_hash(const SharedString& s) { return std::hash<std::string_view>{}(s.view()); }

std::size_t hints_hash(std::size_t seed, const std::vector<Hint>& hints) {
  for (const auto& h : hints) seed = mix(mix(seed, text_hash(h.message)), range_hash(h.range));
  return seed;
}

bool same_hints(const std::vector<Hint>& a, const std::vector<Hint>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].message != b[i].message || a[i].range != b[i].range) return false;
  }
  return true;
}

struct ErrorRecord {
  std::size_t operator()(const std::shared_ptr<ErrorNode>& e) const {
    return hints_hash(mix(text_hash(e->text), text_hash(e->message)), e->hints);
  }
  bool operator()(const std::shared_ptr<ErrorNode>& a, const std::shared_ptr<ErrorNode>& b) const {
    return a->text == b->text && a->message == b->message && same_hints(a->hints, b->hints);
  }
};

struct WarningRecord {
  std::size_t operator()(const std::shared_ptr<Warning>& w) const {
    return hints_hash(mix(range_hash(w->range), text_hash(w->message)), w->hints);
  }
  bool operator()(const std::shared_ptr<Warning>& a, const std::shared_ptr<Warning>& b) const {
    return a->range == b->range && a->message == b->message && same_hints(a->hints, b->hints);
  }
};

// A finished record is swapped for this thread's equal one when there is one. The
// table keeps a reference to each entry, so a shared record is never changed in place;
// it is bounded, and records quoting long texts stay out of it.
template <class T, class Record>
void share_record(std::shared_ptr<T>& record) {
  static constexpr std::size_t kMaxEntries = 4096;
  thread_local std::unordered_set<std::shared_ptr<T>, Record, Record> seen;
  if (const auto it = seen.find(record); it != seen.end()) {
    record = *it;
    return;
  }
  if (seen.size() < kMaxEntries) seen.insert(record);
}

bool worth_sharing(const SharedString& message, const std::vector<Hint>& hints) {
  return message.size() <= 256 && hints.size() <= 8;
}

void share(std::shared_ptr<ErrorNode>& e) {
  if (e->text.size() <= 64 && worth_sharing(e->message, e->hints))
    share_record<ErrorNode, ErrorRecord>(e);
}

void share(std::shared_ptr<Warning>& w) {
  if (worth_sharing(w->message, w->hints)) share_record<Warning, WarningRecord>(w);
}

std::shared_ptr<ErrorNode> error_record(SharedString message, SharedString text) {
  auto e = std::make_shared<ErrorNode>(
      ErrorNode{std::move(text), shared_message(std::move(message)), {}});
  share(e);
  return e;
}

template <class T>
T& make_mut(std::shared_ptr<T>& p) {
  if (p.use_count() != 1) p = std::make_shared<T>(*p);
  return *p;
}

const InnerNode* inner_of(const Node& n) {
  const Node& b = n.base();
  return b.tag() == Node::Tag::Inner ? std::get<1>(b.repr).get() : nullptr;
}

std::uint32_t clamp32(std::uint64_t v) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

std::expected<SubRange, std::string> checked_range(std::uint64_t start, std::uint64_t end,
                                                   std::uint64_t len) {
  if (end > len) return violated("assertion failed: end <= self.len()");
  if (start >= end) return violated("a valid sub-range");
  return SubRange{clamp32(start), clamp32(end)};
}

void hash_hint_range(utils::StableHasher& h, const std::optional<SubRange>& r) {
  h.write_u64(r ? 1 : 0);
  if (r) {
    h.write_u32(r->start);
    h.write_u32(r->end);
  }
}

void hash_hints(utils::StableHasher& h, const std::vector<Hint>& hints) {
  h.write_u64(hints.size());
  for (const auto& hint : hints) {
    h.write_str(hint.message);
    hash_hint_range(h, hint.range);
  }
}

// Moves the children of a node that nobody else holds into `out`, looking through
// wrappers that nobody else holds, so destroying the node afterwards is shallow.
void take_children(Node& n, std::vector<SyntaxNode>& out);

}  // namespace

const Node& Node::base() const {
  const Node* n = this;
  while (n->tag() == Tag::Warning) n = &std::get<3>(n->repr)->node;
  return *n;
}

InnerNode::~InnerNode() {
  if (children.empty()) return;
  std::vector<SyntaxNode> pending = std::move(children);
  while (!pending.empty()) {
    SyntaxNode n = std::move(pending.back());
    pending.pop_back();
    take_children(n.node_, pending);
  }
}

namespace {
void take_children(Node& n, std::vector<SyntaxNode>& out) {
  Node* cur = &n;
  while (cur->tag() == Node::Tag::Warning) {
    auto& w = std::get<3>(cur->repr);
    if (w.use_count() != 1) return;
    Node inside = std::move(w->node);
    *cur = std::move(inside);
  }
  if (cur->tag() != Node::Tag::Inner) return;
  auto& inner = std::get<1>(cur->repr);
  if (inner.use_count() != 1) return;
  for (auto& c : inner->children) out.push_back(std::move(c));
  inner->children.clear();
}
}  // namespace

SyntaxNode SyntaxNode::leaf(SyntaxKind kind, SharedString text) {
  SyntaxNode n;
  n.node_ = Node{kind, std::move(text)};
  return n;
}

SyntaxNode SyntaxNode::inner(SyntaxKind kind, std::vector<SyntaxNode> children) {
  SyntaxNode n;
  if (children.empty()) {
    // Empty bodies (`**`, `()`) are common in dense input; they share one record until
    // something writes to one of them.
    thread_local const std::shared_ptr<InnerNode> empty = std::make_shared<InnerNode>();
    n.node_ = Node{kind, empty};
    return n;
  }
  auto in = std::make_shared<InnerNode>();
  for (const auto& c : children) {
    in->len += c.len();
    in->descendants += c.descendants();
    in->erroneous = in->erroneous || c.erroneous();
    in->warned = in->warned || c.warned();
  }
  in->children = std::move(children);
  n.node_ = Node{kind, std::move(in)};
  return n;
}

SyntaxNode SyntaxNode::error(SharedString message, SharedString text) {
  SyntaxNode n;
  n.node_ = Node{SyntaxKind::Error, error_record(std::move(message), std::move(text))};
  return n;
}

std::string_view SyntaxNode::leaf_text() const {
  const Node& b = node_.base();
  switch (b.tag()) {
    case Node::Tag::Leaf:
      return std::get<0>(b.repr).view();
    case Node::Tag::Error:
      return std::get<2>(b.repr)->text.view();
    default:
      return {};
  }
}

std::uint64_t SyntaxNode::len() const {
  const Node& b = node_.base();
  switch (b.tag()) {
    case Node::Tag::Leaf:
      return std::get<0>(b.repr).size();
    case Node::Tag::Inner:
      return std::get<1>(b.repr)->len;
    case Node::Tag::Error:
      return std::get<2>(b.repr)->text.size();
    default:
      return 0;
  }
}

std::span<const SyntaxNode> SyntaxNode::children() const {
  if (const InnerNode* in = inner_of(node_)) return in->children;
  return {};
}

bool SyntaxNode::erroneous() const {
  const Node& b = node_.base();
  if (b.tag() == Node::Tag::Error) return true;
  if (b.tag() == Node::Tag::Inner) return std::get<1>(b.repr)->erroneous;
  return false;
}

bool SyntaxNode::warned() const {
  if (node_.tag() == Node::Tag::Warning) return true;
  if (const InnerNode* in = inner_of(node_)) return in->warned;
  return false;
}

std::uint64_t SyntaxNode::descendants() const {
  if (const InnerNode* in = inner_of(node_)) return in->descendants;
  return 1;
}

std::uint64_t SyntaxNode::upper() const {
  if (const InnerNode* in = inner_of(node_)) return in->upper;
  return 0;
}

const ErrorNode* SyntaxNode::error_node() const {
  const Node& b = node_.base();
  return b.tag() == Node::Tag::Error ? std::get<2>(b.repr).get() : nullptr;
}

SharedString SyntaxNode::full_text() const {
  const Node& b = node_.base();
  if (b.tag() == Node::Tag::Leaf) return std::get<0>(b.repr);
  if (b.tag() == Node::Tag::Error) return std::get<2>(b.repr)->text;
  std::string out;
  if (len() >= 16) out.reserve(len());
  std::vector<const SyntaxNode*> stack;
  for (auto it = children().rbegin(); it != children().rend(); ++it) stack.push_back(&*it);
  while (!stack.empty()) {
    const SyntaxNode* n = stack.back();
    stack.pop_back();
    const auto kids = n->children();
    if (n->node_.base().tag() == Node::Tag::Inner) {
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(&*it);
    } else {
      out += n->leaf_text();
    }
  }
  return SharedString(out);
}

InnerNode& SyntaxNode::inner_mut() {
  Node* cur = &node_;
  while (cur->tag() == Node::Tag::Warning) cur = &make_mut(std::get<3>(cur->repr)).node;
  return make_mut(std::get<1>(cur->repr));
}

void SyntaxNode::convert_to_error(SharedString message) {
  if (kind() == SyntaxKind::Error) return;
  SharedString text = full_text();
  node_ = Node{SyntaxKind::Error, error_record(std::move(message), std::move(text))};
  span_ = Span::detached();
}

std::expected<void, std::string> SyntaxNode::convert_to_kind(SyntaxKind kind) {
  if (node_.kind == SyntaxKind::Error)
    return violated("cannot convert an error to a different kind");
  Node* cur = &node_;
  cur->kind = kind;
  while (cur->tag() == Node::Tag::Warning) {
    cur = &make_mut(std::get<3>(cur->repr)).node;
    cur->kind = kind;
  }
  return {};
}

void SyntaxNode::expected(std::string_view thing) {
  const SyntaxKind was = kind();
  const SharedString text = full_text();
  std::string message = "expected ";
  message += thing;
  message += ", found ";
  message += name(was);
  convert_to_error(SharedString(message));
  if (is_keyword(was) && (thing == "identifier" || thing == "pattern")) {
    std::string hint_text = "keyword `";
    hint_text += text.view();
    hint_text += "` is not allowed as an identifier; try `";
    hint_text += text.view();
    hint_text += "_` instead";
    hint(SharedString(hint_text));
  }
}

void SyntaxNode::unexpected() {
  std::string message = "unexpected ";
  message += name(kind());
  convert_to_error(SharedString(message));
}

std::expected<void, std::string> SyntaxNode::add_hint(Hint hint) {
  hint.message = shared_message(std::move(hint.message));
  switch (node_.tag()) {
    case Node::Tag::Error: {
      auto& e = std::get<2>(node_.repr);
      make_mut(e).hints.push_back(std::move(hint));
      share(e);
      return {};
    }
    case Node::Tag::Warning: {
      auto& w = make_mut(std::get<3>(node_.repr)).warning;
      make_mut(w).hints.push_back(std::move(hint));
      share(w);
      return {};
    }
    default:
      return violated("expected an error or warning");
  }
}

std::expected<void, std::string> SyntaxNode::hint(SharedString message) {
  return add_hint(Hint{std::move(message), std::nullopt});
}

std::expected<void, std::string> SyntaxNode::hint_at(std::uint64_t start, std::uint64_t end,
                                                     SharedString message) {
  const auto range = checked_range(start, end, len());
  if (!range) return std::unexpected(range.error());
  return add_hint(Hint{std::move(message), *range});
}

void SyntaxNode::warn_with(std::optional<SubRange> range, SharedString message) {
  const SyntaxKind k = kind();
  auto warning = std::make_shared<Warning>(Warning{range, shared_message(std::move(message)), {}});
  share(warning);
  node_ = Node{
      k, std::make_shared<WarningWrapper>(WarningWrapper{std::move(node_), std::move(warning)})};
}

void SyntaxNode::warn(SharedString message) { warn_with(std::nullopt, std::move(message)); }

std::expected<void, std::string> SyntaxNode::warn_at(std::uint64_t start, std::uint64_t end,
                                                     SharedString message) {
  const auto range = checked_range(start, end, len());
  if (!range) return std::unexpected(range.error());
  warn_with(*range, std::move(message));
  return {};
}

std::vector<Spanned<SharedString, DiagSpan>> build_diagnostic_hints(
    Span span, const std::vector<Hint>& hints) {
  std::vector<Spanned<SharedString, DiagSpan>> out;
  out.reserve(hints.size());
  for (const auto& h : hints) {
    out.push_back({h.message, h.range ? DiagSpan::with_sub_range(span, h.range)
                                      : DiagSpan::from(Span::detached())});
  }
  return out;
}

Diagnostics SyntaxNode::errors_and_warnings() const {
  Diagnostics out;
  std::vector<std::pair<const Node*, Span>> stack{{&node_, span_}};
  while (!stack.empty()) {
    auto [n, span] = stack.back();
    stack.pop_back();
    while (n->tag() == Node::Tag::Warning) {
      const WarningWrapper& w = *std::get<3>(n->repr);
      const Warning& info = *w.warning;
      out.warnings.push_back(
          SyntaxDiagnostic{Severity::Warning, DiagSpan::with_sub_range(span, info.range),
                           info.message, build_diagnostic_hints(span, info.hints)});
      n = &w.node;
    }
    if (n->tag() == Node::Tag::Error) {
      const ErrorNode& e = *std::get<2>(n->repr);
      out.errors.push_back(SyntaxDiagnostic{Severity::Error, DiagSpan::from(span), e.message,
                                            build_diagnostic_hints(span, e.hints)});
    } else if (n->tag() == Node::Tag::Inner) {
      const InnerNode& in = *std::get<1>(n->repr);
      if (!in.erroneous && !in.warned) continue;
      for (auto it = in.children.rbegin(); it != in.children.rend(); ++it)
        stack.push_back({&it->node_, it->span_});
    }
  }
  return out;
}

void SyntaxNode::synthesize(Span span) {
  std::vector<SyntaxNode*> stack{this};
  while (!stack.empty()) {
    SyntaxNode* s = stack.back();
    stack.pop_back();
    s->span_ = span;
    Node* n = &s->node_;
    while (n->tag() == Node::Tag::Warning) {
      WarningWrapper& w = make_mut(std::get<3>(n->repr));
      Warning& info = make_mut(w.warning);
      info.range.reset();
      for (auto& h : info.hints) h.range.reset();
      share(w.warning);
      n = &w.node;
    }
    if (n->tag() == Node::Tag::Inner) {
      InnerNode& in = make_mut(std::get<1>(n->repr));
      in.upper = span.number();
      for (auto& c : in.children) stack.push_back(&c);
    } else if (n->tag() == Node::Tag::Error) {
      auto& e = std::get<2>(n->repr);
      if (e->hints.empty()) continue;
      for (auto& h : make_mut(e).hints) h.range.reset();
      share(e);
    }
  }
}

std::expected<void, std::string> SyntaxNode::synthesize_mapped(FileId id,
                                                               const SpanMapper& mapper) {
  if (mapper.len < len()) {
    return std::unexpected("text length (" + std::to_string(len()) +
                           ") is greater than mapper length (" + std::to_string(mapper.len) + ")");
  }
  const auto& pairs = mapper.pairs;
  if (pairs.empty()) return violated("a span mapper needs at least one pair");
  // The first broken rule the walk meets; the walk goes on with harmless stand-ins and
  // the result reports it.
  const char* broken = nullptr;
  // The pair with the greatest `from` <= x (start of a range) or < x (end of a range).
  auto map_le = [&](std::uint64_t x) -> std::uint64_t {
    auto it = std::upper_bound(pairs.begin(), pairs.end(), x,
                               [](std::uint64_t v, const auto& p) { return v < p.first; });
    if (it == pairs.begin()) {
      broken = broken ? broken : "offset lies before the first pair of the span mapper";
      return pairs.front().second;
    }
    --it;
    return x - it->first + it->second;
  };
  auto map_lt = [&](std::uint64_t x) -> std::uint64_t {
    auto it = std::lower_bound(pairs.begin(), pairs.end(), x,
                               [](const auto& p, std::uint64_t v) { return p.first < v; });
    if (it == pairs.begin()) {
      broken = broken ? broken : "offset lies before the first pair of the span mapper";
      return pairs.front().second;
    }
    --it;
    return x - it->first + it->second;
  };
  auto map_range = [&](std::uint64_t a, std::optional<SubRange>& r) {
    if (!r) return;
    const std::uint64_t base = map_le(a);
    const std::uint64_t s = map_le(a + r->start), e = map_lt(a + r->end);
    if (s < base || e <= s) {
      broken = broken ? broken : "a mapped sub-range must not be empty";
      r.reset();
      return;
    }
    r = SubRange{clamp32(s - base), clamp32(e - base)};
  };
  std::vector<std::pair<SyntaxNode*, std::uint64_t>> stack{{this, 0}};
  while (!stack.empty()) {
    auto [s, a] = stack.back();
    stack.pop_back();
    const std::uint64_t n = s->len();
    std::uint64_t start, end;
    if (a == 0 && n == 0) {
      start = end = pairs.front().second;
    } else if (n > 0) {
      start = map_le(a);
      end = map_lt(a + n);
    } else {
      start = end = map_lt(a);
    }
    s->span_ = Span::from_range(id, start, end);
    Node* cur = &s->node_;
    while (cur->tag() == Node::Tag::Warning) {
      WarningWrapper& w = make_mut(std::get<3>(cur->repr));
      Warning& info = make_mut(w.warning);
      map_range(a, info.range);
      for (auto& h : info.hints) map_range(a, h.range);
      share(w.warning);
      cur = &w.node;
    }
    if (cur->tag() == Node::Tag::Inner) {
      InnerNode& in = make_mut(std::get<1>(cur->repr));
      in.upper = s->span_.number();
      std::uint64_t offset = a;
      for (auto& c : in.children) {
        stack.push_back({&c, offset});
        offset += c.len();
      }
    } else if (cur->tag() == Node::Tag::Error) {
      auto& e = std::get<2>(cur->repr);
      if (e->hints.empty()) continue;
      for (auto& h : make_mut(e).hints) map_range(a, h.range);
      share(e);
    }
  }
  if (broken) return violated(broken);
  return {};
}

void SyntaxNode::traverse(const std::function<bool(const SyntaxNode&)>& visitor) const {
  std::vector<const SyntaxNode*> stack{this};
  while (!stack.empty()) {
    const SyntaxNode* n = stack.back();
    stack.pop_back();
    const bool descend = visitor(*n);
    if (!descend) continue;
    const auto kids = n->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(&*it);
  }
}

std::expected<void, Unnumberable> SyntaxNode::numberize(FileId id, std::uint64_t low,
                                                        std::uint64_t high) {
  if (high <= low) return std::unexpected(Unnumberable{});
  if (node_.base().tag() != Node::Tag::Inner) {
    span_ = Span::from_number(id, low + (high - low) / 2);
    return {};
  }
  // One frame per level of the path being numbered: the walk holds the depth of the
  // tree, not the width of its widest node (a million top-level nodes in dense input).
  struct Frame {
    InnerNode* inner;
    std::size_t next;
    std::uint64_t cursor, stride;
  };
  std::vector<Frame> stack;
  // Numbers an inner node within [lo, hi) and opens its children.
  auto enter = [&](SyntaxNode& n, std::uint64_t lo, std::uint64_t hi) {
    const std::uint64_t d = n.descendants();
    const std::uint64_t space = hi - lo;
    std::uint64_t stride;
    if (space / 2 >= d)
      stride = space / (2 * d);
    else if (space >= d)
      stride = space / d;
    else
      return false;
    n.span_ = Span::from_number(id, (lo + (lo + stride)) / 2);
    // An empty node below the root holds no numbers but its own; leaving its upper end
    // at 0 keeps a shared empty record shared.
    if (&n != this && n.children().empty()) return true;
    InnerNode& in = n.inner_mut();
    in.upper = hi;
    stack.push_back({&in, 0, lo + stride, stride});
    return true;
  };
  if (!enter(*this, low, high)) return std::unexpected(Unnumberable{});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.inner->children.size()) {
      stack.pop_back();
      continue;
    }
    SyntaxNode& c = f.inner->children[f.next++];
    const std::uint64_t at = f.cursor;
    if (c.node_.base().tag() == Node::Tag::Inner) {
      const std::uint64_t width = f.stride * c.descendants();
      f.cursor += width;
      if (!enter(c, at, at + width)) return std::unexpected(Unnumberable{});  // may move f
    } else {
      c.span_ = Span::from_number(id, (at + (at + f.stride)) / 2);
      f.cursor += f.stride;
    }
  }
  return {};
}

void SyntaxNode::hash(utils::StableHasher& h) const {
  // Iterative: field-access chains from the lexer can nest arbitrarily deep.
  struct Frame {
    const Node* node;
    std::size_t next = 0;
    bool pending_span = false;
  };
  std::vector<Frame> stack;
  auto enter = [&](const Node* n) {
    h.write_u64(static_cast<std::uint64_t>(n->tag()));
    switch (n->tag()) {
      case Node::Tag::Leaf:
        h.write_str(std::get<0>(n->repr));
        h.write_u8(static_cast<std::uint8_t>(n->kind));
        return;
      case Node::Tag::Error: {
        const ErrorNode& e = *std::get<2>(n->repr);
        h.write_str(e.text);
        h.write_str(e.message);
        hash_hints(h, e.hints);
        h.write_u8(static_cast<std::uint8_t>(n->kind));
        return;
      }
      case Node::Tag::Inner: {
        const InnerNode& in = *std::get<1>(n->repr);
        h.write_u64(in.len);
        h.write_u64(in.descendants);
        h.write_u8(in.erroneous ? 1 : 0);
        h.write_u8(in.warned ? 1 : 0);
        h.write_u64(in.upper);
        h.write_u64(in.children.size());
        stack.push_back(Frame{n});
        return;
      }
      case Node::Tag::Warning:
        stack.push_back(Frame{n});
        return;  // the wrapped node is entered by the loop
    }
  };
  enter(&node_);
  while (!stack.empty()) {
    Frame& f = stack.back();
    const Node* n = f.node;
    if (n->tag() == Node::Tag::Inner) {
      const InnerNode& in = *std::get<1>(n->repr);
      if (f.pending_span) {
        h.write_u64(in.children[f.next - 1].span_.into_raw());
        f.pending_span = false;
      }
      if (f.next < in.children.size()) {
        const SyntaxNode& c = in.children[f.next++];
        f.pending_span = true;
        enter(&c.node_);  // may invalidate f
        continue;
      }
      h.write_u8(static_cast<std::uint8_t>(n->kind));
      stack.pop_back();
      continue;
    }
    const WarningWrapper& w = *std::get<3>(n->repr);
    if (f.next == 0) {
      f.next = 1;
      enter(&w.node);
      continue;
    }
    hash_hint_range(h, w.warning->range);
    h.write_str(w.warning->message);
    hash_hints(h, w.warning->hints);
    h.write_u8(static_cast<std::uint8_t>(n->kind));
    stack.pop_back();
  }
}

}  // namespace morvane::syntax
