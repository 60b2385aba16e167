// The document conversion: page selection, named destinations, one writer page per
// exported page with its size, boxes, label, content and links, then the outline, the
// metadata and the finished file.

#include <algorithm>
#include <cmath>
#include <limits>

#include "conformance.hpp"
#include "context.hpp"
#include "links.hpp"
#include "morvane/library/text/lang.hpp"
#include "morvane/library/visualize/cmyk_profile.hpp"
#include "morvane/parallel/pool.hpp"
#include "morvane/timing/timing.hpp"
#include "morvane/utils/version.hpp"

namespace morvane::pdf {

namespace {

// A bleed sum or a total that is not a number counts as zero.
Abs finite_sum(Abs a, Abs b) {
  const Abs s = a + b;
  return std::isnan(s.to_raw()) ? Abs::zero() : s;
}

float side(Abs frame, Abs a, Abs b) {
  const double total = (frame + finite_sum(a, b)).to_pt();
  if (std::isnan(total)) return 3.0f;
  // Beyond single precision the side is infinite, which the writer refuses.
  if (std::abs(total) > std::numeric_limits<float>::max())
    return total > 0 ? std::numeric_limits<float>::infinity() : 3.0f;
  return std::max(static_cast<float>(total), 3.0f);
}

pdfw::Metadata metadata_of(const GlobalContext& gc) {
  pdfw::Metadata m;
  const auto& info = gc.document.info;
  m.title = info.title;
  // The structure tree would report the document's language; without it, the
  // document's own setting, else English.
  std::string lang = "en";
  if (info.lang && !info.lang->empty()) lang = *info.lang;
  m.language = lang;
  if (auto parsed = library::text::Lang::parse(lang);
      parsed && parsed->dir().kind == library::Dir::Kind::Rtl)
    m.direction = pdfw::TextDirection::RightToLeft;
  if (const auto* text = std::get_if<std::string>(&gc.options.creator.v)) {
    m.creator = *text;
  } else if (std::holds_alternative<Creator::Automatic>(gc.options.creator.v)) {
    m.creator = "Morvane " + std::string(utils::version().text);
  }
  m.document_id = gc.options.document_id;
  m.creation_date = creation_date(std::nullopt, false, gc.options.creation_time);
  return m;
}

// The profile CMYK colours are in, shared by every export.
std::shared_ptr<const std::vector<std::uint8_t>> cmyk_profile() {
  static const auto profile = [] {
    const auto bytes = library::cmyk_profile_bytes();
    return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
  }();
  return profile;
}

// Whether the page's font instances still build the writer fonts its record draws with.
bool same_fonts(const KeptPage& page) {
  for (const auto& [instance, font] : page.fonts) {
    const auto built = build_font(instance);
    if (!built || !(*built == font)) return false;
  }
  return true;
}

SourceResult<std::vector<std::uint8_t>> convert(const layout::PagedDocument& document,
                                                const PdfOptions& options, Diagnostics& warnings) {
  timing::TimingScope scope("convert document");
  pdfw::Settings settings;
  settings.compress = !options.readable_output;
  settings.readable = options.readable_output;
  settings.conformance = options.conformance;
  settings.stream_cache = &kept_streams();
  settings.cmyk_profile = cmyk_profile();
  settings.glyph_painter = glyph_painter();
  pdfw::Document writer(settings);

  static const std::vector<layout::Page> kNoPages;
  const auto& pages = document.pages ? *document.pages : kNoPages;
  GlobalContext gc{document, options, writer, {}, {}, {}, {}, false, {}, std::nullopt};
  const bool ua1 = options.conformance.ua1();
  if (options.tagging) {
    gc.tags.emplace(ua1, to_comma_list({options.conformance.pdfa(), ua1}));
    const auto& info = document.info;
    if (info.lang && !info.lang->empty()) gc.tags->set_document_language(*info.lang);
  }
  gc.pages.pdf_index.resize(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (!options.exported_pages || options.exported_pages->includes_page_index(i)) {
      gc.pages.pdf_index[i] = i - gc.pages.skipped;
    } else {
      ++gc.pages.skipped;
    }
  }
  if (auto r = collect_destinations(gc); !r) return std::unexpected(r.error());
  if (options.tagging && options.exported_pages)
    return std::unexpected(
        error_at(library::Span::detached(), "cannot enable tagged PDF and export a page range"));

  // A page drawn before is drawn again from its record when the writer can; tagged
  // pages are not kept, their marked content belonging to the structure tree.
  const bool keep_pages = !gc.tags;
  std::vector<utils::Hash128> keys(keep_pages ? pages.size() : 0);
  std::vector<std::shared_ptr<const KeptPage>> kept(keys.size());
  // A page's key hashes its whole frame, which a new layout leaves unhashed: a walk
  // over every item of the page, on the workers rather than one page after another
  // here. The keys of pages not exported are not needed.
  if (keep_pages) {
    constexpr std::size_t kPagesPerTask = 4;
    parallel::Pool::global().for_each_batched(pages.size(), kPagesPerTask, [&](std::size_t k) {
      if (gc.pages.get(k)) keys[k] = page_key(pages[k], pages[k].fill_or_transparent(), options);
    });
  }

  // Runs are made a batch of pages ahead, so that the batch's runs are still kept when
  // its pages draw them however long the document: the next batch's on a thread of
  // their own while this one is drawn. A run not made ahead is made where it is drawn,
  // alike.
  constexpr std::size_t kRunBatch = 16;
  RunsAhead ahead;
  bool made_ahead = false;
  // The batch's pages drawn from their transforms made ahead, and those transforms.
  std::vector<const layout::Page*> batch_pages;
  std::vector<PageTransforms> batch_transforms;
  // The content the last page drawn wrote: the next is mostly about as long, and its
  // stream is given that room at once rather than grown to it, copied at each step.
  std::size_t last_content = 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (i % kRunBatch == 0) {
      const std::size_t end = std::min(pages.size(), i + kRunBatch);
      std::vector<const layout::Page*> exported;
      for (std::size_t k = i; k < end; ++k) {
        if (!gc.pages.get(k)) continue;
        if (keep_pages) {
          kept[k] = kept_page(keys[k]);
          // Most likely drawn from its record: its runs are not needed.
          if (kept[k]) continue;
        }
        exported.push_back(&pages[k]);
      }
      if (made_ahead) {
        ahead.wait();
        batch_pages = ahead.pages();
        batch_transforms = ahead.take_transforms();
      } else {
        prepare_runs(options, exported);
        batch_pages = exported;
        batch_transforms = prepare_transforms(options, exported);
      }
      made_ahead = end < pages.size();
      if (made_ahead) {
        std::vector<const layout::Page*> next;
        for (std::size_t k = end; k < std::min(pages.size(), end + kRunBatch); ++k)
          if (gc.pages.get(k) && !(keep_pages && kept_page(keys[k]))) next.push_back(&pages[k]);
        ahead.start(options, std::move(next));
      }
    }
    const auto pdf_index = gc.pages.get(i);
    if (!pdf_index) continue;
    if (options.cancellation && options.cancellation->load(std::memory_order_relaxed))
      return std::unexpected(error_at(library::Span::detached(), "compilation was cancelled"));
    const auto& page = pages[i];
    const auto& b = page.bleed;
    pdfw::PageSettings ps;
    ps.width = side(page.frame.width(), b.left, b.right);
    ps.height = side(page.frame.height(), b.top, b.bottom);
    if (!b.left.is_zero() || !b.top.is_zero() || !b.right.is_zero() || !b.bottom.is_zero())
      ps.trim_box = pdfw::Rect{pt(b.left), pt(b.top), pt(page.frame.width() + b.left),
                               pt(page.frame.height() + b.top)};
    if (page.numbering) ps.label = generate_label(*page.numbering, page.number);
    if (!ps.label && gc.pages.skipped > 0) {
      pdfw::PageLabel label;
      label.style = pdfw::LabelStyle::Decimal;
      if (i + 1 <= 0xFFFFFFFFu) label.start = static_cast<std::uint32_t>(i + 1);
      ps.label = label;
    }
    if (auto started = writer.start_page(ps); !started)
      return std::unexpected(internal("invalid page size"));
    FrameContext fc(*pdf_index, library::Size{page.frame.width() + finite_sum(b.left, b.right),
                                              page.frame.height() + finite_sum(b.top, b.bottom)});
    for (std::size_t k = 0; k < batch_pages.size() && k < batch_transforms.size(); ++k)
      if (batch_pages[k] == &page) fc.ahead = &batch_transforms[k];
    std::vector<KeptLink> links;
    std::vector<std::pair<library::text::FontInstance, pdfw::Font>> fonts;
    bool recording = false;
    if (keep_pages && kept[i] && same_fonts(*kept[i]) && writer.replay_page(kept[i]->record)) {
      count_replayed();
      for (const auto& link : kept[i]->links) {
        fc.push();
        fc.pre_concat(link.transform);
        auto r = push_link(fc, gc, LinkTarget{link.target}, link.size);
        fc.pop();
        if (!r) return std::unexpected(r.error());
      }
    } else {
      const std::size_t warnings_before = gc.warning_sites;
      if (keep_pages) {
        writer.record_page();
        fc.kept_links = &links;
        fc.kept_fonts = &fonts;
        recording = true;
      }
      pdfw::Surface& surface = writer.surface();
      if (last_content > 0) surface.reserve(last_content + last_content / 8);
      if (auto r = handle_frame(fc, page.frame, b, page.fill_or_transparent(), surface, gc); !r)
        return std::unexpected(r.error());
      last_content = surface.content_size();
      recording = recording && fc.keepable && gc.warning_sites == warnings_before;
    }
    for (auto& annotation : fc.links) {
      const auto id = writer.add_link(std::move(annotation.link));
      if (id && annotation.tag && gc.tags) gc.tags->add_annotation(*annotation.tag, *id);
    }
    if (recording) {
      if (auto record = writer.end_page_recorded())
        keep_page(keys[i], std::make_shared<const KeptPage>(
                               KeptPage{std::move(*record), std::move(links), std::move(fonts)}));
    } else {
      writer.end_page();
    }
  }

