// Pages of other PDF files: read by qpdf, copied into the document as forms.

// qpdf 11 asks its users to say they use std::shared_ptr, not its old PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cmath>
#include <deque>
#include <limits>

#include "state.hpp"

namespace morvane::pdfw {

namespace {

// Versions up to 1.4 fold into Pdf14, the lowest told apart here. Other strings, such as "1.8",
// give nullopt, and from_bytes then refuses the file.
std::optional<PdfVersion> parse_version(const std::string& v) {
  if (v == "1.0" || v == "1.1" || v == "1.2" || v == "1.3" || v == "1.4") return PdfVersion::Pdf14;
  if (v == "1.5") return PdfVersion::Pdf15;
  if (v == "1.6") return PdfVersion::Pdf16;
  if (v == "1.7") return PdfVersion::Pdf17;
  if (v == "2.0") return PdfVersion::Pdf20;
  return std::nullopt;
}

// Nested direct objects deeper than this are cut (qpdf's own parser stops at 500).
constexpr int kMaxDepth = 256;

// Copies a graph of qpdf objects into doc.file under new numbers. ref_for hands out numbers and
// queues objects, direct converts one object's value, and drain writes the queue until it is
// empty.
struct Copier {
  Document::Impl& doc;
  // Maps a source object's number and generation to its new reference. It lives as long as the
  // Copier, so sharing is kept within one imported page.
  std::map<std::pair<int, int>, detail::Ref> refs;
  std::deque<QPDFObjectHandle> pending;
  bool too_deep = false;

  // Enters the reference before the object is converted, so an object that points back to itself
  // or to an ancestor finds its number and is not queued twice. Expects an indirect object, as
  // direct ones have no number to tell them apart.
  detail::Ref ref_for(QPDFObjectHandle& h) {
    const auto og = h.getObjGen();
    auto [it, added] = refs.emplace(std::pair{og.getObj(), og.getGen()}, detail::Ref{});
    if (added) {
      it->second = doc.file.alloc();
      pending.push_back(h);
    }
    return it->second;
  }

  // Converts a value in place and leaves indirect children as references. Depth therefore counts
  // direct nesting inside one object and starts afresh with the next; a long chain of references
  // costs queue entries, not stack.
  detail::Obj direct(QPDFObjectHandle h, int depth) {
    if (depth > kMaxDepth) {
      too_deep = true;
      return {};
    }
    // At depth 0 the object is the one drain is writing, so it must be spelled out; a reference
    // there would point to itself.
    if (depth > 0 && h.isIndirect()) return ref_for(h);
    switch (h.getTypeCode()) {
      case ::ot_boolean:
        return h.getBoolValue();
      case ::ot_integer:
        return static_cast<std::int64_t>(h.getIntValue());
      case ::ot_real:
        // Keeps the number's source text, so no digits are lost by way of a float.
        return detail::RawNumber{h.getRealValue()};
      case ::ot_string:
        return detail::Str{h.getStringValue(), true};
      case ::ot_name:
        // qpdf's names carry their slash: "/Font" becomes "Font". Dictionary keys below are cut
        // the same way.
        return detail::name(h.getName().substr(1));
      case ::ot_array: {
        detail::Array a;
        const int n = h.getArrayNItems();
        for (int i = 0; i < n; ++i) a.push_back(direct(h.getArrayItem(i), depth + 1));
        return a;
      }
      case ::ot_dictionary: {
        detail::Dict d;
        for (const auto& key : h.getKeys())
          d.emplace_back(key.substr(1), direct(h.getKey(key), depth + 1));
        return d;
      }
      case ::ot_stream:
        // A stream met directly (only the top object here) is written as its own object.
        return ref_for(h);
      default:
        return {};
    }
  }

