#pragma once
// The document a viewing window opens: one Markdown or AsciiDoc file, read once as UTF-8
// text and never written back through the document machinery (the window follows later
// edits with a LiveFile). The types are MIME types of the shared MIME database; AsciiDoc
// has none there, so the app declares "text/asciidoc" in its own MIME package.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace quarnel::app::docfiles {

inline constexpr std::string_view kMarkdownType = "text/markdown";
inline constexpr std::string_view kAsciiDocType = "text/asciidoc";
inline constexpr std::string_view kPlainTextType = "text/plain";

// The version of the app's document-file layer; nothing reads it.
inline constexpr std::int64_t kDocFilesVersion = 1;

enum class DocumentErrorKind {
  read_corrupt_file,    // no regular contents to read (a folder, a pipe, a device, unreadable)
  write_no_permission,  // every save
};

struct DocumentError {
  DocumentErrorKind kind = DocumentErrorKind::read_corrupt_file;
  std::string message;
  friend bool operator==(const DocumentError&, const DocumentError&) = default;
};

struct MarkdownDocument {
  std::string text;

  // Reads the regular file at `path` (never blocking on a pipe or a device) and decodes
  // it as UTF-8, each invalid sequence replaced by U+FFFD; a byte-order mark stays. A file
  // past the core's document limit has no readable contents either.
  static std::expected<MarkdownDocument, DocumentError> open(const std::string& path);
  // The same decoding of bytes already read.
  static MarkdownDocument from_bytes(std::string_view bytes);

  // Markdown, AsciiDoc and plain text, in this order.
  static std::span<const std::string_view> readable_content_types();
  static std::span<const std::string_view> writable_content_types();  // none
  // Saving always fails: the viewer never writes a document.
  std::expected<void, DocumentError> write() const;

  friend bool operator==(const MarkdownDocument&, const MarkdownDocument&) = default;
};

}  // namespace quarnel::app::docfiles
