#pragma once
// A document's markup format, told from its file name, and file names made from titles.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::util::format {

enum class Format { Markdown, AsciiDoc };

// AsciiDoc for the extensions "adoc" and "asciidoc" (any ASCII case), Markdown otherwise.
Format of(const std::filesystem::path& path);
Format of_opt(const std::optional<std::filesystem::path>& path);

// Whether a file extension (without the dot) names a document.
bool is_document_extension(std::string_view extension);

// A file name made from a title; empty when nothing usable is left.
std::string safe_file_name(std::string_view title);

}  // namespace quarnel::util::format
