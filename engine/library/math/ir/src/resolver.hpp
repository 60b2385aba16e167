#pragma once
// The state one equation's resolution shares between its construct resolvers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "morvane/library/arena.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/math/ir/process.hpp"
#include "morvane/library/realization.hpp"
#include "morvane/parallel/stack.hpp"
#include "morvane/symbols/styling.hpp"

namespace morvane::library::math::ir {

// The equation fields a symbol or a text reads from its chain. Neighbours in one
// realization often stand under the same chain, which then is read once for them all.
struct ChainFields {
  std::optional<symbols::MathVariant> variant;
  bool bold = false;
  std::optional<bool> italic;
  bool cramped = false;
  MathSize size = MathSize::Text;
  // Whether the chain sets any attachment of attachment elements: most never do, and an
  // attachment then holds just its own fields.
  // Bits, as the next is: the fields stay eight bytes.
  bool attachments : 1 = false;
  // Whether the chain may set a field of left-right groups, roots or fractions: most
  // never do, and those constructs then take their defaults without a lookup.
  bool constructs : 1 = false;

  // The fields with those the list sets, each its last entry, in their place; the list
  // lives as long as the program.
  void overlay_constant(const Styles& list);
  // What MathProperties::make gives for the same chain.
  MathProperties props(std::optional<MathClass> cls, Span span) const {
    MathProperties p;
    p.span = span;
    p.cramped = cramped;
    p.size = size;
    p.class_ = cls;
    return p;
  }
};

// A chain's properties for a construct's item, which has no class of its own, made in
// their slot as the item is built rather than copied there.
struct ClassFreeProps {
  const ChainFields& fields;
  Span span;
  [[gnu::always_inline]] operator MathProperties() const {  // NOLINT: the conversion is the point
    return fields.props(std::nullopt, span);
  }
};

// The symbols constructs add: delimiters, signs and primes, few enough for each to be
// built once and a use to be a handle on that block with its own place. Blocks are
// copied before any change.
inline constexpr char32_t kBuiltSymbols[] = {U'(',   U')',   U',',   U'/',   0x2044,
                                             0x221A, 0x2032, 0x2033, 0x2034, 0x2057};

// Each thread's handle on each built symbol, lent to one use at a time with that use's
// place: a use then neither counts the block up nor down, where a copy of the handle
// did both, each an atomic step on a block every thread shares. A use made while the
// handle is lent, by a construct inside the first use's realization, takes a copy. The
// handle is never given back: its block lives as long as the program, and a slot left
// without teardown needs no guard at each use.
struct LentSlot {
  enum State : std::uint8_t { Unmade, Ready, Lent };
  alignas(Content) unsigned char bytes[sizeof(Content)];
  std::uint8_t state = Unmade;
  Content& handle() { return *std::launder(reinterpret_cast<Content*>(bytes)); }
};
extern constinit thread_local std::array<LentSlot, std::size(kBuiltSymbols)> t_lent_symbols;

// A symbol of one character lent to one use, which keeps it no longer than its own call:
// the thread's handle, or a handle of its own when the thread's is already lent.
class LentSymbol {
 public:
  // The thread's handle in `slot`, which is lent until this is gone.
  explicit LentSymbol(LentSlot& slot) : content_(&slot.handle()), state_(&slot.state) {}
  explicit LentSymbol(Content own) : own_(std::move(own)), content_(&*own_) {}
  LentSymbol(const LentSymbol&) = delete;
  LentSymbol& operator=(const LentSymbol&) = delete;
  ~LentSymbol() {
    if (state_ != nullptr) *state_ = LentSlot::Ready;
  }
  operator const Content&() const { return *content_; }  // NOLINT: used as the content

 private:
  std::optional<Content> own_;
  const Content* content_;
  std::uint8_t* state_ = nullptr;
};

// Slots left as they are: none is read before it is written, each table keeping a mask of
// the written ones. A plain array would have the defaults of every slot written at every
// equation.
template <class T, std::size_t N>
struct UnsetSlots {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  union {
    std::array<T, N> slots;
  };
  UnsetSlots() {}  // NOLINT: not `= default`, which would clear the slots
};

struct Resolver {
  // A constructor rather than aggregate initialization, which clears the whole resolver
  // first, the table of known fields too, at every equation.
  // Takes the stack over in place, leaving the caller's vector empty.
  Resolver(SplitLocator loc, Engine& e, Arenas& a, std::vector<RawMathItem>&& stack)
      : locator(std::move(loc)),
        engine(e),
        arenas(a),
        items(std::move(stack)),
        last_known(&kNoKnownFields) {}
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;

