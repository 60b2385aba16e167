#pragma once
// Footnotes: the note's body (content, or the label of a footnote whose number it
// repeats), where a note is declared, the marker it realizes as and its entry at the foot
// of the page.

#include <utility>
#include <variant>

#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/foundations/value.hpp"
#include "morvane/library/introspection/counter.hpp"
#include "morvane/library/model/numbering.hpp"

namespace morvane::library {

class Engine;
class Args;
struct FootnoteElem;

struct FootnoteBody {
  std::variant<Content, LabelValue> v;
  const Content* content() const { return std::get_if<Content>(&v); }
  const LabelValue* label() const { return std::get_if<LabelValue>(&v); }
};
bool operator==(const FootnoteBody& a, const FootnoteBody& b);

template <>
struct Cast<FootnoteBody> {
  static Value into(const FootnoteBody& b);
  static bool castable(const Value& v);
  static HintedStrResult<FootnoteBody> from(const Value& v);
  static CastInfo info();
};
void hash_value(utils::StableHasher& h, const FootnoteBody& b);
namespace gen {
void debug_value(std::string& out, const FootnoteBody& b);
void visit_children(const FootnoteBody& b, void* ctx, ChildVisitor visit);
}  // namespace gen

const Numbering& footnote_default_numbering();
const Content& footnote_default_separator();
const Counter& footnote_counter();
Scope footnote_scope();
SourceResult<Content> footnote_entry_construct(Engine& engine, Args& args);

// Any content-like value as a footnote: a footnote keeps its fields, other content
// becomes the body of a new one.
HintedStrResult<Content> footnote_from_value(const Value& v);

// Where the note of a located footnote lives: its own location, or at the end of a chain
// of label bodies the location of the footnote that has content. A chain that comes back
// to a footnote it passed is an error, whatever its length; the members of the cycle
// but the one with the least location get an empty message, so it is reported once.
StrResult<Location> footnote_declaration_location(const Content& footnote, Engine& engine);

// "Footnote" in the text language, a space and the number.
std::string footnote_alt_text(const StyleChain& styles, std::string_view number);

// The footnote as its number, linked to its entry.
SourceResult<Content> footnote_realize(const Content& elem, Engine& engine,
                                       const StyleChain& styles);
// The entry's number marker (a superscript link back to the footnote) and its note.
SourceResult<std::pair<Content, Content>> footnote_entry_realize(const Content& elem,
                                                                 Engine& engine,
                                                                 const StyleChain& styles);

}  // namespace morvane::library
