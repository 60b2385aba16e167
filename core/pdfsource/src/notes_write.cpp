// A body with review notes: the summary page, highlights and markers inside the text, bars
// beside blocks, and the notes boxes at the ends of sections.

#include <algorithm>
#include <map>

#include "chars.hpp"
#include "escape.hpp"
#include "notes_state.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::pdfsource::markup {

namespace {

// Turns a plan of review notes into markup: a summary page, then each top-level block with
// highlights, markers, side bars and the boxes that list the notes. write_with_notes drives it:
// for each block, start_block resets the character position and builds the coverage tables, and
// then the writer renders the block. Meanwhile the text and code hooks advance the position and,
// like soft_break, consult those tables. The shared written set keeps a marker from appearing
// twice, and markers the hooks left out are added after the block.
std::string_view status_label(review::Status status) {
  switch (status) {
    case review::Status::Open:
      return "Open";
    case review::Status::Addressed:
      return "Addressed";
    case review::Status::Accepted:
      return "Accepted";
  }
  return "Open";
}

// An open note gets an empty status, which the item helper leaves out; the summary tallies use
// status_label and do show "Open".
std::string_view item_status(review::Status status) {
  return status == review::Status::Open ? "" : status_label(status);
}

std::string_view origin_label(notes::NoteOrigin origin) {
  return origin == notes::NoteOrigin::Repository ? "From the repository" : "";
}

std::string_view author_label(review::Author author) {
  return author == review::Author::Agent ? "Agent" : "Reviewer";
}

// "(label, count)" pairs in order of first appearance.
std::string summary(const std::vector<std::pair<std::string_view, unsigned>>& counts) {
  std::string out;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (i != 0) out += ", ";
    out += "(" + string(counts[i].first) + ", " + std::to_string(counts[i].second) + ")";
  }
  return out;
}

void count(std::vector<std::pair<std::string_view, unsigned>>& counts, std::string_view label) {
  for (auto& [l, n] : counts)
    if (l == label) {
      ++n;
      return;
    }
  counts.emplace_back(label, 1);
}

// A list written "(" + items + ",)", or "()" without items.
std::string list(const std::vector<std::string>& items) {
  if (items.empty()) return "()";
  std::string out = "(";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += ", ";
    out += items[i];
  }
  // The closing comma keeps a single item a list: one row r becomes `(r,)`, whereas `(r)` would be
  // r itself and the helper would loop over its fields.
  return out + ",)";
}

// The tallies take in placed and unplaced notes, not the kept passages. The summary helper reads
// the fields of each row by place, so their order here has to match it.
std::string summary_page(const notes::NotePlan& plan) {
  std::vector<std::pair<std::string_view, unsigned>> actions, statuses;
  for (const auto& p : plan.placed) {
    count(actions, notes::action_label(p.summary.action));
    count(statuses, status_label(p.summary.status));
  }
  for (const auto& u : plan.unplaced) {
    count(actions, notes::action_label(u.action));
    count(statuses, status_label(u.status));
  }
  std::vector<std::string> rows, kept, unplaced;
  for (const auto& p : plan.placed)
    rows.push_back("(" + std::to_string(p.number) + ", " +
                   string(notes::action_label(p.summary.action)) + ", " +
                   string(first_line(p.summary.note)) + ", " + string(p.summary.section) + ", " +
                   string(origin_label(p.summary.origin)) + ")");
  for (const auto& k : plan.kept)
    kept.push_back("(" + string(first_line(k.quote)) + ", " + string(first_line(k.note)) + ")");
  for (const auto& u : plan.unplaced)
    unplaced.push_back("(" + string(notes::action_label(u.action)) + ", " +
                       string(first_line(u.quote)) + ", " + string(first_line(u.note)) + ")");
  const auto pairs = [](const std::string& inner) {
    return inner.empty() ? std::string("()") : "(" + inner + ",)";
  };
  return "#qnv-review-summary(actions: " + pairs(summary(actions)) +
         ", statuses: " + pairs(summary(statuses)) + ", rows: " + list(rows) +
         ", keep: " + list(kept) + ", unplaced: " + list(unplaced) + ")\n\n";
}

// For 3 the call links to the item labelled qnvnote-3, while its own label, qnvnote-ref-3, is
// where the summary row links and reads the page number.
std::string marker_call(unsigned n) {
  const std::string s = std::to_string(n);
  return "#qnv-review-marker(" + s + ")<qnvnote-ref-" + s + ">";
}

std::string item(const notes::PlacedNote& p) {
  std::vector<std::string> replies;
  for (const auto& [author, text] : p.summary.replies)
    replies.push_back("(" + string(author_label(author)) + ", " + string(text) + ")");
  const std::string n = std::to_string(p.number);
  return "[#qnv-review-item(n: " + n +
         ", action: " + string(notes::action_label(p.summary.action)) +
         ", status: " + string(item_status(p.summary.status)) +
         ", origin: " + string(origin_label(p.summary.origin)) +
         ", quote: " + string(first_line(p.summary.quote)) + ", note: " + string(p.summary.note) +
         ", replies: " + list(replies) + ")<qnvnote-" + n + ">]";
}