  SplitLocator locator;
  Engine& engine;
  Arenas& arenas;
  std::vector<RawMathItem> items;

  // The equation fields of chains met so far, one per slot. A chain is known by the
  // addresses of its links, which point into the arenas, the content and lists that live
  // as long as the program: nothing frees them while the equation resolves, so the same
  // links always hold the same entries.
  // A slot holds a chain's links by address alone, and is valid only with its bit set in
  // `known_used`: the table then costs nothing to set up for an equation of few chains.
  struct KnownFields {
    const Style* head;
    std::size_t len;
    const StyleChain* tail;
    ChainFields fields;
  };
  // As many slots as the mask has bits: with fewer, a chain often lost its slot to
  // another and its fields were read again.
  UnsetSlots<KnownFields, 64> known_fields{};
  std::uint64_t known_used = 0;
  // The entry of the chain read, noted or found last, tried before its slot is found: a
  // body is often asked for under the chain just made for it, and a construct asks for
  // its own chain more than once. Always a written slot, a made chain's entry (see
  // MadeChain) or the entry no chain has.
  const KnownFields* last_known;
  static constexpr KnownFields kNoKnownFields{nullptr, 1, nullptr, {}};
  // Valid until the next lookup, which may take the slot over. Most lookups find their
  // chain: only a new one is read, out of line. The lookup itself is inlined: the body
  // loop asks it for nearly every symbol.
  [[gnu::always_inline]] const ChainFields& fields_of(const StyleChain& c) {
    if (last_known->head == c.head().data() && last_known->len == c.head_size() &&
        last_known->tail == c.tail())
      return last_known->fields;
    const std::size_t slot = slot_of(c);
    const KnownFields& k = known_fields.slots[slot];
    if ((known_used & (std::uint64_t{1} << slot)) != 0 && k.head == c.head().data() &&
        k.len == c.head_size() && k.tail == c.tail()) {
      last_known = &k;
      return k.fields;
    }
    return read_fields(c, slot);
  }
  // The fields of a chain its slot `slot` does not hold: read into the slot, or, when
  // another chain holds it, found in a partner slot or read into one of the two.
  const ChainFields& read_fields(const StyleChain& c, std::size_t slot);
  const ChainFields& read_into(const StyleChain& c, std::size_t slot);
  // The slot a chain read goes to when another one holds its slot `slot`, found by a hash
  // of its own. A chain made is noted in its own slot alone: the chain it takes the slot
  // from is mostly one made before it, whose part is done.
  std::size_t partner_of(const StyleChain& c, std::size_t slot) const;
  [[gnu::noinline]] const ChainFields& read_displaced(const StyleChain& c, std::size_t slot);
  // The slot of a chain in the table, from the addresses of its links. Chains made over
  // one list differ in their tails alone, copies kept one after another 32 bytes apart:
  // 64 of them in a row take 64 slots.
  std::size_t slot_of(const StyleChain& c) const {
    const auto a = reinterpret_cast<std::uintptr_t>(c.head().data());
    const auto b = reinterpret_cast<std::uintptr_t>(c.tail());
    return ((a >> 4) ^ (b >> 5)) & (known_fields.slots.size() - 1);
  }
  void note_fields(const StyleChain& c, const ChainFields& fields) {
    const std::size_t slot = slot_of(c);
    known_fields.slots[slot] = KnownFields{c.head().data(), c.head_size(), c.tail(), fields};
    known_used |= std::uint64_t{1} << slot;
    last_known = &known_fields.slots[slot];
  }
  // Size and cramped from the chain, as MathProperties::make reads them.
  MathProperties props(const StyleChain& c, std::optional<MathClass> cls, Span span) {
    return fields_of(c).props(cls, span);
  }

  // The rows a body's line breaks have cut off the stack so far: a long multi-line body
  // then never holds more than a row on the stack.
  struct Rows {
    RowList done;
    // The latest row, its segments not yet made into items: if the body ends without
    // anything significant after its last break, what follows joins it.
    OpenRow last;
    std::size_t count = 0;
    std::size_t widest = 0;
  };

