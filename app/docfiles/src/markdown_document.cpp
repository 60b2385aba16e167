/*
 * Loads a document as valid UTF-8 text and presents it as read-only: three content types can be
 * read, none can be written, and write always fails with a permission error.
 */
#include "quarnel/app/markdown_document.hpp"

#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::app::docfiles {
namespace {

constexpr std::array<std::string_view, 3> kReadable = {kMarkdownType, kAsciiDocType,
                                                       kPlainTextType};

DocumentError corrupt() {
  return {DocumentErrorKind::read_corrupt_file,
          "The file couldn't be opened because it isn't in the correct format."};
}

}  // namespace

// An empty path and a failed read give the same error, so a caller cannot tell the causes apart.
// Invalid UTF-8 is not an error here.
std::expected<MarkdownDocument, DocumentError> MarkdownDocument::open(const std::string& path) {
  if (path.empty()) return std::unexpected(corrupt());
  auto bytes = util::fsutil::read_limited(path, util::fsutil::kDocumentLimit);
  if (!bytes) return std::unexpected(corrupt());
  return from_bytes(*bytes);
}

// Has no failure result: invalid UTF-8 is repaired, so the text can differ from the bytes of the
// file.
MarkdownDocument MarkdownDocument::from_bytes(std::string_view bytes) {
  return MarkdownDocument{util::utf8::is_valid(bytes) ? std::string(bytes)
                                                      : util::utf8::lossy(bytes)};
}

std::span<const std::string_view> MarkdownDocument::readable_content_types() { return kReadable; }

std::span<const std::string_view> MarkdownDocument::writable_content_types() { return {}; }

std::expected<void, DocumentError> MarkdownDocument::write() const {
  return std::unexpected(DocumentError{DocumentErrorKind::write_no_permission,
                                       "You don't have permission to save the file."});
}

}  // namespace quarnel::app::docfiles
