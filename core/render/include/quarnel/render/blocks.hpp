#pragma once
// Blocks of a rendered document, known by a hash of their source lines, and the diff
// that turns two block lists into the changes the preview marks.

#include <array>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::render {

// A block's hash as the text it is stored and compared as. The hashes a render makes (16
// digits) sit in the value itself, so that a list of block records makes no allocation of
// its own; one read back from a file or handed in by a caller may be any text and is kept
// as it came, on the heap when it is longer than kInline bytes.
class BlockHash {
 public:
  static constexpr std::size_t kInline = 23;

  BlockHash() noexcept : bytes_{} {}
  // Implicit, as the hash reads like the text it holds.
  BlockHash(std::string_view text) {
    if (text.size() <= kInline) {
      bytes_ = {};
      if (!text.empty()) std::memcpy(bytes_.data(), text.data(), text.size());
      bytes_[kTag] = static_cast<char>(text.size());
    } else {
      make_large(text);
    }
  }
  BlockHash(const char* text) : BlockHash(std::string_view(text)) {}
  BlockHash(const std::string& text) : BlockHash(std::string_view(text)) {}
  BlockHash(const BlockHash& other) {
    if (other.large())
      make_large(other.view());
    else
      bytes_ = other.bytes_;
  }
  BlockHash(BlockHash&& other) noexcept : bytes_(other.bytes_) { other.bytes_[kTag] = 0; }
  BlockHash& operator=(const BlockHash& other) {
    if (this != &other) *this = BlockHash(other);
    return *this;
  }
  BlockHash& operator=(BlockHash&& other) noexcept {
    if (this != &other) {
      release();
      bytes_ = other.bytes_;
      other.bytes_[kTag] = 0;
    }
    return *this;
  }
  ~BlockHash() { release(); }

  const char* data() const noexcept { return large() ? heap_data() : bytes_.data(); }
  std::size_t size() const noexcept {
    return large() ? heap_size() : static_cast<unsigned char>(bytes_[kTag]);
  }
  bool empty() const noexcept { return size() == 0; }
  std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }
  std::string str() const { return std::string(view()); }

  friend bool operator==(const BlockHash& a, const BlockHash& b) noexcept {
    return a.view() == b.view();
  }
  friend bool operator==(const BlockHash& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const BlockHash& a, const std::string& b) noexcept {
    return a.view() == b;
  }
  friend bool operator==(const BlockHash& a, const char* b) noexcept {
    return a.view() == std::string_view(b);
  }

 private:
  // The last byte tells the form: the length of a text held in place, or kLarge for one on
  // the heap, whose pointer and length then fill the first sixteen bytes.
  static constexpr std::size_t kTag = kInline;
  static constexpr char kLarge = static_cast<char>(0xff);

  bool large() const noexcept { return bytes_[kTag] == kLarge; }
  char* heap_data() const noexcept {
    char* p;
    std::memcpy(&p, bytes_.data(), sizeof p);
    return p;
  }
  std::size_t heap_size() const noexcept {
    std::size_t n;
    std::memcpy(&n, bytes_.data() + sizeof(char*), sizeof n);
    return n;
  }
  void make_large(std::string_view text);
  void release() noexcept {
    if (large()) delete[] heap_data();
  }

  alignas(8) std::array<char, kInline + 1> bytes_;
};

struct Block {
  BlockHash hash;  // FNV-1a 64 of the lines, each followed by LF; 16 lowercase hex digits
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  friend bool operator==(const Block&, const Block&) = default;
};

// The block of lines [start_line, end_line] (counted from 1). A block that ends before
// the first byte of its end line (end column 0) does not cover that line.
Block block(std::span<const std::string_view> lines, std::uint64_t start_line,
            std::uint64_t end_line, std::uint64_t end_column);

// FNV-1a 64 of the lines joined and terminated with LF, as 16 lowercase hex digits.
BlockHash hash_lines(std::span<const std::string_view> lines);

enum class BlockChangeKind : std::uint8_t { Added, Modified, Removed };

struct BlockChange {
  BlockChangeKind kind = BlockChangeKind::Added;
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  friend bool operator==(const BlockChange&, const BlockChange&) = default;
};

// One run of an edit script between two sequences.
struct Operation {
  enum class Kind : std::uint8_t { Equal, Delete, Insert, Replace };
  Kind kind = Kind::Equal;
  std::size_t old_index = 0;
  std::size_t old_length = 0;
  std::size_t new_index = 0;
  std::size_t new_length = 0;
  friend bool operator==(const Operation&, const Operation&) = default;
};

// Past this many differences among the items both versions hold, the rest of the middle is
// reported as one replacement: two large versions that share their items in another order
// would otherwise keep a thread busy for minutes. Items of one side alone don't count.
inline constexpr std::size_t kMaxEditDistance = 10'000;

// A minimal edit script (up to kMaxEditDistance differences among the shared items) with runs of
// deletions and insertions slid to join their neighbours, and the changes between two equal runs
// grouped into one delete, insert or replace run.
std::vector<Operation> edit_script(std::span<const std::string_view> old_items,
                                   std::span<const std::string_view> new_items,
                                   std::size_t max_distance = kMaxEditDistance);

// A block change with the old version's lines beside the new one's (none for an added block).
struct ComparedChange {
  BlockChangeKind kind = BlockChangeKind::Added;
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  std::optional<std::uint64_t> old_start_line;
  std::optional<std::uint64_t> old_end_line;
  friend bool operator==(const ComparedChange&, const ComparedChange&) = default;
};

std::vector<ComparedChange> diff_blocks_paired(std::span<const Block> old_blocks,
                                               std::span<const Block> new_blocks);
std::vector<BlockChange> diff_blocks(std::span<const Block> old_blocks,
                                     std::span<const Block> new_blocks);

struct JsonError {
  std::string message;
};

// A stored block list: an array of {"hash", "start_line", "end_line"} objects (other keys
// skipped) or of [hash, start_line, end_line] arrays.
std::expected<std::vector<Block>, JsonError> from_json(std::string_view json);
// The list as JSON objects with the keys in the order hash, start_line, end_line.
std::string to_json(std::span<const Block> blocks);

}  // namespace quarnel::render