  // Every call consumes exactly the items its own resolution pushed.
  SourceResult<MathItem> resolve_into_item(const Content& content, const StyleChain& styles);
  // The same into a part of its own: a lone item moves once, from the stack into it.
  SourceResult<void> resolve_into(Part<MathItem>& out, const Content& content,
                                  const StyleChain& styles);
  // The same into an item already in its place: a lone item moves once, from the stack
  // into it.
  SourceResult<void> resolve_to(MathItem& out, const Content& content, const StyleChain& styles);
  // The same into `out`, a space, which owns nothing: a body of one glyph or number, or of
  // glyphs and spaces alone, is built there without the stack.
  SourceResult<void> resolve_in_space(MathItem& out, const Content& content,
                                      const StyleChain& styles);
  // The same as one item left on top of the stack, where the caller may change it: a lone
  // item stays where it was pushed.
  SourceResult<MathItem*> resolve_pushed(const Content& content, const StyleChain& styles);
  SourceResult<void> resolve_into_self(const Content& content, const StyleChain& styles) {
    return resolve_body(content, styles, 0, nullptr);
  }
  // The same for a body whose items start at `start`; with `rows`, the rows before each
  // line break are cut off the stack as the break arrives.
  SourceResult<void> resolve_body(const Content& content, const StyleChain& styles,
                                  std::size_t start, std::unique_ptr<Rows>* rows);
  // Builds a body of one pair that is a glyph or a number in `out`, a space; false when
  // it is neither.
  bool place_lone(const RealizedPair& p, MathItem& out);
  // Pushes the items of a body's pairs, on a new stack segment when the stack runs low.
  SourceResult<void> push_checked(const std::vector<RealizedPair>& pairs, const StyleChain& styles,
                                  std::size_t start, std::unique_ptr<Rows>* rows);
  // The same on a stack known to have room.
  [[gnu::noinline]] SourceResult<void> push_pairs(const std::vector<RealizedPair>& pairs,
                                                  const StyleChain& styles, std::size_t start,
                                                  std::unique_ptr<Rows>* rows);
  // The same on a new stack segment.
  [[gnu::noinline]] SourceResult<void> push_pairs_grown(const std::vector<RealizedPair>& pairs,
                                                        const StyleChain& styles, std::size_t start,
                                                        std::unique_ptr<Rows>* rows);
  // The item of what was pushed from `start` on, more than one item or a break: a group,
  // or the rows of a multi-line item, with those already cut in `rows`.
  SourceResult<MathItem> finish_item(std::size_t start, const StyleChain& styles,
                                     std::unique_ptr<Rows>* rows = nullptr);
  // The item of a body of glyphs and spaces alone, built in `out`, a space; false when
  // the body is not one.
  bool place_glyphs(const std::vector<RealizedPair>& pairs, const StyleChain& styles,
                    MathItem& out);
  // Whether what was pushed from `start` on holds no line break or alignment point.
  bool plain_from(std::size_t start) const;
  // The item of such a range, built in `out`, a space.
  void place_plain(std::size_t start, const StyleChain& styles, MathItem& out);
  // What a group of a body's items under `styles` is given.
  MathProperties group_props(const StyleChain& styles) {
    return props(styles, std::nullopt, Span::detached());
  }
  // Cuts the rows that end at a line break in the stack from `start` on.
  SourceResult<void> cut_rows(std::size_t start, std::unique_ptr<Rows>& rows,
                              const StyleChain& styles);
  // The region the equation's parts go to, the current one throughout its resolution:
  // read here once, where the thread's value would be read for every glyph and part.
  parts::Region* const region = parts::t_region;
  void push(RawMathItem item) { items.push_back(std::move(item)); }
  // An item made in place: each move of an item is a move of its whole component.
  void push(MathItem&& item) { items.emplace_back(std::move(item)); }
  // A component built in the stack itself, without a move of the finished item.
  template <class K>
  void push_component(K&& kind, const MathProperties& props, const StyleChain& styles) {
    items.emplace_back(std::in_place, std::forward<K>(kind), props, styles);
  }
  // The same with properties made in their slot by `props`, which converts to them: the
  // entry is pushed as a space, which owns nothing, and the item built over it, so that the
  // push stays small enough to be inlined. What the item is made from must not live in the
  // stack.
  template <class K, class P, class = std::enable_if_t<!std::is_same_v<P, MathProperties>>>
  [[gnu::always_inline]] MathItem& push_component(K&& kind, const P& props,
                                                  const StyleChain& styles) {
    MathItem& slot = items.emplace_back(std::in_place).i;
    return *::new (static_cast<void*>(&slot)) MathItem(std::forward<K>(kind), props, styles);
  }

