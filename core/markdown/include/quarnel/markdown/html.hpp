#pragma once
// The default HTML writer: a depth-first walk that asks a per-node formatter first and
// otherwise writes CommonMark/GFM HTML.

#include <cstdint>
#include <cstring>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/markdown/node.hpp"
#include "quarnel/markdown/parser.hpp"

namespace quarnel::markdown {

struct WriteError {
  std::string message;
};

// Where the HTML goes. Returns false when the write failed; writing then stops.
using Sink = std::function<bool(std::string_view)>;

// Bytes [begin, end) of the HTML written, counted from the first byte handed to the sink.
struct ByteRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const ByteRange&) const = default;
};

// The writing context handed to the formatter and the hooks.
class Context {
 public:
  Context(const Options& options, Sink sink);
  // Appends straight to `out`: the room reserved past its end is the buffer, mapped in a
  // stretch at a time ahead of the writing, and the string ends where the writing did when
  // the context goes.
  Context(const Options& options, std::string& out);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  const Options& options() const { return options_; }
  // Writes bytes unchanged; the line-start flag becomes whether they end with a line break.
  // Inline, and a plain copy into room known to be there: the writer and its hooks call
  // these for every few bytes of a page, mostly with literal tags of a known length.
  void write(std::string_view bytes) {
    if (bytes.empty()) return;
    if (bytes.size() > kSpare) return write_long(bytes);
    std::memcpy(buffer_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
    line_start_ = bytes.back() == '\n';
    if (size_ >= limit_) flush();
  }
  void write(char c) {
    buffer_[size_++] = c;
    line_start_ = c == '\n';
    if (size_ >= limit_) flush();
  }
  // Bytes of the document written as they are (raw HTML): their range is recorded when
  // recording, so that a cleaner knows which markup the writer did not make.
  void write_raw(std::string_view bytes) {
    if (raw_ && !bytes.empty()) {
      const std::size_t at = written_ + size_;
      if (!raw_->empty() && raw_->back().end == at)
        raw_->back().end = at + bytes.size();
      else
        raw_->push_back({at, at + bytes.size()});
    }
    write(bytes);
  }
  // Where write_raw() records; null for none.
  void record_raw(std::vector<ByteRange>* ranges) { raw_ = ranges; }
  // & < > " as character references.
  void escape(std::string_view text);
  // Percent-encodes bytes unsafe in a URL; & and ' as references.
  void escape_url(std::string_view url);
  // A line break unless the last byte written was one.
  void open_line();
  // A line break.
  void end_line();
  bool line_start() const { return line_start_; }
  // ` data-sourcepos="l:c-l:c"` when the option is on and the node has a position.
  void sourcepos(const Node* node);
  // ` data-sourcepos="l:c-l:c"` of the position, whatever the option.
  void sourcepos(const SourcePos& pos);
  bool failed() const { return failed_; }
  // The column of a table cell counted from 0. Cells are asked for in order, so each counts
  // on from the one before instead of walking back over its row.
  std::size_t cell_column(const Node* cell);
  // Hands buffered bytes to the sink; false when it failed.
  bool flush();
  // The size of the buffer a context writing to a sink keeps.
  static constexpr std::size_t kOwnBuffer = 128 * 1024;

 private:
  // The buffer goes to the sink once it holds this much; between calls it holds less, so
  // that the spare room past this mark takes any short write or escaped slice whole.
  static constexpr std::size_t kFlushAt = 64 * 1024;
  static constexpr std::size_t kSpare = 64 * 1024;
  static_assert(kFlushAt + kSpare == kOwnBuffer);
  // Of a string written straight into, the room mapped in at a time.
  static constexpr std::size_t kStretch = 256 * 1024;
  void write_long(std::string_view bytes);
  // Of a string written straight into: room for `adding` bytes more and the spare room.
  void make_room(std::size_t adding);
  const Options& options_;
  Sink sink_;
  std::unique_ptr<char[]> owned_;  // kFlushAt + kSpare bytes, writing to a sink
  std::string* out_ = nullptr;     // writing straight into
  std::size_t base_ = 0;           // of out_, where the writing began
  std::size_t mapped_ = 0;         // of out_'s room past base_
  char* buffer_ = nullptr;
  std::size_t limit_ = kFlushAt;  // the buffer holds limit_ + kSpare bytes at least
  std::size_t size_ = 0;
  std::size_t written_ = 0;  // handed to the sink
  std::vector<ByteRange>* raw_ = nullptr;
  bool line_start_ = true;
  bool failed_ = false;
  const Node* last_cell_ = nullptr;
  std::size_t last_cell_column_ = 0;
};

// What a formatter call decided.
enum class Handling {
  Standard,   // not handled: the standard HTML for this call
  Html,       // handled; the children are written as HTML
  PlainText,  // handled; the children are written as plain text (an image's alt text)
};

// Asked on every enter and leave of every node of the kinds it names (Hooks::formatter_kinds):
// a plain function, called without the indirection of a std::function.
using Formatter = std::expected<Handling, WriteError> (*)(Context&, Node*, bool entering);

struct Attribute {
  std::string_view name;
  std::string_view value;
};

// The bit of a node kind in Hooks::formatter_kinds.
constexpr std::uint64_t kind_bit(NodeKind kind) {
  return std::uint64_t{1} << static_cast<unsigned>(kind);
}
static_assert(static_cast<unsigned>(NodeKind::Math) < 64);

// Writes the opening tag of "pre" or "code" of a code block with the attributes given.
using CodeTag = void (*)(Context&, std::string_view element, std::span<const Attribute>);
// Writes the code text of a code block.
using CodeText = void (*)(Context&, std::string_view code);

struct Hooks {
  Formatter formatter = nullptr;
  // The kinds of node the formatter is asked about (kind_bit() of each); nodes of the other
  // kinds get the standard HTML without a call, which most of a page's nodes (its text) are.
  std::uint64_t formatter_kinds = ~std::uint64_t{0};
  // Opens (opening = true) or closes a heading element of the level; the position is given
  // when the source-position option is on and the heading has one.
  std::function<void(Context&, int level, const SourcePos* pos, bool opening)> heading;
  // Plain functions, as the formatter: they are called for every code block.
  CodeTag code_tag = nullptr;
  CodeText code_text = nullptr;
  // When set, the ranges of the raw HTML written (HTML blocks and inlines, raw nodes, and
  // whatever the formatter writes with write_raw()), in order, adjacent ones joined.
  std::vector<ByteRange>* raw_ranges = nullptr;
};

// Writes the tree under `root` to the sink.
std::expected<void, WriteError> write_html(Node* root, const Options& options, const Hooks& hooks,
                                           const Sink& sink);
// Appends the tree's HTML to `out`; with room for Context::kOwnBuffer bytes or more reserved
// past its end, straight into that room, without a copy through a buffer of the writer's own.
// The raw ranges count from out's size before.
std::expected<void, WriteError> write_html(Node* root, const Options& options, const Hooks& hooks,
                                           std::string& out);

// The standard HTML of the tree, in memory.
std::string to_html(Node* root, const Options& options);

// "l:c-l:c".
std::string sourcepos_text(const SourcePos& pos);

// Whether a paragraph is written without its <p>: in an item of a tight list, in a tight
// description item, or as a description term.
bool tight_paragraph(const Node* paragraph);

}  // namespace quarnel::markdown
