#pragma once
// What the compiling fuzz targets share: one standard library for the process, a world
// holding nothing but the input as its main file, a reader of choices off the input bytes,
// the compile of one document under a step budget, and the documents made line by line.

#include <cstddef>
#include <cstdint>
#include <string>

#include "morvane/compile/compile.hpp"
#include "morvane/eval/eval.hpp"
#include "morvane/layout/layout.hpp"
#include "morvane/memo/evict.hpp"
#include "morvane/syntax/path.hpp"
#include "morvane/syntax/rooted_path.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::compile::fuzz {

inline const library::Library& fuzz_library() {
  static const library::Library lib = library_builder().build();
  return lib;
}

// Raw input is not always UTF-8; the world refuses it as a file system would, so the
// compile sees a file error instead of undecodable text. Generated documents are ASCII and
// never meet the refusal.
class OneFileWorld final : public library::World {
 public:
  explicit OneFileWorld(std::string text)
      : id_(*syntax::RootedPath(std::nullopt, *syntax::VirtualPath().join("/main.mrv")).intern()),
        text_(std::move(text)) {}
  const library::Library& library() const override { return fuzz_library(); }
  syntax::FileId main() const override { return id_; }
  library::FileResult<syntax::Source> source(syntax::FileId id) const override {
    if (id != id_)
      return std::unexpected(library::FileError{library::FileError::NotFound{"/missing"}});
    if (!utils::valid_utf8(text_))
      return std::unexpected(library::FileError{library::FileError::InvalidUtf8{}});
    return syntax::Source(id, text_);
  }

 private:
  syntax::FileId id_;
  std::string text_;
};

// Reads choices off the input; zero once it is used up.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  bool done() const { return at_ >= size_; }
  template <std::size_t N>
  const char* pick(const char* const (&options)[N]) {
    return options[next() % N];
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Enough for any document the targets make to do real work, small enough that a runaway
// loop or recursion ends as an error quickly.
inline constexpr std::uint64_t kSteps = 20000;

// The pages of `world`. The caller holds the step budget, which may need to cover more
// than the compile.
inline void compile_paged(const OneFileWorld& world) {
  auto paged = compile<layout::PagedDocument>(world);
  if (paged.output) (void)paged.output->pages->size();
}

inline void compile_one(std::string text) {
  const eval::StepBudget budget(kSteps);
  const OneFileWorld world{std::move(text)};
  compile_paged(world);
}

// Each line alone, so that an error in one does not hide the others, then the whole
// document, where set rules reach the calls after them. `next_line` makes a line from the
// input and `compile` takes a document.
template <class NextLine, class Compile>
void lines_then_document(Bytes& in, NextLine next_line, Compile compile) {
  std::string doc;
  while (!in.done() && doc.size() < 8192) {
    const std::string line = next_line(in);
    compile(line);
    doc += line;
  }
  compile(std::move(doc));
  // Memoised results of one input are no use to the next; without this a long run grows.
  memo::evict(0);
}

}  // namespace morvane::compile::fuzz