  const Content& store(Content c) { return arenas.content.alloc(std::move(c)); }
  // A copy of the chain that later links can point at.
  const StyleChain& keep(const StyleChain& c);
  // Chains are kept in runs of slots, each run one block of the arenas.
  StyleChain* kept_next = nullptr;
  StyleChain* kept_end = nullptr;
  // A slot for one more kept chain, constructed by the caller.
  StyleChain* kept_slot() {
    if (kept_next == kept_end) new_kept_run();
    return kept_next++;
  }
  void new_kept_run();
  // `outer` extended by a list that lives as long as the program, both kept; `made` tells
  // whether the chain is new. Neighbouring texts of a body stand under one chain, and
  // share the chain made for the first of them.
  // A slot is valid only with its bit set in `made_used`, as the known fields are: the
  // slots then cost nothing to set up for an equation.
  // Aligned to take a power of two: a slot's place then follows from its address by a
  // shift rather than a division.
  struct alignas(32) MadeChain {
    // The made chain's links and fields, as a known chain's are: a construct that finds
    // its part's chain made before makes it the chain last looked up, and the lookup of
    // the part's body then finds it at once. A chain made without its fields has links
    // no chain has. The tail is the kept copy of the outer chain, which tells it apart.
    KnownFields known;
    const Styles* list;
    const StyleChain* made;
  };
  UnsetSlots<MadeChain, 16> made_chains{};
  std::uint16_t made_used = 0;
  // The copy of the outer chain the latest made chain stands on.
  const StyleChain* kept_outer = nullptr;
  // The latest made chain: the constructs in a part whose body sets nothing stand on a
  // copy of it, which then need not be kept again.
  const StyleChain* last_made = nullptr;
  // The slot a made chain over `outer` and `constant` is kept in, by its index: its bit
  // and its place both follow from that, without the one found again from the other.
  std::size_t made_slot(const StyleChain& outer, const Styles& constant) const {
    return (reinterpret_cast<std::uintptr_t>(&constant) >> 4 ^
            reinterpret_cast<std::uintptr_t>(outer.head().data()) >> 4 ^
            reinterpret_cast<std::uintptr_t>(outer.tail()) >> 5) &
           (made_chains.slots.size() - 1);
  }
  // The bit of slot `slot` in `made_used`.
  static std::uint16_t made_bit(std::size_t slot) { return static_cast<std::uint16_t>(1u << slot); }
  bool holds(std::size_t slot, const StyleChain& outer, const Styles& constant) const {
    const MadeChain& m = made_chains.slots[slot];
    return (made_used & made_bit(slot)) != 0 && m.list == &constant && m.known.tail->same(outer);
  }
  // The chain slot `slot` holds.
  const StyleChain& made_in(std::size_t slot) const { return *made_chains.slots[slot].made; }
  // The same, made with its fields, as the chain last looked up.
  const StyleChain& found_in(std::size_t slot) {
    const MadeChain& m = made_chains.slots[slot];
    last_known = &m.known;
    return *m.made;
  }
  // Inlined: about half the chains a construct asks for were made before, and their
  // lookup is then the whole of the work.
  [[gnu::always_inline]] const StyleChain& extend_constant(const StyleChain& outer,
                                                           const Styles& constant, bool& made) {
    made = false;
    if (constant.empty()) return outer;
    const std::size_t slot = made_slot(outer, constant);
    made = !holds(slot, outer, constant);
    return made ? make_chain(outer, constant, slot) : made_in(slot);
  }
  // The chain made anew into its slot `slot`; `constant` is not empty.
  const StyleChain& make_chain(const StyleChain& outer, const Styles& constant, std::size_t slot);
  // The same with `fields` noted as the made chain's own, in one call; `constant` is not
  // empty.
  const StyleChain& make_chain(const StyleChain& outer, const Styles& constant, std::size_t slot,
                               const ChainFields& fields);
  // `outer` extended by the styles, both kept in the arenas; no styles: `outer` itself.
  const StyleChain& chain(const StyleChain& outer, std::initializer_list<Style> styles);
  const StyleChain& chain(const StyleChain& outer, std::vector<Style> styles);
  // `outer` extended by a list that lives as long as the program, kept without a copy
  // of the list.
  [[gnu::always_inline]] const StyleChain& chain_constant(const StyleChain& outer,
                                                          const Styles& constant) {
    if (constant.empty()) return outer;
    const std::size_t slot = made_slot(outer, constant);
    if (holds(slot, outer, constant)) return found_in(slot);
    return make_constant_chain(outer, constant, fields_of(outer), slot);
  }
  // The chain made anew into its slot `slot`, with its fields noted.
  const StyleChain& make_constant_chain(const StyleChain& outer, const Styles& constant,
                                        const ChainFields& outer_fields, std::size_t slot);
  // A symbol of one character with `span`. Not stored: the items made of a symbol keep
  // its text rather than the symbol, so the handle lives only as long as its caller
  // needs it, and an equation whose constructs add symbols takes no content of its own.
  // Inlined: most uses name their symbol, whose slot is then known where it is used.
  [[gnu::always_inline]] static LentSymbol symbol(char32_t c, Span span) {
    std::size_t i = 0;
    switch (c) {
      case U'(':
        i = 0;
        break;
      case U')':
        i = 1;
        break;
      case U',':
        i = 2;
        break;
      case U'/':
        i = 3;
        break;
      case 0x2044:
        i = 4;
        break;
      case 0x221A:
        i = 5;
        break;
      case 0x2032:
        i = 6;
        break;
      case 0x2033:
        i = 7;
        break;
      case 0x2034:
        i = 8;
        break;
      case 0x2057:
        i = 9;
        break;
      default:
        return unbuilt_symbol(c, span);
    }
    return built_symbol(i, span);
  }
  // The same for built symbol `i`, kBuiltSymbols[i].
  [[gnu::always_inline]] static LentSymbol built_symbol(std::size_t i, Span span) {
    LentSlot& slot = t_lent_symbols[i];
    if (slot.state != LentSlot::Ready) [[unlikely]]
      return unready_symbol(i, span);
    slot.handle().set_span(span);
    slot.state = LentSlot::Lent;
    return LentSymbol(slot);
  }
  // A symbol that is not built, made for the use.
  [[gnu::noinline]] static LentSymbol unbuilt_symbol(char32_t c, Span span);
  // Built symbol `i` when the thread's handle is not ready: made at its first use, a copy
  // while it is lent.
  [[gnu::noinline]] static LentSymbol unready_symbol(std::size_t i, Span span);
  Content symbol(std::string_view text, Span span);
};

// Whether an attachment element's field of this number is one of its six attachments.
bool is_attachment_field(std::uint8_t field);

// An error once the host has asked the compilation to stop; checked once per row.
SourceResult<void> check_cancelled(Engine& engine);

// The text size em lengths of the chain resolve against.
Abs text_size_of(const StyleChain& styles);
// ratio and absolute part + em × the text size, a non-finite product counting as zero.
RelAbs resolve_rel(Rel r, const StyleChain& styles);

// The construct resolvers: each pushes its items or returns the first error.
SourceResult<void> resolve_attach(Resolver& r, const Content& elem, const StyleChain& styles);
SourceResult<void> resolve_scripts(Resolver& r, const Content& elem, const StyleChain& styles);
SourceResult<void> resolve_limits(Resolver& r, const Content& elem, const StyleChain& styles);
SourceResult<void> resolve_primes(Resolver& r, const Content& elem, const StyleChain& styles);
SourceResult<void> resolve_frac(Resolver& r, const Content& elem, const StyleChain& styles);
SourceResult<void> resolve_binom(Resolver& r, const Content& elem, const StyleChain& styles);
SourceResult<void> resolve_lr(Resolver& r, const Content& elem, const StyleChain& styles);
SourceResult<void> resolve_mid(Resolver& r, const Content& elem, const StyleChain& styles);
SourceResult<void> resolve_delimiters(Resolver& r, const StyleChain& styles, MathItem body,
                                      std::optional<char32_t> open, std::optional<char32_t> close,
                                      Span span);
SourceResult<void> resolve_mat(Resolver& r, const Content& elem, const StyleChain& styles);
SourceResult<void> resolve_vec(Resolver& r, const Content& elem, const StyleChain& styles);
SourceResult<void> resolve_cases(Resolver& r, const Content& elem, const StyleChain& styles);
SourceResult<void> resolve_root(Resolver& r, const Content& elem, const StyleChain& styles);
SourceResult<void> resolve_accent(Resolver& r, const Content& elem, const StyleChain& styles);
SourceResult<void> resolve_cancel(Resolver& r, const Content& elem, const StyleChain& styles);
SourceResult<void> resolve_stretch(Resolver& r, const Content& elem, const StyleChain& styles);
SourceResult<void> resolve_underline(Resolver& r, const Content& elem, const StyleChain& styles);
// The eight under/over spreaders; false when `elem` is none of them.
std::optional<SourceResult<void>> resolve_spreader(Resolver& r, const Content& elem,
                                                   const StyleChain& styles);

// The stretch of a delimiter that grows to its base, 0.1 em short at most.
void stretch_to_base(MathItem& item, double ratio);

}  // namespace morvane::library::math::ir
