#pragma once
// JSON reading and writing of note records, shared by the sidecar reader, writer and merge.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "quarnel/review/model.hpp"

namespace quarnel::review::detail {

using Json = nlohmann::json;

// Parses one JSON text (later duplicate members win); a Format error with the reader's
// message on failure, as every decoding failure below.
std::expected<Json, ReviewError> parse_json(std::string_view text);

// The compact text of a value, object members in ascending byte order.
JsonValue compact(const Json& value);
std::string compact_text(const Json& value);

// Appends `s` as a JSON string literal.
void append_json_string(std::string& out, std::string_view s);

// A note from a generic value (no unknown-action rule; that is the reader's).
std::expected<Annotation, ReviewError> decode_note(const Json& value);
// A tombstone straight from its text: repeated own members fail.
std::expected<Removed, ReviewError> decode_tombstone(std::string_view text);

// The note's JSON written from a key-ordered object, for notes remembering a foreign action.
std::string encode_sorted(const Annotation& note, std::string_view action);

}  // namespace quarnel::review::detail
