#pragma once
// Content types of files over the shared MIME database (GIO). Types are MIME type strings;
// conformance follows the database's subclass tree, where scripts count as plain text.

#include <optional>
#include <string>
#include <string_view>

namespace quarnel::app::runtime::content_type {

// The type a file name suggests, from its extension or name pattern; the content is not
// read. "application/octet-stream" when nothing matches.
std::string for_file_name(std::string_view name);

// The type of a bare extension such as "md" (without the dot).
std::string for_extension(std::string_view extension);

// Whether `type` equals `super` or is a subclass of it.
bool conforms_to(std::string_view type, std::string_view super);

// The preferred extension-free MIME type of a content type, when the database has one.
std::optional<std::string> mime_type(std::string_view type);

bool is_unknown(std::string_view type);

}  // namespace quarnel::app::runtime::content_type