// Coverage of the current block's positions by highlighted notes, as prefix counts, so a
// character's state is one look-up however many notes the block carries.
struct Coverage {
  std::vector<std::uint32_t> on;     // on[p] > 0: a note has start <= p < end
  std::vector<std::uint32_t> white;  // white[p] > 0: a note has start < p < end
  std::vector<std::uint32_t> any;    // any[p]: positions below p that `on` covers
};

}  // namespace

struct BlockCoverage : Coverage {};

// White space at p lies between characters p - 1 and p and counts only if a note covers both: with
// a note on 2 to 4, a space at 3 is highlighted, one at 2 or 4 is not. Past the tables, or with
// empty ones, the answer is false.
bool NotesState::highlighted(std::size_t p, bool white) const {
  const auto& cov = *coverage_;
  const auto& v = white ? cov.white : cov.on;
  return p < v.size() && v[p] > 0;
}

void NotesState::marker(unsigned number, std::string& out) {
  if (!written.insert(number).second) return;
  (in_heading ? heading_side : out) += marker_call(number);
}

// The cursor also passes markers written earlier, but flushed turns true only for one written now;
// callers set it to false first.
void NotesState::markers_through(std::size_t position_, std::string& out, bool& flushed) {
  while (next_marker_ < markers_.size() && markers_[next_marker_].first <= position_) {
    const unsigned n = markers_[next_marker_].second;
    ++next_marker_;
    if (written.contains(n)) continue;
    flushed = true;
    marker(n, out);
  }
}

void NotesState::text(std::string_view text, std::string& out) {
  // Without notes in the block no position is read: the characters are not counted.
  if (records.empty()) {
    escape_range(out, text, 0, text.size());
    return;
  }
  std::size_t run_start = 0;
  bool run_on = false;
  const auto flush = [&](std::size_t end) {
    if (end == run_start) return;
    if (run_on) out += "#qnv-review-hl[";
    escape_range(out, text, run_start, end);
    if (run_on) out += ']';
    run_start = end;
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const bool white = detail::next_char(text, pos).white;
    // White space is looked up without advancing position. In "ab cd" the space has position 2: a
    // note on 0 to 4 includes it, a note on 0 to 2 ends before it.
    const bool on = highlighted(position, white);
    if (on != run_on) {
      flush(at);
      run_on = on;
    }
    if (white) continue;
    ++position;
    // A marker follows the character that reaches its position. It is collected in `after` because
    // the flush must come first, closing an open highlight; run_on stays set, so the highlight
    // reopens behind the marker.
    if (next_marker_ < markers_.size() && markers_[next_marker_].first <= position) {
      std::string after;
      bool any = false;
      markers_through(position, after, any);
      if (any) {
        flush(pos);
        out += after;
      }
    }
  }
  flush(text.size());
}

void NotesState::soft_break(std::string& out) {
  if (!records.empty() && highlighted(position, true))
    out += "#qnv-review-hl[ ]";
  else
    out += ' ';
}

// The call is not split at a character: it is highlighted whole as soon as one of its characters
// is covered.
void NotesState::code(std::string_view code, std::string call, std::string& out) {
  if (records.empty()) {
    out += call;
    return;
  }
  std::size_t k = 0;
  std::size_t pos = 0;
  while (pos < code.size())
    if (!detail::next_char(code, pos).white) ++k;
  const std::size_t t = position;
  position += k;
  const auto& cov = *coverage_;
  bool on = false;
  if (k == 0) {
    on = highlighted(t, true);
  } else if (!cov.any.empty()) {
    // The difference between two entries of any is the number of covered positions in the code.
    // With a note on 2 to 4, two characters at 3 compare any[5] = 2 with any[3] = 1 and are
    // highlighted; one character at 4 compares 2 with 2 and is not.
    const std::size_t last = cov.any.size() - 1;
    on = cov.any[std::min(t + k, last)] > cov.any[std::min(t, last)];
  }
  if (on)
    out += "#qnv-review-hl[" + call + "]";
  else
    out += call;
  bool any = false;
  markers_through(position, out, any);
}

namespace {

// The placed notes of top-level block `index`: the plan holds them in block order.
auto notes_of(const notes::NotePlan& plan, std::size_t index) {
  // equal_range calls the comparison with note and index in either order; if constexpr drops the
  // branch that would not compile, since an index has no block member.
  return std::equal_range(
      plan.placed.begin(), plan.placed.end(), index, [](const auto& a, const auto& b) {
        if constexpr (std::is_same_v<std::decay_t<decltype(a)>, notes::PlacedNote>)
          return a.block < b;
        else
          return a < b.block;
      });
}

}  // namespace

