#include "morvane/library/visualize/image/pdf.hpp"

// qpdf 11 asks its users to say they use std::shared_ptr, not its old PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "morvane/memo/memoize.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::library::image {

namespace {

std::atomic<std::uint64_t> g_parses{0};

constexpr float kA4Width = 595.2756F;
constexpr float kA4Height = 841.8898F;
// A visible box this thin is taken for none.
constexpr double kEmpty = 1.0 / 4096;

struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

std::optional<Box> box_of(QPDFObjectHandle h) {
  if (!h.isRectangle()) return std::nullopt;
  const auto r = h.getArrayAsRectangle();
  return Box{std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx),
             std::max(r.lly, r.ury)};
}

}  // namespace

struct PdfDocument::Inner {
  Bytes data;  // qpdf reads these bytes in place
  std::unique_ptr<QPDF> qpdf;
  std::vector<PdfPageSize> sizes;  // every page's, worked out once at load
  bool optional_content = false;
};

const Bytes& PdfDocument::data() const { return inner_->data; }
std::size_t PdfDocument::page_count() const { return inner_->sizes.size(); }
bool PdfDocument::has_optional_content() const { return inner_->optional_content; }
std::optional<PdfPageSize> PdfDocument::page_size(std::size_t index) const {
  if (index >= inner_->sizes.size()) return std::nullopt;
  return inner_->sizes[index];
}

std::uint64_t pdf_parses() { return g_parses.load(std::memory_order_relaxed); }

namespace {

PdfPageSize render_size(QPDFPageObjectHelper& page) {
  const auto media = box_of(page.getMediaBox(false));
  auto crop = box_of(page.getCropBox(false, false));
  Box visible;
  if (media) {
    visible = *media;
    if (crop) {
      visible.x0 = std::max(visible.x0, crop->x0);
      visible.y0 = std::max(visible.y0, crop->y0);
      visible.x1 = std::min(visible.x1, crop->x1);
      visible.y1 = std::min(visible.y1, crop->y1);
    }
  }
  const double w = visible.x1 - visible.x0;
  const double h = visible.y1 - visible.y0;
  PdfPageSize size{kA4Width, kA4Height};
  if (w > kEmpty && h > kEmpty && std::isfinite(w) && std::isfinite(h)) {
    size.width = static_cast<float>(std::max(w, 1.0));
    size.height = static_cast<float>(std::max(h, 1.0));
  }
  QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
  if (rotate.isInteger()) {
    long long r = rotate.getIntValue() % 360;
    if (r < 0) r += 360;
    if (r == 90 || r == 270) std::swap(size.width, size.height);
  }
  return size;
}

}  // namespace

std::expected<PdfDocument, PdfLoadError> PdfDocument::make(const Bytes& data) {
  const timing::TimingScope scope("load pdf document");
  using DocCache = memo::Cache<std::expected<PdfDocument, PdfLoadError>>;
  static DocCache& cache = DocCache::make();
  utils::StableHasher h;
  h.write_u128(data.content_hash());
  return memo::memoize(cache, h.finish128(), [&] { return parse(data); });
}

std::expected<PdfDocument, PdfLoadError> PdfDocument::parse(const Bytes& data) {
  g_parses.fetch_add(1, std::memory_order_relaxed);
  auto inner = std::make_shared<Inner>();
  inner->data = data;
  using K = PdfLoadError::Kind;
  try {
    inner->qpdf = std::make_unique<QPDF>();
    inner->qpdf->setSuppressWarnings(true);
    inner->qpdf->setAttemptRecovery(true);
    const std::string_view bytes = inner->data.view();
    inner->qpdf->processMemoryFile("image.pdf", bytes.data(), bytes.size());
    // A file that opens without a password is still refused: its content is the
    // author's to unlock, not the document's.
    if (inner->qpdf->isEncrypted()) return std::unexpected(PdfLoadError{K::Encrypted, "encrypted"});
    QPDFPageDocumentHelper pages(*inner->qpdf);
    for (auto& page : pages.getAllPages()) inner->sizes.push_back(render_size(page));
    inner->optional_content = inner->qpdf->getRoot().hasKey("/OCProperties");
  } catch (const QPDFExc& e) {
    if (e.getErrorCode() == qpdf_e_password)
      return std::unexpected(PdfLoadError{K::Encrypted, e.what()});
    return std::unexpected(PdfLoadError{K::Invalid, e.what()});
  } catch (const std::exception& e) {
    return std::unexpected(PdfLoadError{K::Invalid, e.what()});
  }
  return PdfDocument(std::move(inner));
}

std::optional<PdfImage> PdfImage::make(const PdfDocument& document, std::size_t page) {
  using ImageCache = memo::Cache<std::optional<PdfImage>>;
  static ImageCache& cache = ImageCache::make();
  utils::StableHasher h;
  document.hash(h);
  h.write_u64(page);
  return memo::memoize(cache, h.finish128(), [&]() -> std::optional<PdfImage> {
    const auto size = document.page_size(page);
    if (!size) return std::nullopt;
    return PdfImage(
        std::make_shared<const Inner>(Inner{document, page, size->width, size->height}));
  });
}

}  // namespace morvane::library::image
