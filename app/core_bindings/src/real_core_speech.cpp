// RealCore's speech answers: the document as read aloud, a segment's quote, a dictated note.

#include "convert.hpp"
#include "quarnel/app/real_core.hpp"

namespace quarnel::app::core_bindings {

namespace b = bindings;
using namespace convert;

core_api::CoreResult<std::vector<core_api::SpeechSegment>> RealCore::speech_script(
    const std::string& markdown, bool read_code, bool skip_tables,
    const std::optional<std::string>& document) {
  if (b::entries().func_speech_script == nullptr)
    return core_api::StubCore::speech_script(markdown, read_code, skip_tables, document);
  // The two flags sit side by side and are both bool, so swapping read_code and skip_tables would
  // compile and change what is read aloud.
  auto r = b::speech_script(markdown, read_code, skip_tables, document);
  if (!r) return failed<std::vector<core_api::SpeechSegment>>(r.error());
  std::vector<core_api::SpeechSegment> out;
  out.reserve(r->size());
  // The reference is not const so that the strings can be moved out of each segment. kind is moved
  // like text and is not translated by from_wire. The list is positional: the level comes before
  // the two line numbers.
  for (auto& s : *r)
    out.push_back({std::move(s.kind), std::move(s.text), s.level, s.startLine, s.endLine});
  return out;
}

core_api::CoreResult<std::string> RealCore::speech_quote(const std::string& markdown,
                                                         const std::optional<std::string>& document,
                                                         std::uint64_t start_line,
                                                         std::uint64_t end_line) {
  if (b::entries().func_speech_quote == nullptr)
    return core_api::StubCore::speech_quote(markdown, document, start_line, end_line);
  // The optional document stands before the line numbers here, while in speech_script it comes
  // last.
  auto r = b::speech_quote(markdown, document, start_line, end_line);
  if (!r) return failed<std::string>(r.error());
  return std::move(*r);
}

core_api::CoreResult<core_api::SpokenNote> RealCore::spoken_note(const std::string& dictation) {
  if (b::entries().func_spoken_note == nullptr) return core_api::StubCore::spoken_note(dictation);
  auto r = b::spoken_note(dictation);
  if (!r) return failed<core_api::SpokenNote>(r.error());
  // Only the action needs translating between the enums; the note text is moved out of r, which is
  // not used again.
  return core_api::SpokenNote{from_wire<core_api::NoteAction>(r->action), std::move(r->note)};
}

}  // namespace quarnel::app::core_bindings
