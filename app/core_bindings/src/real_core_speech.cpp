// RealCore's speech script: the document as read aloud, segment by segment.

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
  auto r = b::speech_script(markdown, read_code, skip_tables, document);
  if (!r) return failed<std::vector<core_api::SpeechSegment>>(r.error());
  std::vector<core_api::SpeechSegment> out;
  out.reserve(r->size());
  for (auto& s : *r)
    out.push_back({std::move(s.kind), std::move(s.text), s.level, s.startLine, s.endLine});
  return out;
}

}  // namespace quarnel::app::core_bindings
