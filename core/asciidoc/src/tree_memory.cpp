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

// Pieces grow from small (most documents are a page or two) to a huge page, the size and
// alignment of the blocks the render's node arena takes next: the allocator hands a freed
// piece on to it as it is, its pages already in place.
constexpr std::size_t kFirstPiece = 16 * 1024;
constexpr std::size_t kLargestPiece = 2 * 1024 * 1024;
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
    void* memory = size == kLargestPiece ? std::aligned_alloc(kLargestPiece, kLargestPiece)
                                         : std::malloc(size);
    if (memory == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    if (size == kLargestPiece) madvise(memory, size, MADV_HUGEPAGE);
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