  // Writes every object reachable from the queue, one at a time.
  void drain() {
    while (!pending.empty()) {
      QPDFObjectHandle h = pending.front();
      pending.pop_front();
      const auto og = h.getObjGen();
      const detail::Ref ref = refs.at({og.getObj(), og.getGen()});
      if (h.isStream()) {
        auto dict = direct(h.getDict(), 1);
        auto* d = std::get_if<detail::Dict>(&dict.v);
        detail::Dict out = d ? std::move(*d) : detail::Dict{};
        std::erase_if(out, [](const auto& kv) { return kv.first == "Length"; });
        // Raw data is still packed by the stream's own filters, so the Filter and DecodeParms
        // entries copied with the dictionary stay true.
        auto data = h.getRawStreamData();
        doc.file.write_stream(
            ref, std::move(out),
            std::string_view(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()),
            detail::StreamData::Encoded);
      } else {
        doc.file.write(ref, direct(h, 0));
      }
    }
  }
};

// The box the form covers after its own Matrix, as an upright rectangle. BBox 0 0 612 792 with
// Matrix 0 1 -1 0 792 0, a quarter turn, gives 0 0 792 612. All four corners are mapped, since a
// turn can make any of them the extreme. Without a four-entry BBox the result is an empty Rect.
Rect form_box(QPDFObjectHandle form) {
  auto num = [](QPDFObjectHandle h) -> float {
    if (h.isInteger()) return static_cast<float>(h.getIntValue());
    if (h.isReal()) return static_cast<float>(std::strtod(h.getRealValue().c_str(), nullptr));
    return 0;
  };
  auto bbox = form.getDict().getKey("/BBox");
  if (!bbox.isArray() || bbox.getArrayNItems() != 4) return {};
  Rect r{num(bbox.getArrayItem(0)), num(bbox.getArrayItem(1)), num(bbox.getArrayItem(2)),
         num(bbox.getArrayItem(3))};
  Transform m;
  auto mat = form.getDict().getKey("/Matrix");
  if (mat.isArray() && mat.getArrayNItems() == 6) {
    m = {num(mat.getArrayItem(0)), num(mat.getArrayItem(1)), num(mat.getArrayItem(2)),
         num(mat.getArrayItem(3)), num(mat.getArrayItem(4)), num(mat.getArrayItem(5))};
  }
  Path p;
  p.move_to(m.apply({r.x0, r.y0}));
  p.line_to(m.apply({r.x1, r.y0}));
  p.line_to(m.apply({r.x1, r.y1}));
  p.line_to(m.apply({r.x0, r.y1}));
  return p.bounds();
}

}  // namespace

// Defined here, where QPDF is a complete type, as deleting it through the unique_ptr requires.
EmbeddedPdf::Impl::~Impl() = default;

std::expected<EmbeddedPdf, std::string> EmbeddedPdf::from_bytes(
    std::shared_ptr<const std::vector<std::uint8_t>> data) {
  if (!data || data->empty()) return std::unexpected(std::string("the PDF file is empty"));
  auto impl = std::make_shared<Impl>();
  // qpdf reads from this memory without copying it, so the buffer must live as long as the QPDF
  // object.
  impl->data = data;
  try {
    impl->qpdf = std::make_unique<QPDF>();
    impl->qpdf->setSuppressWarnings(true);
    impl->qpdf->processMemoryFile("embedded.pdf", reinterpret_cast<const char*>(data->data()),
                                  data->size());
    auto v = parse_version(impl->qpdf->getPDFVersion());
    if (!v)
      return std::unexpected("the PDF file has the unknown version " + impl->qpdf->getPDFVersion());
    impl->version = *v;
    // Counted once here, so page_count needs neither the lock nor qpdf. Walking the page tree also
    // brings a broken one to light now, as an error from this function.
    impl->pages = impl->qpdf->getAllPages().size();
  } catch (const std::exception& e) {
    return std::unexpected(std::string("the PDF file cannot be read (") + e.what() + ")");
  }
  return EmbeddedPdf(std::move(impl));
}

std::size_t EmbeddedPdf::page_count() const { return impl_->pages; }
PdfVersion EmbeddedPdf::version() const { return impl_->version; }

namespace detail {

bool import_page(Document::Impl& doc, EmbeddedPdf::Impl& pdf, std::size_t page,
                 Document::Impl::FormUse& out) {
  // A QPDF object can't be used by two threads at once, and even reading resolves objects and
  // changes its state. The lock covers the whole copy.
  std::lock_guard lock(pdf.mutex);
  try {
    // A page index past the end throws from at() and ends up in the handler below as an invalid
    // page.
    QPDFPageObjectHelper helper(pdf.qpdf->getAllPages().at(page));
    QPDFObjectHandle form = helper.getFormXObjectForPage();
    out.bbox = form_box(form);
    Copier copier{doc, {}, {}};
    // The form is new in qpdf's document and may be direct: give it a number of its own.
    if (!form.isIndirect()) form = pdf.qpdf->makeIndirectObject(form);
    out.ref = copier.ref_for(form);
    copier.drain();
    // Known only after the queue is empty, so the objects copied by then are already in the file.
    // The false result tells the caller not to use out, whose bbox and ref are set by now.
    if (copier.too_deep) {
      doc.fail({.kind = ErrorKind::EmbeddedPdfInvalidPage,
                .message = "the PDF page nests objects too deeply"});
      return false;
    }
    out.res_name = doc.resource_name('X');
    return true;
  } catch (const std::exception& e) {
    doc.fail({.kind = ErrorKind::EmbeddedPdfInvalidPage,
              .message = std::string("the PDF page cannot be read (") + e.what() + ")"});
    return false;
  }
}

}  // namespace detail

}  // namespace morvane::pdfw
