/*
 * Turns a segment into SSML in one pass, splitting at whitespace and putting a numbered mark
 * before each word, while the unescaped words are gathered under the same numbers.
 */
#include "quarnel/app/speechd_engine.hpp"
#include "quarnel/util/text.hpp"

namespace quarnel::app::speech {

namespace {
// Compares with six ASCII characters only, so the locale plays no part and the bytes of a UTF-8
// sequence never split a word.
bool space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
}  // namespace

Ssml to_ssml(const readaloud::SpeechSegment& segment) {
  Ssml s;
  s.text.reserve(segment.text.size() * 2 + 64);
  const bool heading = segment.kind == "heading";
  s.text += "<speak>";
  if (heading) s.text += "<break time=\"250ms\"/>";
  const std::string_view text = segment.text;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && space(text[i])) ++i;
    if (i >= text.size()) break;
    std::size_t end = i;
    while (end < text.size() && !space(text[end])) ++end;
    const auto word = text.substr(i, end - i);
    if (!s.words.empty()) s.text += ' ';
    // The size before the word is added is its index, so marks count from 0.
    s.text += "<mark name=\"" + std::to_string(s.words.size()) + "\"/>";
    s.text += util::text::escape_xml(word);
    s.words.emplace_back(word);
    i = end;
  }
  s.text += heading ? "<break time=\"350ms\"/>" : "<break time=\"120ms\"/>";
  s.text += "</speak>";
  return s;
}

}  // namespace quarnel::app::speech
