// The body of the main source, and footnotes put in where they are cited.

#include <charconv>

#include "notes_state.hpp"
#include "quarnel/pdfsource/markup.hpp"
#include "quarnel/pdfsource/notes.hpp"
#include "quarnel/util/text.hpp"

namespace quarnel::pdfsource::markup {

namespace {

// Both vectors share one index: labels[i] is a footnote's name and rendered[i] its body as markup,
// still holding markers of its own. The references borrow the caller's vectors, which must outlive
// the expansion.
struct Footnotes {
  const std::vector<std::string>& labels;
  const std::vector<std::string>& rendered;
};

// Copies text to out, replacing each marker (byte 0x01, a decimal index, byte 0x02) that
// Writer::inline_ left for a footnote reference. A first citation calls this again on the note's
// own body, so what ends the recursion is cite() answering something other than First.
void expand(std::string_view text, const Footnotes& notes, doc::NoteCitations& citations,
            std::string& out) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find('\x01', pos);
    if (open == std::string_view::npos) {
      out.append(text.substr(pos));
      return;
    }
    out.append(text.substr(pos, open - pos));
    const std::size_t close = text.find('\x02', open + 1);
    // An opening byte with no closing one is dropped alone; the text after it is still copied.
    if (close == std::string_view::npos) {
      pos = open + 1;
      continue;
    }
    pos = close + 1;
    std::string_view digits = text.substr(open + 1, close - open - 1);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::size_t index = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // pos is past the marker already, so one with no digits, trailing characters or an index out
    // of range vanishes: with 3 labels, index 3 prints nothing.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
        index >= notes.labels.size())
      continue;
    const std::string& label = notes.labels[index];
    // Built from the index, not the name, so it needs no escaping, and a repeated citation can
    // refer to the same note.
    const std::string engine_label = "<qnvfn-" + std::to_string(index) + ">";
    switch (citations.cite(label)) {
      case doc::NoteCitations::Cite::First: {
        citations.enter(label);
        std::string inner;
        expand(notes.rendered[index], notes, citations, inner);
        citations.leave();
        out += "#footnote[";
        out += util::text::trim(inner, util::text::Space::White);
        out += "]" + engine_label;
        break;
      }
      case doc::NoteCitations::Cite::Repeat:
      case doc::NoteCitations::Cite::RepeatNested:
        out += "#footnote(" + engine_label + ")";
        break;
      case doc::NoteCitations::Cite::Refused:
        // Brackets escaped too: right after a call they would be taken as its argument.
        out += "\\[" + escape(label) + "\\]";
        break;
    }
  }
}

}  // namespace

std::string expand_footnotes(std::string_view body, const std::vector<std::string>& labels,
                             const std::vector<std::string>& rendered,
                             doc::NoteCitations& citations) {
  std::string out;
  out.reserve(body.size());
  expand(body, Footnotes{labels, rendered}, citations, out);
  return out;
}

Converted convert(const doc::Document& document,
                  const std::optional<std::filesystem::path>& document_folder,
                  const exports::DiagramMap& diagrams, bool skip_math,
                  const notes::NotePlan* note_plan, const MathConvert& convert_math) {
  const MathMap math = skip_math ? MathMap{} : convert_all_math(document, convert_math);
  // The tree's map is ordered by bytes already.
  std::map<std::string, std::size_t, std::less<>> index;
  std::vector<std::string> labels;
  for (const auto& [name, blocks] : document.footnotes) {
    // The index must be complete before any body is rendered: a footnote "a" citing "b" would
    // otherwise find no entry, and its citation would be lost.
    index.emplace(name, labels.size());
    labels.push_back(name);
  }
  Writer writer(math, index, document_folder, diagrams);
  std::vector<std::string> rendered;
  rendered.reserve(labels.size());
  // Same map and same order as the loop above, so rendered lines up with labels.
  for (const auto& [name, blocks] : document.footnotes) {
    std::string text;
    for (const doc::Block& b : blocks) writer.block(b, text);
    rendered.push_back(std::move(text));
  }
  Converted out;
  std::string body;
  if (note_plan && !note_plan->empty()) {
    out.notes_written = true;
    out.note_count = note_plan->count();
    NotesState state(*note_plan);
    writer.notes = &state;
    write_with_notes(writer, state, document, body);
    // The state dies with this block, so the writer must not keep the pointer.
    writer.notes = nullptr;
  } else {
    for (const doc::Block& b : document.blocks) writer.block(b, body);
  }
  doc::NoteCitations citations;
  // Expansion comes last, over the whole body, so that the first citation in reading order carries
  // the note's text and later ones refer back to it.
  out.body = expand_footnotes(body, labels, rendered, citations);
  out.inputs = std::move(writer.inputs);
  return out;
}

}  // namespace quarnel::pdfsource::markup
