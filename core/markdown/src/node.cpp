#include <algorithm>
#include <cstring>

#include "quarnel/markdown/node.hpp"

#include <cstdlib>
#include <new>

#include <sys/mman.h>

#include "quarnel/util/pages.hpp"

namespace quarnel::markdown {

namespace {
// Blocks grow from small (many arenas hold a fragment or a label) to large (whole books).
// Large ones are large indeed: when the tree of a large document is dropped, its blocks
// are the free memory, already mapped in, from which the page's next buffers are taken,
// and a buffer can only come from one block.
constexpr std::size_t kFirstBlock = 4 * 1024;
constexpr std::size_t kMaxBlock = 32 * 1024 * 1024;
constexpr std::size_t kHugePage = 2 * 1024 * 1024;

// From this size on, a block's room is mapped in a stretch at a time ahead of its use: one
// call maps many pages for less than their faults one by one, and the room a tree never
// reaches costs nothing.
constexpr std::size_t kMappedAhead = 64 * 1024;

// Blocks from 2 MiB on are 2 MiB aligned and offered to the kernel as huge pages: a large
// document then takes a few page faults instead of thousands.
std::byte* new_block(std::size_t size) {
  void* p = nullptr;
  if (size >= kHugePage) {
    p = std::aligned_alloc(kHugePage, (size + kHugePage - 1) / kHugePage * kHugePage);
    if (!p) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(p, size, MADV_HUGEPAGE);
#endif
  } else {
    p = std::malloc(size);
    if (!p) throw std::bad_alloc();
  }
  return static_cast<std::byte*>(p);
}
}  // namespace

void Arena::BlockFree::operator()(std::byte* p) const { std::free(p); }

Arena::Arena() = default;
Arena::~Arena() = default;

void* Arena::allocate(std::size_t size, std::size_t align) {
  auto misalign = reinterpret_cast<std::uintptr_t>(cur_) & (align - 1);
  std::size_t pad = misalign ? align - misalign : 0;
  if (size + pad > left_ && size + pad <= static_cast<std::size_t>(end_ - cur_)) {
    // The block has the room, not yet mapped in.
    std::byte* mapped = cur_ + left_;
    std::byte* until = cur_ + std::min<std::size_t>(end_ - cur_, size + pad + kMappedAhead);
    util::pages::populate(mapped, static_cast<std::size_t>(until - mapped));
    left_ = static_cast<std::size_t>(until - cur_);
  }
  if (size + pad > left_) {
    std::size_t block = blocks_.empty() ? kFirstBlock : std::min(kMaxBlock, next_block_);
    if (size + align > block / 4) {
      // Large requests get a block of their own so the current block keeps its room.
      auto big = Block(new_block(size + align));
      std::byte* p = big.get();
      auto mis = reinterpret_cast<std::uintptr_t>(p) & (align - 1);
      if (mis) p += align - mis;
      if (size >= kMappedAhead) util::pages::populate(p, size);
      blocks_.insert(blocks_.end() - (blocks_.empty() ? 0 : 1), std::move(big));
      used_ += size;
      return p;
    }
    blocks_.push_back(Block(new_block(block)));
    next_block_ = block * 2;
    cur_ = blocks_.back().get();
    end_ = cur_ + block;
    left_ = block;
    if (block > kMappedAhead) {
      left_ = std::max(size, kMappedAhead);
      util::pages::populate(cur_, left_);
    }
    pad = 0;
  }
  std::byte* p = cur_ + pad;
  cur_ = p + size;
  left_ -= size + pad;
  used_ += size + pad;
  return p;
}

void Arena::recycle(Node* node) {
  node->next = free_;
  free_ = node;
}

std::string_view Arena::intern(std::string_view text) {
  if (text.empty()) return {};
  char* p = static_cast<char*>(allocate(text.size(), 1));
  std::memcpy(p, text.data(), text.size());
  return {p, text.size()};
}

const Attributes* Arena::keep(const Attributes& record) {
  auto* kept = static_cast<Attributes*>(allocate(sizeof(Attributes), alignof(Attributes)));
  new (kept) Attributes();
  kept->id = intern(record.id);
  if (!record.classes.empty()) {
    auto* classes = make_array<std::string_view>(record.classes.size());
    for (std::size_t i = 0; i < record.classes.size(); ++i)
      new (classes + i) std::string_view(intern(record.classes[i]));
    kept->classes = {classes, record.classes.size()};
  }
  if (!record.pairs.empty()) {
    auto* pairs = make_array<AttrPair>(record.pairs.size());
    for (std::size_t i = 0; i < record.pairs.size(); ++i)
      new (pairs + i) AttrPair{intern(record.pairs[i].key), intern(record.pairs[i].value)};
    kept->pairs = {pairs, record.pairs.size()};
  }
  kept->listed = record.listed;
  kept->list_pos = record.list_pos;
  return kept;
}

void set_pair(Arena& arena, Node* node, std::string_view key, std::string_view value) {
  Attributes next = node->attrs ? *node->attrs : Attributes{};
  std::vector<AttrPair> pairs;
  pairs.reserve(next.pairs.size() + 1);
  for (const AttrPair& p : next.pairs)
    if (p.key != key) pairs.push_back(p);
  pairs.push_back({key, value});
  next.pairs = pairs;
  node->attrs = arena.keep(next);
}

std::optional<std::string_view> pair_of(const Node* node, std::string_view key) {
  if (!node || !node->attrs) return std::nullopt;
  const AttrPair* p = node->attrs->pair(key);
  if (!p) return std::nullopt;
  return p->value;
}

bool Node::is_block() const { return kind <= NodeKind::Raw; }

bool Node::is_inline() const { return kind >= NodeKind::Raw; }

void replace(Node* node, Node* replacement) {
  if (node == replacement) return;
  insert_before(node, replacement);
  detach(node);
}

void wrap(Node* node, Node* wrapper) {
  insert_before(node, wrapper);
  append_child(wrapper, node);
}

void move_children(Node* from, Node* to) {
  while (Node* c = from->first) append_child(to, c);
}

}  // namespace quarnel::markdown
