#include "morvane/library/foundations/content.hpp"

#include <limits>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/foundations/value.hpp"
#include "morvane/library/generated/foundations.hpp"

namespace morvane::library {

void Lifecycle::insert(std::size_t i) {
  if (i < 64) {
    low_ |= std::uint64_t{1} << i;
    return;
  }
  const std::size_t w = (i - 64) / 64;
  if (!high_) high_ = std::make_unique<std::vector<std::uint64_t>>();
  if (high_->size() <= w) high_->resize(w + 1, 0);
  (*high_)[w] |= std::uint64_t{1} << ((i - 64) % 64);
}

bool Lifecycle::contains(std::size_t i) const {
  if (i < 64) return (low_ >> i) & 1;
  const std::size_t w = (i - 64) / 64;
  return high_ && w < high_->size() && (((*high_)[w] >> ((i - 64) % 64)) & 1);
}

namespace {

// Releasing a block releases the contents it holds, and so on down: a chain a million
// levels deep would overflow the stack. While one release runs on this thread, blocks
// whose count reaches zero wait in a list that the outermost release works through.
// Static values (the library's scopes) are released at exit, after this thread's queue
// is gone; they are shallow, so from then on releases recurse. The flag has no
// destructor, so it can still be read then.
thread_local bool drop_queue_gone = false;
struct DropQueue {
  bool draining = false;
  std::vector<std::pair<Inner*, const ContentVtable*>> pending;
  ~DropQueue() { drop_queue_gone = true; }
};
thread_local DropQueue drop_queue;

void destroy(Inner* inner, const ContentVtable* table) noexcept {
  if (drop_queue_gone) {
    table->drop(inner);
    return;
  }
  auto& q = drop_queue;
  if (q.draining) {
    q.pending.emplace_back(inner, table);
    return;
  }
  q.draining = true;
  table->drop(inner);
  while (!q.pending.empty()) {
    auto [in, t] = q.pending.back();
    q.pending.pop_back();
    t->drop(in);
  }
  q.draining = false;
}

// The count of the shared empty content (what every default-made content holds). It is
// never counted: every thread makes and drops empty contents all the time, and counting
// them would make that one block's cache line bounce between the cores. A count above
// one also keeps anything from writing into it in place.
constexpr std::intptr_t kUncounted = std::numeric_limits<std::intptr_t>::max() / 2;

void add_ref(Inner* inner) {
  if (inner->refs.load(std::memory_order_relaxed) == kUncounted) return;
  if (inner->refs.fetch_add(1, std::memory_order_relaxed) < 0) {
    inner->refs.fetch_sub(1, std::memory_order_relaxed);
    throw_internal("reference count overflow!");
  }
}

// Comparing contents compares the contents in their fields, and so on down. Equality
// of element data is a conjunction of field comparisons, so a comparison reached while
// another runs on this thread is put on a list and taken as true for now; the outermost
// comparison works through the list and fails on the first unequal pair.
struct EqQueue {
  bool active = false;
  std::vector<std::pair<const Content*, const Content*>> pending;
};
thread_local EqQueue eq_queue;

bool compare_one(const Content& a, const Content& b) {
  if (!(a.elem() == b.elem())) return false;
  if (a.shares_block_with(b)) return true;
  const ContentVtable& t = a.elem().table();
  if (t.eq != nullptr) return t.eq(a, b);
  for (const auto& f : t.fields) {
    if (!f.eq(a, b)) return false;
  }
  return true;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

}  // namespace

namespace {

// Made once and never released, so that no thread's exit or static destruction order
// can leave a handle pointing at freed storage.
const Content& shared_empty() {
  static const Content* empty = [] {
    auto* c = new Content(Content::make(SequenceElem{}));
    const_cast<Inner&>(c->inner()).refs.store(kUncounted, std::memory_order_relaxed);
    return c;
  }();
  return *empty;
}

}  // namespace

Content::Content() : Content(shared_empty()) {}

void Content::materialize(const StyleChain& styles) {
  for (const FieldVtable& f : table_->fields) f.materialize(*this, styles);
}

Content::Content(const Content& other)
    : bits_(other.bits_), table_(other.table_), span_(other.span_) {
  add_ref(block());
}

Content& Content::operator=(const Content& other) {
  if (this != &other) {
    add_ref(other.block());
    release();
    bits_ = other.bits_;
    table_ = other.table_;
    span_ = other.span_;
  }
  return *this;
}

Content& Content::operator=(Content&& other) noexcept {
  if (this != &other) {
    release();
    bits_ = std::exchange(other.bits_, 0);
    table_ = other.table_;
    span_ = other.span_;
  }
  return *this;
}

void Content::release() noexcept {
  if (bits_ == 0) return;  // moved from
  Inner* inner = block();
  if (inner->refs.load(std::memory_order_relaxed) != kUncounted &&
      inner->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
    destroy(inner, table_);
  bits_ = 0;
}

Inner& Content::header_mut() {
  if (block()->refs.load(std::memory_order_acquire) > 1) {
    const std::uintptr_t mark = bits_ & kPreparedBit;
    *this = table_->clone(*this);
    bits_ |= mark;
  }
  return *block();
}

utils::Hash128 Content::elem_hash() const {
  utils::Hash128 h = block()->hash.get();
  if (h != utils::Hash128{}) return h;
  // Children first, with an explicit stack, so that each element's own hash finds its
  // children's hashes in their cells and never recurses.
  struct Frame {
    const Content* c;
    bool expanded;
  };
  // Most elements hashed here are new wrappers of a few children whose hashes are kept:
  // their walk fits in place, and only a long sequence takes a heap block.
  using Stack = boost::container::small_vector<Frame, 16>;
  Stack stack{{this, false}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    const Content& c = *top.c;
    if (c.block()->hash.get() != utils::Hash128{}) {
      stack.pop_back();
      continue;
    }
    if (!top.expanded) {
      top.expanded = true;
      const std::size_t before = stack.size();
      c.table_->children(c, &stack, [](void* ctx, const Content& child) {
        if (child.block()->hash.get() == utils::Hash128{})
          static_cast<Stack*>(ctx)->push_back({&child, false});
      });
      if (stack.size() != before) continue;
    }
    utils::Hash128 computed = c.table_->hash(c);
    if (computed == utils::Hash128{}) computed.lo = 1;  // zero marks "not computed"
    c.block()->hash.set(computed);
    stack.pop_back();
  }
  return block()->hash.get();
}

namespace {

// Both entry points below expand this in place: a digest of one content then keeps its
// fresh hasher in registers, where a call would make it a block of memory written through.
[[gnu::always_inline]] inline void write_content(const Content& c, utils::StableHasher& h) {
  // Everything is read before the first write: a read between two writes could alias the
  // hasher's state and make it reload, and the element hash is a call.
  const utils::Hash128 elem = c.elem_hash();
  const Header& hd = c.header();
  const auto& high = hd.lifecycle.high();
  const std::uint64_t label = hd.label ? hd.label->raw : 0;
  const utils::Hash128 location = hd.location ? hd.location->v : utils::Hash128{};
  const std::uint64_t low = c.lifecycle_low();
  const std::uint64_t span = c.span().into_raw();
  // Which optional parts follow, in one word: the presence of a label and of a location
  // and the number of high lifecycle words. Every content in a hashed tree writes a
  // header, so each word saved is one block fewer per element.
  const std::uint64_t parts =
      (hd.label ? 1 : 0) | (hd.location ? 2 : 0) | (std::uint64_t{high.size()} << 2);
  h.write_usize(reinterpret_cast<std::uintptr_t>(&c.elem().table()));
  h.write_u64(parts);
  if ((parts & 1) != 0) h.write_u64(label);
  if ((parts & 2) != 0) h.write_u128(location);
  h.write_usize(low);
  for (std::uint64_t w : high) h.write_u64(w);
  h.write_u128(elem);
  h.write_u64(span);
}

}  // namespace

void Content::hash(utils::StableHasher& h) const { write_content(*this, h); }

utils::Hash128 Content::hash128() const {
  utils::StableHasher h;
  write_content(*this, h);
  return h.finish128();
}

std::string Content::debug() const {
  std::string out;
  table_->debug(*this, out);
  return out;
}

bool operator==(const Content& a, const Content& b) {
  auto& q = eq_queue;
  if (q.active) {
    q.pending.emplace_back(&a, &b);
    return true;
  }
  struct Reset {
    EqQueue& q;
    ~Reset() {
      q.pending.clear();
      q.active = false;
    }
  } reset{q};
  q.active = true;
  q.pending.emplace_back(&a, &b);
  while (!q.pending.empty()) {
    auto [x, y] = q.pending.back();
    q.pending.pop_back();
    if (!compare_one(*x, *y)) return false;
  }
  return true;
}

std::expected<Value, FieldAccessError> Content::field_by_name(std::string_view name) const {
  if (name == "label") {
    if (const auto& l = block()->header.label)
      return Value(LabelValue{utils::PicoStr::from_raw(l->raw)});
    return std::unexpected(FieldAccessError{FieldAccessError::Kind::Unknown});
  }
  const auto id = table_->field_id(name);
  if (!id || *id >= table_->fields.size())
    return std::unexpected(FieldAccessError{FieldAccessError::Kind::Unknown});
  auto v = table_->fields[*id].get(*this);
  if (!v) return std::unexpected(FieldAccessError{FieldAccessError::Kind::Unset});
  return std::move(*v);
}

std::string_view field_kind_name(FieldKind kind) {
  switch (kind) {
    case FieldKind::Required:
      return "required";
    case FieldKind::Variadic:
      return "required, variadic";
    case FieldKind::Settable:
      return "settable field";
    case FieldKind::Property:
      return "settable property";
    case FieldKind::Synthesized:
      return "synthesized";
    case FieldKind::External:
      return "external";
  }
  return "?";
}

std::optional<std::uint8_t> Element::field_id(std::string_view name) const {
  if (name == "label") return kLabelFieldId;
  return table_->field_id(name);
}

std::expected<Value, FieldAccessError> Element::field_from_styles(std::uint8_t index,
                                                                  const StyleChain& styles) const {
  if (index < table_->fields.size()) {
    if (auto v = table_->fields[index].get_from_styles(styles)) return std::move(*v);
  }
  return std::unexpected(FieldAccessError{FieldAccessError::Kind::Unknown});
}

SourceResult<Styles> Element::set(Engine& engine, Args& args) const {
  auto styles = table_->set(engine, args);
  if (!styles) return styles;
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  return styles;
}

const Scope& Element::scope() const {
  ElementStore& store = table_->store();
  std::call_once(store.once, [&] { store.scope.emplace(table_->scope()); });
  return *store.scope;
}

SharedString FieldAccessError::message(Element elem, std::string_view field) const {
  if (kind == Kind::Unknown)
    return SharedString(std::string(elem.name()) + " does not have field " + quoted(field));
  return SharedString("field " + quoted(field) + " in " + std::string(elem.name()) +
                      " is not known at this point");
}

SharedString FieldAccessError::message_no_default(Element elem, std::string_view field) const {
  return SharedString(std::string(message(elem, field).view()) + " and no default was specified");
}

}  // namespace morvane::library
