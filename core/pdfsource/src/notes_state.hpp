#pragma once
// The markup writer's state while it writes a body with review notes, and the hooks the
// block and inline writers call.

#include <cstddef>
#include <memory>
#include <utility>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/pdfsource/markup.hpp"
#include "quarnel/pdfsource/notes.hpp"

namespace quarnel::pdfsource::markup {

struct NoteRecord {
  bool highlight = false;
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t marker = 0;
  unsigned number = 0;
};

struct BlockCoverage;

struct NotesState {
  explicit NotesState(const notes::NotePlan& plan);
  ~NotesState();

  const notes::NotePlan& plan;
  std::set<unsigned> written;
  std::string pending;       // markers waiting for the next paragraph
  std::string heading_side;  // markers of the heading being written
  bool in_heading = false;
  std::size_t block = 0;
  std::size_t position = 0;
  std::vector<NoteRecord> records;  // the placed notes of the current top-level block

  // The records of the current block, as the writer's hooks read them.
  const std::vector<NoteRecord>& block_notes() const { return records; }

  // Before top-level block `index`.
  void start_block(std::size_t index);
  void text(std::string_view text, std::string& out);
  void soft_break(std::string& out);
  void code(std::string_view code, std::string call, std::string& out);

 private:
  bool highlighted(std::size_t p, bool white) const;
  void marker(unsigned number, std::string& out);
  // The markers of positions up to `position`, not yet written.
  void markers_through(std::size_t position, std::string& out, bool& flushed);

  std::vector<std::pair<std::size_t, unsigned>> markers_;  // (position, number), sorted
  std::size_t next_marker_ = 0;
  std::unique_ptr<BlockCoverage> coverage_;
};

// The summary page, then every top-level block with its markers, bars and notes boxes.
void write_with_notes(Writer& writer, NotesState& state, const doc::Document& document,
                      std::string& out);

}  // namespace quarnel::pdfsource::markup
