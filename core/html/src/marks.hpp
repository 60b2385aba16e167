#pragma once
// The finishing pass's last phase (checkbox labels, code languages, text direction) for one
// tag at a time, so that the cleaner can write its tags already so.

#include <cstdint>
#include <string>
#include <string_view>

namespace quarnel::html::marks {

// The start tag `<name rest>` as the last phase rewrites it, into `out`: false when the
// phase keeps it as written.
bool mark_tag(std::string_view name, std::string_view rest, std::string& out);

// Whether mark_tag() rewrites a start tag of this name only by giving it a text direction:
// ` dir="auto"` before its ">", unless its text holds " dir=" already.
bool takes_direction(std::string_view name);

// Whether the finishing pass's cell step reads this start tag (a td or th with a value or a
// symbol attribute): the cleaner leaves it unmarked for that step.
bool cell_with_value(std::string_view tag);

// The tags of annotated code as the annotations phase rewrites them when the cleaner writes
// them so too (for the preview or for the other styles), or kept for that phase.
enum class Annotations : std::uint8_t { Kept, Preview, Referenced };

// What a class filter leaves of a class none of whose names it allows, which a page of
// attribute lists has dropped from its tags after cleaning.
inline constexpr std::string_view kEmptyClass = " class=\"\"";

// A tag of annotated code (`name` and `rest` as the finishing pass's tag scanner reads them)
// as the annotations phase rewrites it, into `out`: false for a tag of any other name.
bool annotation_tag(std::string_view name, bool closing, std::string_view rest, bool preview,
                    std::string& out);

// Every start tag of a cleaned text, as the cleaner marks them, into `out`, and the tags of
// annotated code as `annotations` asks: false (and `out` unfinished) when the text holds an
// element whose content is not markup.
bool mark_tags(std::string_view html, std::string& out, Annotations annotations);

}  // namespace quarnel::html::marks
