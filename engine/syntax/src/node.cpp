#include "morvane/syntax/node.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <boost/container/small_vector.hpp>

namespace morvane::syntax {

static_assert(sizeof(SyntaxNode) <= 32, "a node and its span fit in 32 bytes");
// With three children (an empty `**`) a record is 120 bytes: one 128-byte heap block.
static_assert(sizeof(InnerNode) == 24, "an inner node's header is three words");

namespace {

std::unexpected<std::string> violated(const char* message) {
  return std::unexpected(std::string(message));
}

// Texts longer than this are taken to quote the input: messages and records holding one
// are not worth keeping in a table for later nodes.
constexpr std::size_t kMaxSharedText = 256;

// Dense errors repeat a handful of fixed messages and hints millions of times; this
// thread's first copy of each is shared by the later ones. The table is bounded, so
// messages that quote the input cannot grow it without end.
SharedString shared_message(SharedString message) {
  static constexpr std::size_t kMaxEntries = 4096;
  if (message.is_inline() || message.size() > kMaxSharedText) return message;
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

std::size_t content_hash(const ErrorNode& e) {
  return hints_hash(mix(text_hash(e.text), text_hash(e.message)), e.hints);
}

bool same_content(const ErrorNode& a, const ErrorNode& b) {
  return a.text == b.text && a.message == b.message && same_hints(a.hints, b.hints);
}

std::size_t content_hash(const Warning& w) {
  return hints_hash(mix(range_hash(w.range), text_hash(w.message)), w.hints);
}

bool same_content(const Warning& a, const Warning& b) {
  return a.range == b.range && a.message == b.message && same_hints(a.hints, b.hints);
}

// Hashes and compares records through whatever points at them, by what they say.
struct ByContent {
  template <class P>
  std::size_t operator()(const P& p) const {
    return content_hash(*p);
  }
  template <class P>
  bool operator()(const P& a, const P& b) const {
    return same_content(*a, *b);
  }
};

// A finished record is swapped for this thread's equal one when there is one. The
// table keeps a reference to each entry, so a shared record is never changed in place;
// it is bounded, and records quoting long texts stay out of it.
template <class T>
void share_record(std::shared_ptr<T>& record) {
  static constexpr std::size_t kMaxEntries = 4096;
  thread_local std::unordered_set<std::shared_ptr<T>, ByContent, ByContent> seen;
  if (const auto it = seen.find(record); it != seen.end()) {
    record = *it;
    return;
  }
  if (seen.size() < kMaxEntries) seen.insert(record);
}

bool worth_sharing(const SharedString& message, const std::vector<Hint>& hints) {
  return message.size() <= kMaxSharedText && hints.size() <= 8 &&
         std::ranges::all_of(hints,
                             [](const Hint& h) { return h.message.size() <= kMaxSharedText; });
}

void share(std::shared_ptr<ErrorNode>& e) {
  if (e->text.size() <= 64 && worth_sharing(e->message, e->hints)) share_record(e);
}

void share(std::shared_ptr<Warning>& w) {
  if (worth_sharing(w->message, w->hints)) share_record(w);
}

// The parser's warnings have fixed texts ("no text within stars" and its hint), one per
// node of dense input. Each such warning is kept once for the process and an inner
// record names it by a number in its own bits, so it costs the record no slot. The
// table never forgets a warning (trees outlive the threads that parsed them); it is
// bounded in entries and bytes, and warnings past the bound take a slot instead.
constexpr std::uint32_t kMaxKept = (1u << 13) - 1;
constexpr std::size_t kMaxKeptBytes = std::size_t{1} << 20;

struct KeptWarnings {
  std::mutex mutex;
  std::unordered_map<const Warning*, std::uint32_t, ByContent, ByContent> index;
  std::size_t bytes = 0;
  std::array<std::atomic<const Warning*>, kMaxKept + 1> slots{};
};

KeptWarnings& kept_warnings() {
  static KeptWarnings* const table = new KeptWarnings();  // never destroyed, see above
  return *table;
}

const Warning* kept_warning(std::uint32_t number) {
  return kept_warnings().slots[number].load(std::memory_order_acquire);
}

// The number of the kept warning equal to `w`, adding it when there is room; 0 when it
// cannot be kept.
std::uint32_t keep_warning(const Warning& w) {
  if (!worth_sharing(w.message, w.hints)) return 0;
  std::size_t bytes = sizeof(Warning) + w.message.size();
  for (const Hint& h : w.hints) bytes += sizeof(Hint) + h.message.size();
  // This thread's view of the table answers without taking the lock.
  thread_local std::unordered_map<const Warning*, std::uint32_t, ByContent, ByContent> seen;
  if (const auto it = seen.find(&w); it != seen.end()) return it->second;
  KeptWarnings& table = kept_warnings();
  std::uint32_t number = 0;
  const Warning* kept = nullptr;
  {
    const std::lock_guard lock(table.mutex);
    if (const auto it = table.index.find(&w); it != table.index.end()) {
      kept = it->first;
      number = it->second;
    } else if (table.index.size() < kMaxKept && table.bytes + bytes <= kMaxKeptBytes) {
      kept = new Warning(w);
      number = static_cast<std::uint32_t>(table.index.size()) + 1;
      table.bytes += bytes;
      table.slots[number].store(kept, std::memory_order_release);
      table.index.emplace(kept, number);
    }
  }
  if (kept != nullptr) seen.emplace(kept, number);
  return number;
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

InnerNode& make_mut(InnerRef& p) {
  if (p.use_count() != 1) {
    std::shared_ptr<Warning> w;
    if (const auto* slot = p->warning_slot()) w = *slot;
    p = InnerNode::rebuilt(p, std::move(w));
  }
  return *p;
}

const InnerNode* inner_of(const Node& n) {
  const Node& b = n.base();
  return b.tag() == Node::Tag::Inner ? std::get<1>(b.repr).get() : nullptr;
}

// The hints with `f` applied to their sub-ranges; none when that changes nothing, so
// re-spanning a tree copies only the records it really changes.
template <class F>
std::optional<std::vector<Hint>> remapped(const std::vector<Hint>& hints, F& f) {
  if (std::ranges::none_of(hints, [](const Hint& h) { return h.range.has_value(); }))
    return std::nullopt;
  std::vector<Hint> out = hints;
  for (Hint& h : out) f(h.range);
  if (same_hints(out, hints)) return std::nullopt;
  return out;
}

template <class F>
std::optional<Warning> remapped(const Warning& w, F& f) {
  std::optional<SubRange> range = w.range;
  f(range);
  auto hints = remapped(w.hints, f);
  if (range == w.range && !hints) return std::nullopt;
  return Warning{range, w.message, hints ? std::move(*hints) : w.hints};
}

// Applies `f` to the sub-ranges of the warnings and the error of one node, not of its
// children. Returns the node's inner record, if it is one, made private on the way.
template <class F>
InnerRef* respan_diagnostics(Node* n, F f) {
  while (n->tag() == Node::Tag::Warning) {
    WarningWrapper& w = make_mut(std::get<3>(n->repr));
    if (auto changed = remapped(*w.warning, f)) {
      w.warning = std::make_shared<Warning>(std::move(*changed));
      share(w.warning);
    }
    n = &w.node;
  }
  if (n->tag() == Node::Tag::Inner) {
    InnerRef& ref = std::get<1>(n->repr);
    if (const Warning* w = ref->warning()) {
      if (auto changed = remapped(*w, f)) InnerNode::give_warning(ref, std::move(*changed));
    }
    make_mut(ref);
    return &ref;
  }
  if (n->tag() == Node::Tag::Error) {
    auto& e = std::get<2>(n->repr);
    if (auto hints = remapped(e->hints, f)) {
      make_mut(e).hints = std::move(*hints);
      share(e);
    }
  }
  return nullptr;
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

// Lists of at most this many children live inside their node's record.
constexpr std::size_t kInlineChildren = 16;
// A longer list keeps the offset of every this many children.
constexpr std::size_t kMarkEvery = 32;
using Marks = std::vector<std::uint64_t>;
using Kids = std::vector<SyntaxNode>;

// A list too long for the record is a vector there, followed by its marks.
Kids& kids_of(std::byte* kids_at) { return *reinterpret_cast<Kids*>(kids_at); }
Marks& marks_of(std::byte* kids_at) { return *reinterpret_cast<Marks*>(kids_at + sizeof(Kids)); }

}  // namespace

InnerRef::InnerRef(const InnerRef& other) noexcept : p_(other.p_) {
  if (p_) p_->refs_.fetch_add(1, std::memory_order_relaxed);
  // Read atomically: another thread may be making the holder's copies right now.
  if (std::atomic_ref(const_cast<std::uint64_t&>(other.extra_)).load(std::memory_order_relaxed) !=
      0)
    extra_ = copied_extra(other);
}

InnerRef& InnerRef::operator=(const InnerRef& other) noexcept {
  InnerRef copy(other);
  std::swap(p_, copy.p_);
  std::swap(extra_, copy.extra_);
  return *this;
}

InnerRef& InnerRef::operator=(InnerRef&& other) noexcept {
  InnerRef taken(std::move(other));
  std::swap(p_, taken.p_);
  std::swap(extra_, taken.extra_);
  return *this;
}

InnerRef::~InnerRef() {
  if (extra_ & 1) drop_copies();
  if (p_ && p_->refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) InnerNode::destroy(p_);
}

long InnerRef::use_count() const {
  return p_ ? static_cast<long>(p_->refs_.load(std::memory_order_acquire)) : 0;
}

InnerNode* InnerNode::allocate(bool external, std::size_t count, bool warning, bool wide) {
  const std::size_t bytes = sizeof(InnerNode) + (wide ? 2 * sizeof(std::uint64_t) : 0) +
                            (warning ? sizeof(std::shared_ptr<Warning>) : 0) +
                            (external ? sizeof(Kids) + sizeof(Marks) : count * sizeof(SyntaxNode));
  static_assert(alignof(InnerNode) >= alignof(SyntaxNode));
  static_assert(sizeof(InnerNode) % alignof(SyntaxNode) == 0);
  auto* n = new (::operator new(bytes)) InnerNode();
  n->external_ = external ? 1 : 0;
  n->own_warning_ = warning ? 1 : 0;
  if (wide) {
    n->wide_ = 1;
    auto* counts = reinterpret_cast<std::uint64_t*>(n->tail());
    counts[0] = 0;
    counts[1] = 1;
  }
  return n;
}

void InnerNode::set_counts(std::uint64_t len, std::uint64_t descendants) {
  if (wide_) {
    auto* counts = reinterpret_cast<std::uint64_t*>(tail());
    counts[0] = len;
    counts[1] = descendants;
    return;
  }
  len_ = len;
  descendants_ = descendants;
}

void InnerNode::copy_counts(const InnerNode& from) {
  kept_warning_ = from.kept_warning_;
  set_counts(from.len(), from.descendants());
  set_upper(from.upper());
  erroneous = from.erroneous;
  warned = from.warned;
}

InnerRef InnerNode::make(std::vector<SyntaxNode>&& children, std::shared_ptr<Warning> warning,
                         bool wide) {
  if (children.size() <= kInlineChildren)
    return make(std::span<SyntaxNode>(children), std::move(warning), wide);
  InnerNode* n = allocate(true, 0, warning != nullptr, wide);
  if (warning) new (n->slot_at()) std::shared_ptr<Warning>(std::move(warning));
  const Kids& kids = *new (&kids_of(n->kids_at())) Kids(std::move(children));
  Marks& marks = *new (&marks_of(n->kids_at())) Marks();
  marks.reserve(kids.size() / kMarkEvery + 1);
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    if (i % kMarkEvery == 0) marks.push_back(offset);
    offset += kids[i].len();
  }
  return InnerRef(n);
}

InnerRef InnerNode::make(std::span<SyntaxNode> moved_from, std::shared_ptr<Warning> warning,
                         bool wide) {
  if (moved_from.size() > kInlineChildren)
    return make(std::vector<SyntaxNode>(std::make_move_iterator(moved_from.begin()),
                                        std::make_move_iterator(moved_from.end())),
                std::move(warning), wide);
  InnerNode* n = allocate(false, moved_from.size(), warning != nullptr, wide);
  if (warning) new (n->slot_at()) std::shared_ptr<Warning>(std::move(warning));
  auto* kids = reinterpret_cast<SyntaxNode*>(n->kids_at());
  for (std::size_t i = 0; i < moved_from.size(); ++i)
    new (kids + i) SyntaxNode(std::move(moved_from[i]));
  n->count_ = static_cast<std::uint32_t>(moved_from.size());
  return InnerRef(n);
}

InnerRef InnerNode::rebuilt(InnerRef from, std::shared_ptr<Warning> warning) {
  InnerRef out;
  if (from.use_count() == 1) {
    if (from->external_) {
      out = make(std::move(kids_of(from->kids_at())), std::move(warning), from->wide_);
    } else {
      const std::span<SyntaxNode> kids = from->children();
      out = make(kids, std::move(warning), from->wide_);
      // What is left behind was moved from: no need to take it apart again.
      for (SyntaxNode& k : kids) k.~SyntaxNode();
      from->count_ = 0;
    }
  } else {
    const auto kids = std::as_const(*from).children();
    std::vector<SyntaxNode> copy(kids.begin(), kids.end());
    out = make(std::move(copy), std::move(warning), from->wide_);
  }
  out->copy_counts(*from);
  return out;
}

void InnerNode::give_warning(InnerRef& ref, Warning warning) {
  if (const std::uint32_t number = keep_warning(warning); number != 0) {
    InnerNode& in = make_mut(ref);
    in.kept_warning_ = number;
    if (auto* slot = in.warning_slot()) slot->reset();
    return;
  }
  auto record = std::make_shared<Warning>(std::move(warning));
  share(record);
  // Only a record of our own with a slot takes it in place; any other is rebuilt once,
  // shared or not, with the slot it lacks.
  if (auto* slot = ref.use_count() == 1 ? ref->warning_slot() : nullptr)
    *slot = std::move(record);
  else
    ref = rebuilt(std::move(ref), std::move(record));
  ref->kept_warning_ = 0;
}

std::span<SyntaxNode> InnerNode::children() {
  if (external_) return kids_of(kids_at());
  return {reinterpret_cast<SyntaxNode*>(kids_at()), count_};
}

std::span<const SyntaxNode> InnerNode::children() const {
  return const_cast<InnerNode*>(this)->children();
}

std::uint64_t InnerNode::child_offset(std::size_t i) const {
  const auto kids = children();
  i = std::min(i, kids.size());
  std::size_t from = 0;
  std::uint64_t offset = 0;
  if (external_) {
    const Marks& marks = marks_of(const_cast<InnerNode*>(this)->kids_at());
    if (i / kMarkEvery < marks.size()) {
      from = i / kMarkEvery * kMarkEvery;
      offset = marks[i / kMarkEvery];
    }
  }
  for (std::size_t k = from; k < i; ++k) offset += kids[k].len();
  return offset;
}

std::size_t InnerNode::child_at(std::uint64_t offset) const {
  const auto kids = children();
  if (kids.empty()) return 0;
  std::size_t i = 0;
  std::uint64_t at = 0;
  if (external_) {
    const Marks& marks = marks_of(const_cast<InnerNode*>(this)->kids_at());
    const auto after = std::upper_bound(marks.begin(), marks.end(), offset);
    if (after != marks.begin()) {
      const auto m = static_cast<std::size_t>(after - marks.begin()) - 1;
      i = m * kMarkEvery;
      at = marks[m];
    }
  }
  // Children after `i` that start at or before `offset`.
  while (i + 1 < kids.size() && at + kids[i].len() <= offset) at += kids[i++].len();
  return i;
}

const Warning* InnerNode::warning() const {
  if (kept_warning_ != 0) return kept_warning(kept_warning_);
  if (!own_warning_) return nullptr;
  return reinterpret_cast<const std::shared_ptr<Warning>*>(const_cast<InnerNode*>(this)->slot_at())
      ->get();
}

std::shared_ptr<Warning>* InnerNode::warning_slot() {
  return own_warning_ ? reinterpret_cast<std::shared_ptr<Warning>*>(slot_at()) : nullptr;
}

void InnerNode::take_children(std::vector<SyntaxNode>& out) {
  if (external_) {
    Kids& kids = kids_of(kids_at());
    if (out.empty()) {
      // The root's list becomes the list of pending nodes without a copy.
      std::swap(out, kids);
      return;
    }
    for (auto& c : kids) out.push_back(std::move(c));
    kids.clear();
    return;
  }
  auto* kids = reinterpret_cast<SyntaxNode*>(kids_at());
  for (std::size_t i = 0; i < count_; ++i) {
    out.push_back(std::move(kids[i]));
    kids[i].~SyntaxNode();
  }
  count_ = 0;
}

void InnerNode::destroy(InnerNode* n) {
  std::vector<SyntaxNode> pending;
  n->take_children(pending);
  if (n->external_) {
    kids_of(n->kids_at()).~Kids();
    marks_of(n->kids_at()).~Marks();
  }
  if (n->own_warning_) {
    using Slot = std::shared_ptr<Warning>;
    reinterpret_cast<Slot*>(n->slot_at())->~Slot();
  }
  n->~InnerNode();
  ::operator delete(n);
  while (!pending.empty()) {
    SyntaxNode c = std::move(pending.back());
    pending.pop_back();
    take_node_children(c.node_, pending);
  }
}

void InnerNode::take_node_children(Node& n, std::vector<SyntaxNode>& out) {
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
  inner->take_children(out);
}

const Node& Node::base() const {
  const Node* n = this;
  while (n->tag() == Tag::Warning) n = &std::get<3>(n->repr)->node;
  return *n;
}

SyntaxNode SyntaxNode::leaf(SyntaxKind kind, SharedString text) {
  SyntaxNode n;
  n.node_ = Node{kind, std::move(text)};
  return n;
}

template <class List>
InnerRef InnerNode::counted(List&& children) {
  std::uint64_t len = 0, descendants = 1;
  bool erroneous = false, warned = false;
  for (const auto& c : children) {
    len += c.len();
    descendants += c.descendants();
    erroneous = erroneous || c.erroneous();
    warned = warned || c.warned();
  }
  const bool wide = len > kNarrowMax || descendants > kNarrowMax;
  InnerRef in = make(std::forward<List>(children), {}, wide);
  in->set_counts(len, descendants);
  in->erroneous = erroneous ? 1 : 0;
  in->warned = warned ? 1 : 0;
  return in;
}

SyntaxNode SyntaxNode::inner(SyntaxKind kind, std::vector<SyntaxNode> children) {
  if (children.empty()) return empty_inner(kind);
  SyntaxNode n;
  n.node_ = Node{kind, InnerNode::counted(std::move(children))};
  return n;
}

SyntaxNode SyntaxNode::inner_from(SyntaxKind kind, std::span<SyntaxNode> moved_from) {
  if (moved_from.empty()) return empty_inner(kind);
  SyntaxNode n;
  n.node_ = Node{kind, InnerNode::counted(moved_from)};
  return n;
}

SyntaxNode SyntaxNode::empty_inner(SyntaxKind kind) {
  // Empty bodies (`**`, `()`) are common in dense input; they share one record until
  // something writes to one of them.
  thread_local const InnerRef empty = InnerNode::make(std::span<SyntaxNode>());
  SyntaxNode n;
  n.node_ = Node{kind, empty};
  return n;
}

SyntaxNode SyntaxNode::error(SharedString message, SharedString text) {
  SyntaxNode n;
  n.node_ = Node{SyntaxKind::Error, error_record(std::move(message), std::move(text))};
  return n;
}

namespace {

// The string a leaf or an error holds; none for an inner node.
const SharedString* leaf_storage(const Node& b) {
  switch (b.tag()) {
    case Node::Tag::Leaf:
      return &std::get<0>(b.repr);
    case Node::Tag::Error:
      return &std::get<2>(b.repr)->text;
    default:
      return nullptr;
  }
}

}  // namespace

std::string_view SyntaxNode::leaf_text() const {
  const SharedString* s = leaf_storage(node_.base());
  return s != nullptr ? s->view() : std::string_view();
}

SharedString SyntaxNode::leaf_string() const {
  const SharedString* s = leaf_storage(node_.base());
  return s != nullptr ? *s : SharedString();
}

std::uint64_t SyntaxNode::len() const {
  const Node& b = node_.base();
  switch (b.tag()) {
    case Node::Tag::Leaf:
      return std::get<0>(b.repr).size();
    case Node::Tag::Inner:
      return std::get<1>(b.repr)->len();
    case Node::Tag::Error:
      return std::get<2>(b.repr)->text.size();
    default:
      return 0;
  }
}

namespace {

// Children a shared record may have.
constexpr std::size_t kSharedKids = 3;
// Widths up to this keep their holder's extra bits from overflowing.
constexpr std::uint64_t kMaxStride = std::numeric_limits<std::uint64_t>::max() >> 1;

// A node's copies of the children of its shared record, made on first demand so that
// each is one object for as long as the node lives, as kept children are.
struct SharedKids {
  std::uint64_t stride;
  std::size_t count = 0;
  SyntaxNode kids[kSharedKids];
};

SharedKids* shared_kids(std::uint64_t extra) {
  return (extra & 1) != 0 ? reinterpret_cast<SharedKids*>(extra & ~std::uint64_t{1}) : nullptr;
}

// Guards the extra bits of nodes under shared records: a tree read by several threads
// makes their copies on demand. Writers of a tree hold it alone and need no lock.
std::mutex& shared_kids_mutex() {
  static std::mutex* const m = new std::mutex();  // never destroyed: trees outlive main
  return *m;
}

}  // namespace

std::uint64_t InnerRef::copied_extra(const InnerRef& other) {
  const std::lock_guard lock(shared_kids_mutex());
  const SharedKids* kids = shared_kids(other.extra_);
  return kids ? kids->stride << 1 : other.extra_;
}

void InnerRef::drop_copies() {
  delete shared_kids(extra_);
  extra_ = 0;
}

std::span<const SyntaxNode> SyntaxNode::children_elsewhere() const {
  const InnerNode* in = inner_of(node_);
  if (in == nullptr) return {};
  if (!in->spanless_) return in->children();
  const std::lock_guard lock(shared_kids_mutex());
  const std::uint64_t v = std::get<1>(node_.repr).extra_;
  if (const SharedKids* kids = shared_kids(v)) return {kids->kids, kids->count};
  // Unnumbered, the kept children's detached spans are everybody's.
  if (v == 0 || span_.is_detached()) return in->children();
  auto made = std::make_unique<SharedKids>();
  made->stride = v >> 1;
  const auto kept = in->children();
  Span spans[kSharedKids];
  shared_layout(made->stride, spans);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    made->kids[i] = kept[i];
    made->kids[i].span_ = spans[i];
  }
  made->count = kept.size();
  // The holder is const to its readers, but its copies are its own: made once, under
  // the lock, and never changed after.
  std::atomic_ref(const_cast<InnerRef&>(std::get<1>(node_.repr)).extra_)
      .store(reinterpret_cast<std::uint64_t>(made.get()) | 1, std::memory_order_relaxed);
  const SharedKids* kids = made.release();
  return {kids->kids, kids->count};
}

std::uint64_t SyntaxNode::shared_stride() const {
  const std::lock_guard lock(shared_kids_mutex());
  const std::uint64_t v = std::get<1>(node_.repr).extra_;
  const SharedKids* kids = shared_kids(v);
  return kids ? kids->stride : v >> 1;
}

void SyntaxNode::set_shared_stride(std::uint64_t stride) {
  InnerRef& ref = std::get<1>(node_.repr);
  if (ref.extra_ & 1) ref.drop_copies();
  ref.extra_ = stride << 1;
}

// The numbering of a shared record's holder, replayed: the holder's parent gave each of
// its descendants `outer` numbers from `lo`, and the holder's own number lies in the
// middle of its first stride. Only leaves and empty nodes are below, so the children
// take one stride each from there (see `numberize`).
std::uint64_t SyntaxNode::shared_layout(std::uint64_t outer, Span* spans) const {
  const InnerNode& in = *std::get<1>(node_.repr);
  const auto kids = in.children();
  if (outer == 0 || span_.is_detached()) {
    for (std::size_t i = 0; spans != nullptr && i < kids.size(); ++i) spans[i] = Span::detached();
    return in.upper();
  }
  const std::uint64_t d = in.descendants();
  const std::uint64_t space = outer * d;
  const std::uint64_t stride = space / 2 >= d ? space / (2 * d) : outer;
  const std::uint64_t lo = span_.number() - stride / 2;
  const FileId id = *span_.id();
  std::uint64_t at = lo + stride;
  for (std::size_t i = 0; spans != nullptr && i < kids.size(); ++i) {
    std::uint64_t own = stride;  // a leaf's, or an empty node's when it cannot halve
    if (kids[i].node_.base().tag() == Node::Tag::Inner && stride / 2 >= 1) own = stride / 2;
    spans[i] = Span::from_number(id, at + own / 2);
    at += stride;
  }
  return lo + space;
}

void SyntaxNode::own_spans_now() {
  InnerRef& ref = std::get<1>(node_.repr);
  std::vector<SyntaxNode> kids(ref->children().begin(), ref->children().end());
  Span spans[kSharedKids];
  const std::uint64_t upper = shared_layout(shared_stride(), spans);
  for (std::size_t i = 0; i < kids.size(); ++i) kids[i].span_ = spans[i];
  std::shared_ptr<Warning> w;
  if (const auto* slot = ref->warning_slot()) w = *slot;
  InnerRef mine = InnerNode::make(std::move(kids), std::move(w), ref->wide_);
  mine->copy_counts(*ref);
  mine->set_upper(upper);
  ref = std::move(mine);
  set_shared_stride(0);
}

void SyntaxNode::share_spans() {
  if (node_.tag() != Node::Tag::Inner) return;
  InnerRef& ref = std::get<1>(node_.repr);
  const auto kids = ref->children();
  if (ref->spanless_ || ref->external_ || ref->wide_ || kids.size() > kSharedKids ||
      ref->erroneous || ref->warned)
    return;
  for (const SyntaxNode& k : kids) {
    if (!k.children().empty() || k.warned() || k.erroneous()) return;
  }
  InnerNode& in = make_mut(ref);
  in.spanless_ = 1;
  // The kept spans would be some holder's; none is anybody's now.
  for (SyntaxNode& k : in.children()) k.span_ = Span::detached();
  in.set_upper(0);
  set_shared_stride(0);
}

std::uint64_t SyntaxNode::child_offset(std::size_t i) const {
  if (const InnerNode* in = inner_of(node_)) return in->child_offset(i);
  return 0;
}

bool SyntaxNode::erroneous() const {
  const Node& b = node_.base();
  if (b.tag() == Node::Tag::Error) return true;
  if (b.tag() == Node::Tag::Inner) return std::get<1>(b.repr)->erroneous;
  return false;
}

bool SyntaxNode::warned() const {
  if (node_.tag() == Node::Tag::Warning) return true;
  if (const InnerNode* in = inner_of(node_)) return in->warned || in->warning() != nullptr;
  return false;
}

std::uint64_t SyntaxNode::descendants() const {
  if (const InnerNode* in = inner_of(node_)) return in->descendants();
  return 1;
}

std::uint64_t SyntaxNode::upper() const {
  if (shares_spans()) {
    return shared_layout(shared_stride(), nullptr);
  }
  if (const InnerNode* in = inner_of(node_)) return in->upper();
  return 0;
}

const ErrorNode* SyntaxNode::error_node() const {
  const Node& b = node_.base();
  return b.tag() == Node::Tag::Error ? std::get<2>(b.repr).get() : nullptr;
}

std::vector<const Warning*> SyntaxNode::own_warnings() const {
  std::vector<const Warning*> out;
  const Node* n = &node_;
  for (; n->tag() == Node::Tag::Warning; n = &std::get<3>(n->repr)->node)
    out.push_back(std::get<3>(n->repr)->warning.get());
  if (n->tag() == Node::Tag::Inner && std::get<1>(n->repr)->warning())
    out.push_back(std::get<1>(n->repr)->warning());
  return out;
}

SharedString SyntaxNode::full_text() const {
  const Node& b = node_.base();
  if (b.tag() == Node::Tag::Leaf) return std::get<0>(b.repr);
  if (b.tag() == Node::Tag::Error) return std::get<2>(b.repr)->text;
  std::string out;
  if (len() >= 16) out.reserve(len());
  // Text only: the kept children serve, whatever spans they hold, and no copies are made.
  std::vector<const SyntaxNode*> stack;
  const auto kept = [](const SyntaxNode& n) {
    const InnerNode* in = inner_of(n.node_);
    return in ? in->children() : std::span<const SyntaxNode>();
  };
  const auto top = kept(*this);
  for (auto it = top.rbegin(); it != top.rend(); ++it) stack.push_back(&*it);
  while (!stack.empty()) {
    const SyntaxNode* n = stack.back();
    stack.pop_back();
    const auto kids = kept(*n);
    if (n->node_.base().tag() == Node::Tag::Inner) {
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(&*it);
    } else {
      out += n->leaf_text();
    }
  }
  return SharedString(out);
}

InnerNode& SyntaxNode::inner_mut() {
  own_spans();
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
  own_spans();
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
    case Node::Tag::Inner: {
      auto& in = std::get<1>(node_.repr);
      const Warning* w = in->warning();
      if (w == nullptr) break;
      Warning changed = *w;
      changed.hints.push_back(std::move(hint));
      InnerNode::give_warning(in, std::move(changed));
      return {};
    }
    default:
      break;
  }
  return violated("expected an error or warning");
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
  own_spans();
  const SyntaxKind k = kind();
  if (node_.tag() == Node::Tag::Inner && std::get<1>(node_.repr)->warning() == nullptr) {
    InnerNode::give_warning(std::get<1>(node_.repr),
                            Warning{range, shared_message(std::move(message)), {}});
    return;
  }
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
      if (const Warning* info = in.warning()) {
        out.warnings.push_back(
            SyntaxDiagnostic{Severity::Warning, DiagSpan::with_sub_range(span, info->range),
                             info->message, build_diagnostic_hints(span, info->hints)});
      }
      if (!in.erroneous && !in.warned) continue;
      const auto kids = in.children();
      for (auto it = kids.rbegin(); it != kids.rend(); ++it)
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
    s->own_spans();
    s->span_ = span;
    // One span for everything leaves nothing for a sub-range to point at.
    InnerRef* ref = respan_diagnostics(&s->node_, [](std::optional<SubRange>& r) { r.reset(); });
    if (ref == nullptr) continue;
    (*ref)->set_upper(span.number());
    for (auto& c : (*ref)->children()) stack.push_back(&c);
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
    s->own_spans();
    s->span_ = Span::from_range(id, start, end);
    InnerRef* ref =
        respan_diagnostics(&s->node_, [&](std::optional<SubRange>& r) { map_range(a, r); });
    if (ref == nullptr) continue;
    (*ref)->set_upper(s->span_.number());
    std::uint64_t offset = a;
    for (auto& c : (*ref)->children()) {
      stack.push_back({&c, offset});
      offset += c.len();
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

std::uint64_t numbering_stride(std::uint64_t space, std::uint64_t d) {
  if (d == 0) return 0;
  if (space / 2 >= d) return space / (2 * d);
  if (space >= d) return space / d;
  return 0;
}

std::expected<void, Unnumberable> SyntaxNode::numberize(FileId id, std::uint64_t low,
                                                        std::uint64_t high) {
  if (high <= low) return std::unexpected(Unnumberable{});
  if (node_.base().tag() != Node::Tag::Inner) {
    span_ = Span::from_number(id, low + (high - low) / 2);
    return {};
  }
  const std::uint64_t stride = numbering_stride(high - low, descendants());
  if (stride == 0) return std::unexpected(Unnumberable{});
  span_ = Span::from_number(id, (low + (low + stride)) / 2);
  InnerNode& in = inner_mut();
  in.set_upper(high);
  return number_children(id, in, 0, in.children().size(), low + stride, stride);
}

std::expected<void, Unnumberable> SyntaxNode::numberize_range(FileId id, Span own,
                                                              std::uint64_t upper,
                                                              std::size_t first, std::size_t last,
                                                              std::uint64_t low,
                                                              std::uint64_t stride) {
  if (node_.base().tag() != Node::Tag::Inner || stride == 0 || own.is_detached())
    return std::unexpected(Unnumberable{});
  InnerNode& in = inner_mut();
  if (first > last || last > in.children().size()) return std::unexpected(Unnumberable{});
  span_ = own;
  in.set_upper(upper);
  return number_children(id, in, first, last, low, stride);
}

std::expected<void, Unnumberable> SyntaxNode::number_children(FileId id, InnerNode& parent,
                                                              std::size_t first, std::size_t last,
                                                              std::uint64_t cursor,
                                                              std::uint64_t stride) {
  // One frame per level of the path being numbered: the walk holds the depth of the
  // tree, not the width of its widest node (a million top-level nodes in dense input).
  struct Frame {
    InnerNode* inner;
    std::size_t next, end;
    std::uint64_t cursor, stride;
  };
  std::vector<Frame> stack;
  // Numbers an inner child within [lo, hi) and opens its children.
  auto enter = [&](SyntaxNode& n, std::uint64_t lo, std::uint64_t hi, std::uint64_t outer) {
    const std::uint64_t s = numbering_stride(hi - lo, n.descendants());
    if (s == 0) return false;
    n.span_ = Span::from_number(id, (lo + (lo + s)) / 2);
    // A shared record keeps its children's numbers for no holder: each holder keeps the
    // width it was given per descendant, and its children's spans follow from that.
    if (n.shares_spans() && outer <= kMaxStride) {
      n.set_shared_stride(outer);
      return true;
    }
    // An empty node below the root holds no numbers but its own; leaving its upper end
    // at 0 keeps a shared empty record shared.
    if (n.children().empty()) return true;
    InnerNode& in = n.inner_mut();
    in.set_upper(hi);
    stack.push_back({&in, 0, in.children().size(), lo + s, s});
    return true;
  };
  stack.push_back({&parent, first, last, cursor, stride});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.end) {
      stack.pop_back();
      continue;
    }
    SyntaxNode& c = f.inner->children()[f.next++];
    const std::uint64_t at = f.cursor;
    if (c.node_.base().tag() == Node::Tag::Inner) {
      const std::uint64_t width = f.stride * c.descendants();
      f.cursor += width;
      if (!enter(c, at, at + width, f.stride))
        return std::unexpected(Unnumberable{});  // may move f
    } else {
      c.span_ = Span::from_number(id, (at + (at + f.stride)) / 2);
      f.cursor += f.stride;
    }
  }
  return {};
}

namespace {

// Gathers a tree's hash stream and hands it to the hasher in long writes. The stream is
// byte for byte the one the field-by-field writes gave; most of its items are a few
// bytes long, and a call per item cost several times the hashing itself.
class StreamBuffer {
 public:
  explicit StreamBuffer(utils::StableHasher& h) : h_(h) {}
  StreamBuffer(const StreamBuffer&) = delete;
  StreamBuffer& operator=(const StreamBuffer&) = delete;
  ~StreamBuffer() { flush(); }

