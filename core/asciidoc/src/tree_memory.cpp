#include "quarnel/asciidoc/tree_memory.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

namespace quarnel::asciidoc::memory {

// A piece starts with its count of live allocations, one more while a scope fills it; each
// allocation is preceded by the piece it came from, none for a plain allocation.
struct Piece {
  std::atomic<std::size_t> live{1};
};

namespace {

// Pieces grow from small (most documents are a page or two) to the largest blocks the
// render's node arena takes, from a huge page on at its size and alignment: the arena's
// block then takes a freed piece as it is, its pages already in place, where the pieces of
// a fixed smaller size, freed one by one, would never make one of its blocks.
constexpr std::size_t kFirstPiece = 16 * 1024;
constexpr std::size_t kHugePage = 2 * 1024 * 1024;
constexpr std::size_t kLargestPiece = 32 * 1024 * 1024;
static_assert(sizeof(Piece) <= kAlignment && sizeof(Piece*) == kAlignment);

thread_local Scope* current = nullptr;
std::atomic<std::size_t> pieces{0};

std::size_t round_up(std::size_t n) { return (n + kAlignment - 1) & ~(kAlignment - 1); }

void release(Piece* piece) noexcept {
  if (piece->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    piece->~Piece();
    std::free(piece);
    pieces.fetch_sub(1, std::memory_order_relaxed);
  }
}

void* with_header(void* block, Piece* piece) {
  *static_cast<Piece**>(block) = piece;
  return static_cast<std::byte*>(block) + kAlignment;
}

}  // namespace

std::size_t live_pieces() { return pieces.load(std::memory_order_relaxed); }

void* allocate(std::size_t bytes) {
  if (current != nullptr) return current->allocate(bytes);
  return with_header(::operator new(round_up(bytes) + kAlignment), nullptr);
}

void deallocate(void* p) noexcept {
  if (p == nullptr) return;
  void* block = static_cast<std::byte*>(p) - kAlignment;
  Piece* piece = *static_cast<Piece**>(block);
  if (piece == nullptr)
    ::operator delete(block);
  else
    release(piece);
}

Scope::Scope() : previous_(current), next_size_(kFirstPiece) { current = this; }

Scope::~Scope() {
  if (piece_ != nullptr) release(piece_);
  current = previous_;
}

void* Scope::allocate(std::size_t bytes) {
  const std::size_t need = round_up(bytes) + kAlignment;
  if (need > left_) {
    // A request larger than a quarter of the next piece gets a plain block of its own, so
    // that the piece keeps its room and a piece never holds one long-lived large vector.
    const std::size_t size = next_size_;
    if (need > size / 4) return with_header(::operator new(need), nullptr);
    void* memory = size >= kHugePage ? std::aligned_alloc(kHugePage, size) : std::malloc(size);
    if (memory == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    if (size >= kHugePage) madvise(memory, size, MADV_HUGEPAGE);
#endif
    if (piece_ != nullptr) release(piece_);
    piece_ = new (memory) Piece();
    pieces.fetch_add(1, std::memory_order_relaxed);
    next_ = static_cast<std::byte*>(memory) + kAlignment;
    left_ = size - kAlignment;
    next_size_ = std::min(size * 2, kLargestPiece);
  }
  piece_->live.fetch_add(1, std::memory_order_relaxed);
  void* p = with_header(next_, piece_);
  next_ += need;
  left_ -= need;
  return p;
}

}  // namespace quarnel::asciidoc::memory
