#pragma once
// PDF pages as images: a document parsed once per distinct content (by qpdf, which
// rebuilds damaged cross-reference data itself), and one of its pages with the size it
// is shown at. Pages are never rendered here.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "morvane/library/foundations/value.hpp"
#include "morvane/utils/hash.hpp"

namespace morvane::library::image {

struct PdfLoadError {
  enum class Kind : std::uint8_t { Encrypted, Invalid };
  Kind kind = Kind::Invalid;
  std::string detail;  // the reader's own words
  friend bool operator==(const PdfLoadError&, const PdfLoadError&) = default;
};

struct PdfPageSize {
  float width = 0;
  float height = 0;
  friend bool operator==(PdfPageSize, PdfPageSize) = default;
};

class PdfDocument {
 public:
  struct Inner;

  // Memoised on the content.
  static std::expected<PdfDocument, PdfLoadError> make(const Bytes& data);
  // The same, every time: for the fuzz target.
  static std::expected<PdfDocument, PdfLoadError> parse(const Bytes& data);

  const Bytes& data() const;
  std::size_t page_count() const;
  // Whether the document has optional content (layers a viewer may hide).
  bool has_optional_content() const;
  // The page's crop box clipped to its media box, at least 1 pt a side, A4 when
  // empty, its sides exchanged when it is turned by a quarter; none past the last page.
  std::optional<PdfPageSize> page_size(std::size_t index) const;
  void hash(utils::StableHasher& h) const { h.write_u128(data().content_hash()); }
  const Inner* ptr() const { return inner_.get(); }
  friend bool operator==(const PdfDocument& a, const PdfDocument& b) {
    return a.inner_ == b.inner_;
  }

 private:
  explicit PdfDocument(std::shared_ptr<const Inner> inner) : inner_(std::move(inner)) {}
  std::shared_ptr<const Inner> inner_;
};

class PdfImage {
 public:
  struct Inner {
    PdfDocument document;
    std::size_t page = 0;  // from 0
    float width = 0;       // points
    float height = 0;
  };

  // None when the document has no page `page` (counted from 0). Memoised.
  static std::optional<PdfImage> make(const PdfDocument& document, std::size_t page);

  const PdfDocument& document() const { return inner_->document; }
  std::size_t page() const { return inner_->page; }
  float width() const { return inner_->width; }
  float height() const { return inner_->height; }
  const Inner* ptr() const { return inner_.get(); }
  friend bool operator==(const PdfImage& a, const PdfImage& b) { return a.inner_ == b.inner_; }

 private:
  explicit PdfImage(std::shared_ptr<const Inner> inner) : inner_(std::move(inner)) {}
  std::shared_ptr<const Inner> inner_;
};

// How many documents have been parsed in this process (memo hits do not count).
std::uint64_t pdf_parses();

}  // namespace morvane::library::image
