#pragma once
// What the typesetting engine may read during one PDF export: the generated main file, the
// LaTeX converter's three handler files, images below the document's folder, the 24 faces
// built into the program, and the export moment fixed before the compile started.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "morvane/library/library.hpp"
#include "morvane/library/text/book.hpp"
#include "morvane/library/text/font.hpp"
#include "morvane/library/world.hpp"
#include "morvane/syntax/source.hpp"
#include "quarnel/export/options.hpp"

namespace quarnel::pdf {

// The built-in faces and their book, made once per process on first use.
struct Fonts {
  std::vector<morvane::library::text::Font> fonts;
  morvane::library::text::FontBook book;
};
const Fonts& fonts();
inline constexpr std::size_t kFaceCount = 24;
// How many times the faces were parsed in this process (at most once).
std::size_t font_table_builds();

// The export moment in UTC with its time of day: the options' timestamp, SOURCE_DATE_EPOCH,
// an unchanged document's commit time, else the clock. None for a year the engine cannot
// hold.
std::optional<morvane::library::Datetime> datetime(const exports::ExportOptions& options);
std::optional<morvane::library::Datetime> datetime_of(std::int64_t seconds);

// The main file's id: "main.mrv" at the root, in no package.
morvane::syntax::FileId main_id();

class ExportWorld final : public morvane::library::World {
 public:
  // `cancel` stops the compile once it is set; null: never.
  ExportWorld(morvane::library::Library library, morvane::syntax::Source main,
              std::optional<std::filesystem::path> root,
              std::optional<morvane::library::Datetime> today,
              std::shared_ptr<const std::atomic<bool>> cancel = nullptr);

  const morvane::library::Library& library() const override { return library_; }
  morvane::syntax::FileId main() const override { return main_id_; }
  morvane::library::FileResult<morvane::syntax::Source> source(
      morvane::syntax::FileId id) const override;
  morvane::library::FileResult<morvane::library::Bytes> file(
      morvane::syntax::FileId id) const override;
  const morvane::library::text::FontBook& book() const override;
  std::optional<morvane::library::text::Font> font(std::size_t index) const override;
  // The same moment whatever offset is asked for.
  std::optional<morvane::library::Datetime> today(std::optional<std::int64_t>) const override {
    return today_;
  }
  const std::atomic<bool>* cancellation() const override { return cancel_.get(); }

  // The main file's spans are answered from its tree, and each answer is kept for when
  // the tree is gone.
  std::optional<morvane::library::ByteRange> range(morvane::library::Span span) const override;

  // Lets go of the main file's tree, keeping its text and the span ranges given so far:
  // once the main file is evaluated, the engine's content holds spans, not nodes, and the
  // tree is most of what the main file costs. Asked for the file or a new span, the world
  // parses the text again, into the same source when the one given was a fresh parse
  // (not an edit of an earlier one).
  void release_main_tree() const;

 private:
  // Parses the main file's text again when its tree was let go; under `main_lock_`.
  const morvane::syntax::Source& main_source_locked() const;

  morvane::library::Library library_;
  morvane::syntax::FileId main_id_;
  mutable std::mutex main_lock_;
  mutable std::optional<morvane::syntax::Source> main_;  // none once released
  mutable std::string main_text_;                        // the released tree's text
  mutable std::unordered_map<std::uint64_t, std::optional<morvane::library::ByteRange>>
      main_ranges_;  // by span, raw
  std::optional<std::filesystem::path> root_;
  std::optional<morvane::library::Datetime> today_;
  std::shared_ptr<const std::atomic<bool>> cancel_;
  // The built-in sources, each parsed once: the handler module is imported by every formula.
  mutable std::mutex built_in_lock_;
  mutable std::vector<morvane::syntax::Source> built_in_;
};

}  // namespace quarnel::pdf