// Has to run before the writer starts the block. written and pending are not reset, because they
// span the whole document.
void NotesState::start_block(std::size_t index) {
  block = index;
  position = 0;
  records.clear();
  markers_.clear();
  next_marker_ = 0;
  if (!coverage_) coverage_ = std::make_unique<BlockCoverage>();
  auto& cov = *coverage_;
  cov.on.clear();
  cov.white.clear();
  cov.any.clear();
  const auto range = notes_of(plan, index);
  // Most blocks carry no notes.
  if (range.first == range.second) return;
  // Placing the notes counted the block's characters without white space.
  const std::size_t length = range.first->block_length;
  bool highlights = false;
  for (auto it = range.first; it != range.second; ++it) {
    records.push_back({it->highlight, it->start, it->end, it->marker, it->number});
    markers_.emplace_back(it->marker, it->number);
    highlights = highlights || it->highlight;
  }
  // Markers at a position are written in number order, the earliest position first.
  std::stable_sort(markers_.begin(), markers_.end());
  if (!highlights) return;
  std::vector<std::int64_t> on(length + 2, 0), white(length + 2, 0);
  for (const auto& r : records) {
    if (!r.highlight) continue;
    // A note adds one at its start and takes one away at its end, for the running sums below.
    // Bounds are held to the last entry, so a range beyond the block changes nothing.
    const std::size_t s = std::min(r.start, length + 1), e = std::min(r.end, length + 1);
    if (s < e) {
      ++on[s];
      --on[e];
    }
    if (s + 1 < e) {
      ++white[s + 1];
      --white[e];
    }
  }
  cov.on.resize(length + 1);
  cov.white.resize(length + 1);
  cov.any.resize(length + 2);
  std::int64_t a = 0, w = 0;
  // With length 5 and a note on 2 to 4, on becomes 0 0 1 1 0 0 and white 0 0 0 1 0 0. Overlapping
  // notes still give 1.
  for (std::size_t p = 0; p <= length; ++p) {
    a += on[p];
    w += white[p];
    cov.on[p] = static_cast<std::uint32_t>(a > 0);
    cov.white[p] = static_cast<std::uint32_t>(w > 0);
    cov.any[p + 1] = cov.any[p] + cov.on[p];
  }
}

NotesState::NotesState(const notes::NotePlan& plan) : plan(plan) {}
// Defined here because unique_ptr needs the complete BlockCoverage to delete it.
NotesState::~NotesState() = default;

void write_with_notes(Writer& writer, NotesState& state, const doc::Document& document,
                      std::string& out) {
  const notes::NotePlan& plan = state.plan;
  out += summary_page(plan);
  std::map<std::size_t, std::vector<const notes::PlacedNote*>> listed;
  for (const auto& p : plan.placed) listed[p.list_block].push_back(&p);
  const auto flush_pending = [&] {
    if (state.pending.empty()) return;
    out += std::exchange(state.pending, {});
    out += "\n\n";
  };
  std::string text;  // one block's, its buffer kept from block to block
  for (std::size_t i = 0; i < document.blocks.size(); ++i) {
    const doc::Block& block = document.blocks[i];
    state.start_block(i);
    // Waiting markers are left for a paragraph to take in; before another kind of block they get a
    // paragraph of their own.
    if (!std::holds_alternative<doc::block::Paragraph>(block.kind)) flush_pending();
    text.clear();
    writer.block(block, text);
    std::vector<unsigned> missing;
    bool bar = false;
    for (const auto& r : state.block_notes()) {
      // A note whose marker no hook wrote still needs one, since its summary row links to the
      // marker's label.
      if (!state.written.contains(r.number)) missing.push_back(r.number);
      bar = bar || !r.highlight;
    }
    std::sort(missing.begin(), missing.end());
    const std::string_view kept = util::text::trim_end(text, util::text::Space::White);
    if (kept.empty() && missing.empty() && !bar) {
      out += text;
    } else if (missing.empty() && !bar) {
      // Most blocks: appended as they are, not copied first.
      out += kept;
      out += "\n\n";
    } else {
      std::string trimmed(kept);
      if (!missing.empty()) {
        const std::size_t line = trimmed.rfind('\n');
        const std::string_view last =
            std::string_view(trimmed).substr(line == std::string::npos ? 0 : line + 1);
        // After a heading call the added markers begin a new line, so they do not share the
        // heading's.
        if (last.starts_with("#heading(")) trimmed += '\n';
        for (const unsigned n : missing) {
          state.written.insert(n);
          trimmed += marker_call(n);
        }
      }
      if (bar)
        out += "#qnv-review-bar[" + trimmed + "]\n\n";
      else
        out += trimmed + "\n\n";
    }
    // Markers still waiting are written before the box that lists notes.
    if (const auto it = listed.find(i); it != listed.end()) {
      flush_pending();
      std::vector<std::string> items;
      for (const auto* p : it->second) items.push_back(item(*p));
      out += "#qnv-review-notes(" + list(items) + ")\n\n";
    }
  }
  flush_pending();
}

}  // namespace quarnel::pdfsource::markup
