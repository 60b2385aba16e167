// libFuzzer target for the compile loop: the input is a document, compiled into the
// flat document until its questions settle. Whatever it asks of itself (contexts,
// queries, counters, states), the compile ends with a document or errors, never a
// crash, a hang or an exception.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "morvane/compile/compile.hpp"
#include "morvane/compile/flat_document.hpp"
#include "morvane/syntax/path.hpp"
#include "morvane/syntax/rooted_path.hpp"
#include "morvane/utils/utf8.hpp"

namespace {

using namespace morvane;

// Longer inputs only repeat what short ones reach.
constexpr std::size_t kMaxInput = 4096;

const library::Library& fuzz_library() {
  static const library::Library lib = compile::library_builder().build();
  return lib;
}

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const eval::StepBudget budget(20000);
  const OneFileWorld world{std::string(text)};
  auto r = compile::compile<compile::FlatDocument>(world);
  if (r.output) (void)r.output->text();
  return 0;
}
