#pragma once
// The body of a Word document written from the document tree: paragraphs, runs, tables,
// links, bookmarks, pictures and footnotes. It never fails: whatever cannot be shown as
// it stands (an unreadable image, an undrawn diagram, a footnote that cites itself) is
// written as visible text instead.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "docx_styles.hpp"
#include "quarnel/doc/tree.hpp"
#include "quarnel/export/options.hpp"
#include "wml.hpp"

namespace quarnel::exports::docx {

struct BlockContext {
  bool numbered = false;
  unsigned numbering = 0;
  unsigned level = 0;
  unsigned depth = 0;
  std::int32_t indent = 0;
  bool quote = false;
};

struct RunStyle {
  std::optional<unsigned> heading;
  bool bold = false;
  bool italic = false;
  bool strike = false;
  bool code = false;
  bool link = false;
};

struct OrderedList {
  unsigned id = 0;
  std::uint64_t start = 1;
};

struct Bookmark {
  std::uint32_t id = 0;
  std::string name;
};

class Writer {
 public:
  // Pictures and footnotes go into `document` as they are met.
  Writer(const std::map<std::string, doc::Blocks>& footnotes,
         std::optional<std::filesystem::path> folder, style::Look look, const DiagramMap& diagrams,
         std::uint32_t widest, wml::Document& document);

  std::vector<wml::Block> blocks(const doc::Blocks& blocks, BlockContext context);
  std::vector<wml::Block> block(const doc::Block& block, const BlockContext& context);

  // The bookmark of an anchor: the one it already has, else a new "qnv{id}_{anchor}".
  Bookmark bookmark(std::string_view anchor);

  const std::vector<OrderedList>& ordered_lists() const { return ordered_; }

 private:
  wml::Paragraph paragraph(const BlockContext& context) const;
  void inlines_into(wml::Paragraph& paragraph, const doc::Inlines& inlines, const RunStyle& style);
  void inline_into(wml::Paragraph& paragraph, const doc::Inline& inline_, const RunStyle& style);
  wml::Run run(std::string_view text, const RunStyle& style) const;
  std::optional<wml::Picture> icon(std::string_view svg, const RunStyle& style,
                                   std::string description);
  // A picture stored once per file, drawing or icon, however often the document shows it.
  struct Stored {
    std::size_t media = 0;
    std::uint32_t width = 0, height = 0;
  };
  template <class Make>
  std::optional<Stored> store(std::string key, Make&& make);
  wml::Picture picture(const Stored& stored, std::uint64_t cx, std::uint64_t cy,
                       std::string_view description) const;
  void link(wml::Paragraph& paragraph, const doc::inl::Link& link, const RunStyle& style);
  void image(wml::Paragraph& paragraph, const doc::inl::Image& image);
  void footnote(wml::Paragraph& paragraph, const doc::inl::FootnoteRef& reference);
  std::vector<wml::Block> code(const doc::block::Code& code, const BlockContext& context);
  std::vector<wml::Block> list(const doc::block::List& list, const BlockContext& context);
  wml::Table table(const doc::block::Table& table);

  const std::map<std::string, doc::Blocks>& footnotes_;
  std::optional<std::filesystem::path> folder_;
  style::Look look_;
  const DiagramMap& diagrams_;
  std::uint32_t widest_;
  wml::Document& document_;

  unsigned next_numbering_ = 2;
  std::vector<OrderedList> ordered_;
  std::unordered_map<std::string, Bookmark> bookmarks_;
  std::unordered_set<std::uint32_t> placed_;
  std::uint32_t next_bookmark_ = 0;
  doc::NoteCitations citations_;
  std::unordered_map<std::string, std::optional<Stored>> stored_;
  // What the footnotes written so far hold, and what each note took when first written:
  // a note cited again from the body is written again, so without a bound a large note
  // cited many times would multiply the document.
  std::size_t footnote_cost_ = 0;
  std::unordered_map<std::string, std::size_t> note_cost_;
};

// Paragraph children (runs, links, bookmarks) all footnotes together may hold; past it a
// note cited again is shown by its label.
inline constexpr std::size_t kFootnoteBudget = 200'000;

}  // namespace quarnel::exports::docx
