#pragma once
// Review notes placed in an exported document: which block each note is printed in, where
// its marker goes, which words are highlighted, and after which block it is listed.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/doc/tree.hpp"
#include "quarnel/export/options.hpp"
#include "quarnel/review/anchor.hpp"
#include "quarnel/review/model.hpp"
#include "quarnel/structure/dialect.hpp"

namespace quarnel::pdfsource::notes {

using exports::notes::NoteOrigin;
using Selection = exports::NoteSelection;

struct NoteSummary {
  std::string note;
  std::string quote;
  std::vector<std::pair<review::Author, std::string>> replies;
  std::string section;
  NoteOrigin origin = NoteOrigin::Mine;
  review::Status status = review::Status::Open;
  review::Action action = review::Action::Note;
};

inline constexpr std::size_t kNoStart = std::numeric_limits<std::size_t>::max();

struct PlacedNote {
  bool highlight = false;  // anchored on words that were found
  std::size_t start = 0;   // in the block's characters without white space
  std::size_t end = 0;
  NoteSummary summary;
  unsigned number = 0;  // from 1
  std::size_t block = 0;
  std::size_t marker = 0;  // equal to end
  std::size_t list_block = 0;
  std::size_t block_length = 0;  // the block's characters without white space
};

struct NotePlan {
  std::vector<PlacedNote> placed;  // numbered, in number order
  std::vector<NoteSummary> unplaced;
  std::vector<NoteSummary> kept;

  bool empty() const { return placed.empty() && unplaced.empty() && kept.empty(); }
  unsigned count() const { return static_cast<unsigned>(placed.size() + unplaced.size()); }
};

// The source's anchoring text (without its headings) and a copy of each review of a
// selection placed again in it, with the ids of the notes that could not be: the plan's
// first step, which may run beside other work.
struct Anchored {
  review::anchor::Doc doc;
  std::vector<review::Review> reviews;            // in the selection's order
  std::vector<std::vector<std::string>> orphans;  // per review
};
Anchored anchor_notes(const Selection& selection, std::string_view source,
                      const structure::dialect::Dialect& dialect);

// `anchored`, when given, is `anchor_notes` of the same selection, source and dialect; else
// that step is taken here.
NotePlan plan_for(const Selection& selection, const doc::Document& document,
                  std::string_view source, const structure::dialect::Dialect& dialect,
                  const Anchored* anchored = nullptr);

// The characters of a block's text and inline code, without white space, in order.
void block_chars(const doc::Block& block, std::u32string& out);
void inline_chars(const doc::Inlines& inlines, std::u32string& out);
std::u32string compact(std::string_view text);
// Texts and code joined, breaks as one space.
void plain(const doc::Inlines& inlines, std::string& out);

std::string_view action_label(review::Action action);

}  // namespace quarnel::pdfsource::notes