  if (auto r = embed_attachments(gc, creation_date(std::nullopt, false, options.creation_time)); !r)
    return std::unexpected(r.error());

  auto outline = build_outline(gc);
  if (!outline) return std::unexpected(outline.error());
  writer.set_outline(std::move(*outline));
  pdfw::Metadata metadata = metadata_of(gc);
  if (gc.tags) {
    // The tree is settled on a worker while the writer writes the pages' fonts and
    // images, which need none of it.
    std::optional<library::SourceResult<pdfw::TagTree>> settled;
    (void)parallel::Pool::global().map(2, [&](std::size_t task) {
      if (task == 1) {
        settled.emplace(std::move(*gc.tags).finish());
      } else {
        writer.finish_pages();
      }
      return true;
    });
    auto& tree = *settled;
    if (!tree) return std::unexpected(std::move(tree.error()));
    // A document of no language of its own is in the first one its text is in.
    const auto& info = gc.document.info;
    if ((!info.lang || info.lang->empty()) && tree->lang) metadata.language = *tree->lang;
    writer.set_metadata(std::move(metadata));
    writer.set_tag_tree(std::move(*tree));
  } else {
    writer.set_metadata(std::move(metadata));
  }
  for (auto& w : gc.warnings) warnings.push_back(std::move(w));

  timing::TimingScope finish("finish export");
  auto bytes = std::move(writer).finish();
  if (!bytes) return std::unexpected(refusal(bytes.error(), gc));
  return std::move(*bytes);
}

}  // namespace

library::SourceResult<std::vector<std::uint8_t>> pdf(const layout::PagedDocument& document,
                                                     const PdfOptions& options,
                                                     Diagnostics& warnings) {
  timing::TimingScope scope("pdf");
  return library::catch_internal([&] { return convert(document, options, warnings); });
}

library::SourceResult<std::vector<std::uint8_t>> pdf(const layout::PagedDocument& document,
                                                     const PdfOptions& options) {
  Diagnostics warnings;
  return pdf(document, options, warnings);
}

}  // namespace morvane::pdf