  void u64(std::uint64_t v) {
    if (n_ + 8 > kSize) flush();
    if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
    std::memcpy(buf_ + n_, &v, 8);
    n_ += 8;
  }
  void u8(std::uint8_t v) {
    if (n_ == kSize) flush();
    buf_[n_++] = v;
  }
  void str(std::string_view text) {
    if (text.size() > kSize - n_) {
      flush();
      if (text.size() > kSize) {
        h_.write(text.data(), text.size());
        u8(0xff);
        return;
      }
    }
    std::memcpy(buf_ + n_, text.data(), text.size());
    n_ += text.size();
    u8(0xff);
  }
  // Everything so far goes to the hasher, which then takes direct writes.
  utils::StableHasher& hasher() {
    flush();
    return h_;
  }

 private:
  static constexpr std::size_t kSize = 512;
  void flush() {
    if (n_ != 0) h_.write(buf_, n_);
    n_ = 0;
  }
  utils::StableHasher& h_;
  std::size_t n_ = 0;
  unsigned char buf_[kSize];
};

}  // namespace

void SyntaxNode::hash(utils::StableHasher& h) const {
  // Iterative: field-access chains from the lexer can nest arbitrarily deep.
  struct Frame {
    const Node* node;
    std::size_t next = 0;
    bool pending_span = false;
    // Writes the warning an inner record holds, as a wrapper around the node would: a
    // tree hashes the same wherever its warnings are kept.
    const Warning* trailer = nullptr;
    // The node whose representation this is, when the record's children spans are
    // computed from it.
    const SyntaxNode* holder = nullptr;
    // An inner record's children, read once.
    std::span<const SyntaxNode> kids = {};
  };
  // A closure's body is a few levels deep; only deeper trees take a heap block.
  boost::container::small_vector<Frame, 24> stack;
  StreamBuffer out(h);
  auto write_warning = [&](const Warning& w, SyntaxKind kind) {
    utils::StableHasher& direct = out.hasher();
    hash_hint_range(direct, w.range);
    direct.write_str(w.message);
    hash_hints(direct, w.hints);
    direct.write_u8(static_cast<std::uint8_t>(kind));
  };
  auto enter = [&](const Node* n, const SyntaxNode* entry) {
    const SyntaxNode* holder = entry != nullptr && entry->shares_spans() ? entry : nullptr;
    if (n->tag() == Node::Tag::Inner) {
      if (const Warning* w = std::get<1>(n->repr)->warning()) {
        out.u64(static_cast<std::uint64_t>(Node::Tag::Warning));
        stack.push_back(Frame{n, 0, false, w});
      }
    }
    out.u64(static_cast<std::uint64_t>(n->tag()));
    switch (n->tag()) {
      case Node::Tag::Leaf:
        out.str(std::get<0>(n->repr));
        out.u8(static_cast<std::uint8_t>(n->kind));
        return;
      case Node::Tag::Error: {
        const ErrorNode& e = *std::get<2>(n->repr);
        utils::StableHasher& direct = out.hasher();
        direct.write_str(e.text);
        direct.write_str(e.message);
        hash_hints(direct, e.hints);
        direct.write_u8(static_cast<std::uint8_t>(n->kind));
        return;
      }
      case Node::Tag::Inner: {
        const InnerNode& in = *std::get<1>(n->repr);
        out.u64(in.len());
        out.u64(in.descendants());
        out.u8(in.erroneous ? 1 : 0);
        out.u8(in.warned ? 1 : 0);
        out.u64(holder ? holder->upper() : in.upper());
        const auto kids = in.children();
        out.u64(kids.size());
        stack.push_back(Frame{n, 0, false, nullptr, holder, kids});
        return;
      }
      case Node::Tag::Warning:
        stack.push_back(Frame{n});
        return;  // the wrapped node is entered by the loop
    }
  };
  enter(&node_, this);
  while (!stack.empty()) {
    Frame& f = stack.back();
    const Node* n = f.node;
    if (f.trailer) {
      write_warning(*f.trailer, n->kind);
      stack.pop_back();
      continue;
    }
    if (n->tag() == Node::Tag::Inner) {
      const auto kids = f.kids;
      if (f.pending_span) {
        Span span = kids[f.next - 1].span_;
        if (f.holder) {
          Span spans[kSharedKids];
          f.holder->shared_layout(f.holder->shared_stride(), spans);
          span = spans[f.next - 1];
        }
        out.u64(span.into_raw());
        f.pending_span = false;
      }
      if (f.next < kids.size()) {
        const SyntaxNode& c = kids[f.next++];
        f.pending_span = true;
        enter(&c.node_, &c);  // may invalidate f
        continue;
      }
      out.u8(static_cast<std::uint8_t>(n->kind));
      stack.pop_back();
      continue;
    }
    const WarningWrapper& w = *std::get<3>(n->repr);
    if (f.next == 0) {
      f.next = 1;
      enter(&w.node, nullptr);
      continue;
    }
    write_warning(*w.warning, n->kind);
    stack.pop_back();
  }
}

}  // namespace morvane::syntax
