// The review notes of one document: the edits, which save only over the bytes they read
// (merging and retrying otherwise), and the readings of the sidecar.

#include <string_view>
#include <unordered_set>
#include <utility>

#include "convert.hpp"
#include "ffi_bodies.hpp"
#include "quarnel/review/spoken.hpp"
#include "quarnel/ffi/errors.hpp"
#include "quarnel/ffi/review_hooks.hpp"
#include "quarnel/review/anchor.hpp"
#include "quarnel/review/merge.hpp"
#include "quarnel/review/store.hpp"
#include "quarnel/review/store_detail.hpp"
#include "quarnel/site/dialect_for.hpp"
#include "text_tools.hpp"

namespace quarnel::ffi::review {

namespace fs = std::filesystem;
namespace core = ::quarnel::review;

namespace {

// Edits and reads the review notes that belong to a document. Every edit is a callback that
// changes a review in memory; edit hands it to the store together with the one hook shared by the
// whole process. Operations that need only success or failure go through edit_status, while
// annotate calls edit itself because it must search the saved review. The readings load or parse
// reviews and convert them to the interface's records.
std::function<void()>& before_save_hook() {
  // Created on the first call and empty until set_before_save_hook fills it.
  static std::function<void()> hook;
  return hook;
}

Error review_error(const core::ReviewError& e) { return by_class(e, e.message()); }

// Returns the review as the store saved it, which can differ from what the callback saw when
// changes were merged in.
std::expected<core::Review, core::ReviewError> edit(const std::string& document,
                                                    const core::store::Change& change) {
  return core::store::detail::change_review(fs::path(document), change, before_save_hook());
}

// Drops the saved review and keeps only whether the edit succeeded.
Result<void> edit_status(const std::string& document, const core::store::Change& change) {
  return guarded([&]() -> Result<void> {
    auto saved = edit(document, change);
    if (!saved) return std::unexpected(review_error(saved.error()));
    return {};
  });
}

// The interface numbers actions from 1 and the core from 0, so 1 becomes 0 here and the overload
// below turns 0 back into 1. Both enums must list the actions in the same order, as nothing checks
// the value.
core::Action action_of(NoteAction a) { return static_cast<core::Action>(static_cast<int>(a) - 1); }
NoteAction action_of(core::Action a) { return static_cast<NoteAction>(static_cast<int>(a) + 1); }

NoteStatus status_of(core::Status s) {
  switch (s) {
    case core::Status::Open:
      return NoteStatus::open;
    case core::Status::Addressed:
      return NoteStatus::addressed;
    case core::Status::Accepted:
      return NoteStatus::accepted;
  }
  // Reached only by a value outside the three cases, which then counts as open.
  return NoteStatus::open;
}

}  // namespace

// Replaces the hook set before. Since edit reads it on each call, the next edit already uses the
// new one.
void set_before_save_hook(std::function<void()> hook) { before_save_hook() = std::move(hook); }

Result<std::string> annotate(std::string document, std::string markdown, NoteKind kind,
                             NoteAction action, std::string note, std::string quote,
                             std::uint64_t start_line, std::uint64_t end_line,
                             std::optional<ReadAtRecord> read_at) {
  return guarded([&]() -> Result<std::string> {
    const auto dialect = site::dialect_for(fs::path(document));
    const bool block = kind == NoteKind::block;
    // Worked out once, before the edit starts, from the text the caller passed; the callback only
    // stores the result.
    const auto at =
        core::anchor::anchor_with(markdown, block, quote, start_line, end_line, dialect);
    std::string text = tools::trim(note);
    // Filled inside the callback and read after the save, so it has to be declared out here.
    std::string identity;
    // Looks the new note up again by its id, because add returns only the id. If the store runs
    // this again on a fresh review, both id and identity are computed anew and the last run
    // counts.
    const auto change = [&](core::Review& review) -> std::expected<void, core::ReviewError> {
      const std::string id =
          review.add(block ? core::AnnotationKind::Block : core::AnnotationKind::Text,
                     action_of(action), text, at);
      for (auto& n : review.notes) {
        if (n.id != id) continue;
        if (read_at) n.set_read_at(read_at->refName, read_at->commit);
        // Taken after the reading point is set, so it describes the note in the form in which it
        // is saved.
        identity = core::identity(n);
        break;
      }
      return {};
    };
    auto saved = edit(document, change);
    if (!saved) return std::unexpected(review_error(saved.error()));
    // After a merge the note may carry another id; its identity finds it.
    if (identity.empty()) return std::string();
    for (const auto& n : saved->notes) {
      if (core::identity(n) == identity) return n.id;
    }
    // The save succeeded but no saved note has this identity: the caller gets an empty id, not an
    // error.
    return std::string();
  });
}

Result<void> accept_note(std::string document, std::string id) {
  // What accept returns for the id becomes the callback's own result, so a refusal by the review
  // reaches the store as an error. The delete, reopen and resolve operations work the same way.
  return edit_status(document, [&](core::Review& r) { return r.accept(id); });
}

Result<void> delete_note(std::string document, std::string id) {
  return edit_status(document, [&](core::Review& r) { return r.remove(id); });
}

Result<void> reopen_note(std::string document, std::string id, std::string note) {
  // Trimmed before the edit, so a repeated callback uses the same text.
  const std::string text = tools::trim(note);
  return edit_status(document, [&](core::Review& r) { return r.reopen(id, text); });
}

Result<void> resolve_note(std::string document, std::string id, std::string summary) {
  const std::string text = tools::trim(summary);
  return edit_status(document, [&](core::Review& r) { return r.resolve(id, text); });
}

Result<void> set_review_instruction(std::string document, std::string instruction) {
  std::string text = tools::trim(instruction);
  // set_instruction gives no result to pass on, hence the explicit success. An instruction of
  // white space alone is stored as an empty one.
  return edit_status(document, [&](core::Review& r) -> std::expected<void, core::ReviewError> {
    r.set_instruction(text);
    return {};
  });
}

Result<ReviewNotes> review_notes(std::string document, std::string markdown) {
  return guarded([&]() -> Result<ReviewNotes> {
    // The notes are loaded against the markdown passed in, so the lines returned belong to that
    // text.
    auto loaded = core::store::load_reanchored(fs::path(document), std::string_view(markdown));
    if (!loaded) return std::unexpected(review_error(loaded.error()));
    ReviewNotes out;
    out.instruction = loaded->review.instruction;
    // Looked up once per note: a sidecar may hold tens of thousands, all unplaced.
    const std::unordered_set<std::string_view> unplaced(loaded->unplaced.begin(),
                                                        loaded->unplaced.end());
    out.notes.reserve(loaded->review.notes.size());
    for (auto& n : loaded->review.notes) {
      Note note;
      // Copied, not moved, because the unplaced lookup further down still reads n.id.
      note.id = n.id;
      note.kind = n.kind == core::AnnotationKind::Block ? NoteKind::block : NoteKind::text;
      note.action = action_of(n.action);
      note.note = std::move(n.note);
      note.quote = std::move(n.quote);
      note.startLine = n.start_line;
      note.endLine = n.end_line;
      note.headingPath = std::move(n.heading_path);
      note.status = status_of(n.status);
      note.orphaned = unplaced.contains(n.id);
      // The first value of each thread entry tells whether the agent wrote it; any other author
      // gives false.
      for (auto& m : n.thread)
        note.thread.push_back({m.author == core::Author::Agent, std::move(m.text)});
      out.notes.push_back(std::move(note));
    }
    return out;
  });
}

std::string review_file_path(std::string document) {
  return convert::path_text(core::store::review_path(fs::path(document)));
}

std::optional<std::string> review_sidecar_text(std::string document) {
  return core::store::review_text(fs::path(document));
}

Result<std::string> merge_review_text(std::string a, std::string b) {
  return guarded([&]() -> Result<std::string> {
    const auto read =
        [](const std::string& text) -> std::expected<core::Review, core::ReviewError> {
      // Blank text stands for a review without notes, so merging an empty side with a filled one
      // works instead of failing in the parser.
      if (tools::trim(text).empty()) return core::Review{};
      return core::Review::parse(text);
    };
    auto first = read(a);
    if (!first) return std::unexpected(review_error(first.error()));
    auto second = read(b);
    if (!second) return std::unexpected(review_error(second.error()));
    // The merged review is only returned as text; saving it is left to the caller.
    return core::merge::merge_reviews(*first, *second).to_markdown();
  });
}

Result<std::string> speech_quote(std::string markdown, std::optional<std::string> document,
                                 std::uint64_t start_line, std::uint64_t end_line) {
  return guarded([&]() -> Result<std::string> {
    // Without a document there is no path to find a dialect for, so the default one is used.
    const auto dialect = document ? site::dialect_for(fs::path(*document))
                                  : ::quarnel::structure::dialect::Dialect{};
    return core::anchor::text_at_lines(markdown, start_line, end_line, dialect);
  });
}

Result<SpokenNoteResult> spoken_note(std::string dictation) {
  return guarded([&]() -> Result<SpokenNoteResult> {
    auto s = ::quarnel::review::spoken_note(dictation);
    return SpokenNoteResult{action_of(s.action), std::move(s.note)};
  });
}

}  // namespace quarnel::ffi::review
