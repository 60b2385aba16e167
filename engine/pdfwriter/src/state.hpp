#pragma once
// What the document, its surfaces and the shared values hold, private to the writer.

#include <hb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "file.hpp"
#include "object.hpp"

class QPDF;

namespace morvane::pdfw {

struct Font::Impl {
  // The font file, and what keeps it alive.
  std::span<const std::uint8_t> bytes;
  std::shared_ptr<const void> owner;
  std::uint32_t index = 0;
  std::vector<VariationCoordinate> coordinates;
  hb_face_t* face = nullptr;
  hb_font_t* font = nullptr;
  std::string postscript_name;
  std::uint16_t upem = 1000;
  std::uint16_t glyph_count = 0;
  bool cff = false;
  // No PDF font program form (CFF2) or colour layers: glyphs drawn as Type 3 procedures
  // from the outlines.
  bool outlines = false;
  // COLR layers, coloured from CPAL's first palette (BGRA).
  bool layered = false;
  std::vector<std::uint32_t> palette;
  // The colour table that wins, and the palette as straight RGBA.
  ColorGlyphs colour = ColorGlyphs::None;
  std::vector<std::array<std::uint8_t, 4>> rgba;
  // Descriptor values in font units.
  float ascent = 0, descent = 0, cap_height = 0, x_height = 0, italic_angle = 0;
  std::array<float, 4> bbox{};
  int weight = 400;
  bool fixed_pitch = false, italic = false, serif = false;
  // For a CID-keyed CFF program the CID of each glyph id (its text codes); else empty.
  std::vector<std::uint16_t> cids;
  std::uint16_t code(std::uint16_t glyph) const {
    return glyph < cids.size() ? cids[glyph] : glyph;
  }

  // The embedded program for one set of glyphs: subset (and reduced to its bare CFF
  // table for a CID-keyed face), and its Flate form when it was asked for.
  struct Program {
    std::vector<std::uint16_t> glyphs;
    std::string program;
    std::string deflated;
    std::string error;
  };
  // The programs of the last few glyph sets, newest first: exporting a document again
  // embeds the same glyphs, and subsetting and compressing them is most of what an
  // unchanged export would otherwise spend on its fonts.
  static constexpr std::size_t kKeptPrograms = 4;
  mutable std::mutex programs_mutex;
  mutable std::vector<std::shared_ptr<const Program>> programs;

  ~Impl();
};

struct Image::Impl {
  enum class Kind : std::uint8_t { Jpeg, Raster, Png } kind = Kind::Raster;
  std::shared_ptr<const std::vector<std::uint8_t>> jpeg;
  // A PNG's image data passed through (PNG predictors), its palette as RGB triples when
  // indexed; its transparency is `raster.alpha`.
  std::string png_data, palette;
  std::uint32_t width = 0, height = 0;
  std::uint8_t components = 3;
  std::uint8_t bits = 8;
  bool interpolate = false;
  bool adobe_inverted = false;                           // a CMYK JPEG's inks stored inverted
  std::shared_ptr<const std::vector<std::uint8_t>> icc;  // checked, or null
  RasterSource raster;
  utils::Hash128 identity;
};

struct EmbeddedPdf::Impl {
  std::shared_ptr<const std::vector<std::uint8_t>> data;
  std::unique_ptr<QPDF> qpdf;
  PdfVersion version = PdfVersion::Pdf17;
  std::size_t pages = 0;
  // qpdf's objects are not safe to share between threads.
  std::mutex mutex;
  ~Impl();
};

// Resource names are document-wide (one name per object), a surface records which ones
// it used so its resource dictionary lists only those.
struct Resources {
  std::map<std::string, detail::Ref> font, xobject, ext_gstate, pattern, color_space, shading;
  detail::Dict dict() const;
};

struct PageRecord::Impl {
  std::string content;  // the whole stream, closed
  float height = 0;
  bool readable = false, compress = true;
  // The resources the page drew with, first uses in order, with their names.
  struct Use {
    enum class Kind : std::uint8_t { Font, ColorSpace, Opacity, Image } kind = Kind::Font;
    std::optional<Font> font;
    Color::Space space = Color::Space::Rgb;
    float fill = 1, stroke = 1;
    // An image, and where the page drew it first (what a new entry of the document's
    // images takes).
    std::optional<Image> image;
    std::optional<Location> location;
    std::string name;
  };
  std::vector<Use> uses;
  // Each glyph the page mapped to text: its font's use, the text the page first gave
  // it, and whether the document had it stand for other text before (`before`). A glyph
  // not used yet behaves on the page as one standing for the page's first text already.
  struct GlyphText {
    std::uint32_t use = 0;
    std::uint16_t glyph = 0;
    bool apart = false;
    std::string first, before;
  };
  std::vector<GlyphText> glyphs;
  std::shared_ptr<detail::KeptDeflate> deflated;
};

struct Surface::Impl {
  Document::Impl* doc = nullptr;
  std::string content;
  Resources resources;
  // The transform from the surface's coordinates to the stream's default space.
  Transform ctm;
  struct Level {
    Transform ctm;
    std::uint32_t fill_state = 0, stroke_state = 0, line_state = 0;
    std::string gs_state;
    // The states are copied when the first of them changes inside the level: until
    // then they are those in force.
    bool saved = false;
  };
  // The states saved at each q. Popped entries stay, so that the next push copies into
  // strings that have their room already: a run of text between q and Q allocates
  // nothing to save and restore what was set.
  class Levels {
   public:
    Levels() = default;
    Levels(Levels&& o) noexcept : entries_(std::move(o.entries_)), depth_(o.depth_) {
      o.entries_.clear();
      o.depth_ = 0;
    }
    Levels& operator=(Levels&& o) noexcept {
      entries_ = std::move(o.entries_);
      depth_ = o.depth_;
      o.entries_.clear();
      o.depth_ = 0;
      return *this;
    }
    std::size_t size() const { return depth_; }
    bool empty() const { return depth_ == 0; }
    void clear() { depth_ = 0; }
    Level& push() {
      if (depth_ == entries_.size()) entries_.emplace_back();
      return entries_[depth_++];
    }
    Level& back() { return entries_[depth_ - 1]; }
    void pop_back() { --depth_; }

   private:
    std::vector<Level> entries_;
    std::size_t depth_ = 0;
  };
  Levels levels;
  // The paints in force: null, or the kept copies below, whose dash keeps its room
  // from one path to the next.
  const Fill* fill = nullptr;
  const Stroke* stroke = nullptr;
  Fill fill_kept;
  Stroke stroke_kept;
  std::vector<float> dash_room;
  std::optional<Location> location;
  // The font (its index in the document's fonts) listed last in `resources`: runs mostly
  // go on in it. Forgotten wherever `resources` is replaced.
  std::size_t listed_font = SIZE_MAX;
  // What the stream has set since the last q: skip repeating it. Colour and line
  // operators are named by their number in `op_ids` (0: none set), which stands for
  // their bytes: equal numbers, equal operators.
  std::uint32_t fill_state = 0, stroke_state = 0, line_state = 0;
  std::string gs_state;
  std::unordered_map<std::string, std::uint32_t> op_ids;
  std::uint32_t op_id(const std::string& op) {
    return op_ids.try_emplace(op, static_cast<std::uint32_t>(op_ids.size() + 1)).first->second;
  }
  // The operators of a state change are built here before they are compared.
  std::string scratch;
  // The last solid colours set for fills ([0]) and strokes ([1]), their operators and
  // their spaces' names and objects.
  struct SolidOp {
    Color color;
    std::string op;
    std::uint32_t id = 0;
    std::string space;
    detail::Ref space_ref;
  };
  struct RecentSolids {
    SolidOp entries[4];
    std::size_t next = 0;
  };
  RecentSolids solid_ops[2];
  // The last line styles set and their operators.
  struct LineOp {
    float width = 0, miter_limit = 0, offset = 0;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
    bool dashed = false;
    std::vector<float> dash;
    std::string op;
    std::uint32_t id = 0;
  };
  struct RecentLines {
    LineOp entries[4];
    std::size_t next = 0;
  };
  RecentLines line_ops;
  // Diagrams draw the same shapes again and again, each under its own transform: the
  // operators of the last few paths are kept with their verbs and points.
  struct KeptPath {
    std::vector<Path::Verb> verbs;
    std::vector<Point> points;
    std::string op;
  };
  struct RecentPaths {
    KeptPath entries[4];
    std::size_t next = 0;
  };
  RecentPaths path_ops;
  float tiling_width = 0, tiling_height = 0;
  GroupSettings group;
  // A Type 3 glyph's procedure, where readers place patterns differently.
  bool glyph = false;
  // Content drawn under a pushed mask goes into a group of its own; each entry holds
  // the stream it interrupted and the mask to apply when it is done.
  struct Capture {
    std::string content;
    Resources resources;
    Transform ctm;
    Levels levels;
    std::uint32_t fill_state = 0, stroke_state = 0, line_state = 0;
    std::string gs_state;
    std::shared_ptr<const Group::Impl> mask;
    MaskKind kind = MaskKind::Luminosity;
  };
  std::vector<Capture> captures;
  // A replayed page's stream starts with its record's content, which is shared rather
  // than copied: `content` holds only what is drawn after it.
  std::shared_ptr<const PageRecord::Impl> replayed;
  // A replayed page's compressed content, good while the content is the record's.
  std::shared_ptr<detail::KeptDeflate> kept;
  std::size_t kept_size = 0;
};

struct Group::Impl {
  const Document::Impl* owner = nullptr;
  detail::Ref form;
  Rect bbox;
};

struct Tiling::Impl {
  const Document::Impl* owner = nullptr;
  detail::Ref form;
  float width = 0, height = 0;
};

struct Document::Impl {
  Settings settings;
  detail::File file;
  std::optional<Error> error;
  // A shading's bytes, kept between shadings for its storage.
  std::string shading_bytes;

  // Pages.
  detail::Ref pages_root;
  std::vector<detail::Ref> page_refs;
  std::vector<float> page_heights;
  std::vector<std::optional<PageLabel>> labels;
  std::vector<detail::Ref> page_parents;  // one leaf node per 64 pages
  std::optional<Surface> page;
  std::optional<Surface> scratch;
  float page_height = 0, page_width = 0;
  std::optional<Rect> trim_box;
  std::vector<detail::Ref> page_annots;
  struct PendingLink {
    detail::Ref ref;
    std::size_t page;
    Link link;
    std::optional<std::int64_t> struct_parent{};  // its key in the parent tree, when tagged
  };
  std::vector<PendingLink> links;

  // Marked content: per id its page and its number on the page; the open page's count.
  struct MarkedContent {
    std::size_t page;
    std::int64_t mcid;
  };
  std::vector<MarkedContent> marked;
  std::int64_t page_mcids = 0;
  std::vector<bool> page_marked;  // whether a page holds marked content
  std::optional<TagTree> tags;

  // Names.
  std::map<std::string, XyzDestination> destinations;
  bool duplicate_destination = false;
  std::map<std::string, detail::Ref> files;
  std::vector<detail::Ref> associated_files;
  std::vector<OutlineItem> outline;
  Metadata metadata;

  // Fonts used, in order of first use.
  struct FontUse {
    Font font;
    std::string res_name;
    detail::Ref type0;
    // Per glyph id: the text it stands for (the first seen), whether it was seen at all,
    // and its width in thousandths of an em, read on first use.
    // Bytes, not bits: each glyph of each run is looked up here.
    std::vector<std::string> text;
    std::vector<std::uint8_t> used;
    std::vector<float> width;
    // A Type 3 face's fonts of 256 glyph ids each, by block and foreground colour key,
    // made on first use: name and object.
    std::map<std::pair<std::size_t, std::uint32_t>, std::pair<std::string, detail::Ref>> blocks;
    // Glyphs the document's painter drew, by glyph and foreground key: the procedure's
    // drawing and what it uses.
    struct Painted {
      std::string content;
      Resources resources;
    };
    std::map<std::pair<std::uint16_t, std::uint32_t>, Painted> painted;
    // The painter's glyphs shown, by glyph and foreground key: what it is asked to draw.
    std::set<std::pair<std::uint16_t, std::uint32_t>> to_paint;
    // The operator that selects the font at the size it was last shown at: runs mostly
    // repeat one size.
    std::string size_op;
    float size_op_size = 0;
    // The one before it: text in two sizes that take turns (numbered lines, note markers)
    // swaps the two instead of writing the operator again each time.
    std::string other_size_op;
    float other_size_op_size = 0;
    std::map<std::uint16_t, std::string> used_glyphs() const;
  };
  std::vector<FontUse> fonts;
  std::unordered_map<const Font::Impl*, std::size_t> font_index;

  // Images by identity.
  struct ImageUse {
    Image image;
    std::string res_name;
    detail::Ref ref;
    std::optional<Location> first_use;
  };
  std::vector<ImageUse> images;
  std::map<utils::Hash128, std::size_t> image_index;

  // Imported pages.
  struct FormUse {
    std::string res_name;
    detail::Ref ref;
    Rect bbox;
  };
  std::map<std::pair<const EmbeddedPdf::Impl*, std::size_t>, FormUse> forms;

  // Shared objects made on first use.
  std::optional<detail::Ref> srgb, gray, cmyk;
  // Separation spaces by colorant, in the order of first use; the index names them.
  std::vector<std::pair<Colorant, detail::Ref>> separations;
  // CMYK to sRGB through the document's profile, for shadings that mix CMYK with other
  // spaces: made on first use (an lcms2 transform), null without a usable profile.
  void* cmyk_to_srgb = nullptr;
  bool cmyk_to_srgb_made = false;
  int cmyk_profile_usable = -1;  // not looked at yet
  std::map<utils::Hash128, detail::Ref> icc_profiles;
  std::map<std::pair<float, float>, std::string> opacity_states;
  std::map<std::string, detail::Ref> opacity_refs;
  // Graphics states of group compositing and of masks, by what they set.
  std::map<std::pair<float, BlendMode>, std::pair<std::string, detail::Ref>> group_states;
  std::map<std::pair<std::uint32_t, MaskKind>, std::pair<std::string, detail::Ref>> mask_states;
  std::size_t next_resource = 0;

  // What the selected standards forbid and the document did, in the order met.
  static constexpr std::size_t kMaxViolations = 1000;
  std::vector<Violation> violations;
  struct Attached {
    std::optional<Location> location;
    bool description = false, mime = false;
  };
  std::vector<Attached> attached;
  // Records `v` when a selected standard forbids it.
  void flag(Violation v);
  // The document-wide rules, once everything is drawn.
  void check_document();

  // What the open page asked of the document so far, while it is recorded.
  struct Recording {
    std::shared_ptr<PageRecord::Impl> record = std::make_shared<PageRecord::Impl>();
    bool spoiled = false;
    // Per use: its font's index in `fonts`, or its image's in `images`.
    std::vector<std::size_t> use_font_index;
    std::vector<std::uint32_t> font_uses;            // font index to use + 1, or 0
    std::vector<std::vector<std::uint8_t>> touched;  // per font index, per glyph
    bool color_spaces[3] = {false, false, false};
  };
  std::optional<Recording> recording;
  std::size_t page_start_size = 0;  // the open page's content before any drawing
  bool pages_finished = false;      // finish_pages has run
  void spoil_recording() {
    if (recording) recording->spoiled = true;
  }
  void note_font(std::size_t index);
  void note_glyph(std::size_t index, std::uint16_t glyph, std::string_view text);
  // The glyphs of font `index` the recorded page mapped so far; null when not recording.
  std::vector<std::uint8_t>* touched_glyphs(std::size_t index) {
    if (!recording || recording->spoiled || index >= recording->touched.size()) return nullptr;
    return &recording->touched[index];
  }
  void note_color_space(Color::Space space);
  void note_opacity(float fill, float stroke);
  void note_image(std::size_t index, std::optional<Location> location);
  // The image's entry in `images`, made on its first use in the document.
  std::size_t use_image(const Image& image, std::optional<Location> location);
  // The graphics state of these opacities, made on first use: its name and object.
  std::pair<std::string, detail::Ref> opacity_state(float fill, float stroke);

  explicit Impl(Settings s);
  // Takes the outline apart level by level: its depth is the caller's.
  ~Impl();
  std::string resource_name(char prefix) { return prefix + std::to_string(next_resource++); }
  void fail(Error e) {
    if (!error) error = std::move(e);
  }
  detail::Ref page_ref(std::size_t index);
  // The ICCBased space of grey, RGB or CMYK.
  detail::Ref color_space(Color::Space space);
  // The space a colour is set in, and its resource name: the ICCBased space of its own
  // components, or its colorant's separation.
  std::pair<std::string, detail::Ref> color_space_of(const Color& c);
  // A colour as sRGB bytes (a separation as its tinted fallback).
  std::array<std::uint8_t, 3> to_srgb(const Color& c);
  // Whether the settings carry a CMYK profile the document can use.
  bool has_cmyk_profile();
  detail::Ref icc_stream(const std::shared_ptr<const std::vector<std::uint8_t>>& profile,
                         int components);
  std::size_t use_font(const Font& font);
  void finish_page();
  void write_images();
  void write_fonts();
  std::pair<std::string, detail::Ref> type3_block(std::size_t index, std::size_t block,
                                                  std::uint32_t foreground);
  void write_type3(std::size_t index);
  // Has the painter draw the colour glyphs of the Type 3 fonts, before the images they
  // use are written.
  void paint_type3(Document& document);
};

// The selected standards that forbid `kind`.
Validators flagged_by(const PdfConformance& c, ViolationKind kind);

namespace detail {
struct Access {
  static const Tiling::Impl* tiling(const Tiling& t) { return t.impl_.get(); }
  static Tiling make_tiling(std::shared_ptr<const Tiling::Impl> impl) {
    Tiling t;
    t.impl_ = std::move(impl);
    return t;
  }
  static Surface make_surface(std::unique_ptr<Surface::Impl> impl) {
    return Surface(std::move(impl));
  }
  static Surface::Impl& surface(Surface& s) { return *s.impl_; }
  static Group make_group(std::shared_ptr<const Group::Impl> impl) {
    Group g;
    g.impl_ = std::move(impl);
    return g;
  }
  static const Font::Impl& font(const Font& f) { return *f.impl_; }
  static bool has_font(const Font& f) { return f.impl_ != nullptr; }
  static const Image::Impl& image(const Image& i) { return *i.impl_; }
  static Image make_image(std::shared_ptr<const Image::Impl> impl) {
    return Image(std::move(impl));
  }
  static Font make_font(std::shared_ptr<const Font::Impl> impl) { return Font(std::move(impl)); }
  static EmbeddedPdf make_pdf(std::shared_ptr<EmbeddedPdf::Impl> impl) {
    return EmbeddedPdf(std::move(impl));
  }
};
// Content operators shared by paths and text.
bool set_paint(Surface::Impl& s, const Paint& paint, bool stroke, Rect bounds,
               std::uint32_t& state);
void set_opacity(Surface::Impl& s, float fill, float stroke);
void set_line(Surface::Impl& s, const Stroke& stroke);
bool has_mask(const Surface::Impl& s);
void save_level(Surface::Impl& s);
// Keeps the states in force for the innermost level to restore, before one changes.
void save_states(Surface::Impl& s);
void open_level(Surface::Impl& s);
// Closes the masks and levels still open, as a finished stream must.
void close_stream(Surface::Impl& s);
// The form of a transparency group holding `content`.
void write_group_form(Document::Impl& doc, Ref form, const GroupSettings& settings,
                      const Resources& resources, std::string_view content);
// Profiles made once per process.
const std::string& srgb_profile();
const std::string& gray_profile();
// The same, compressed.
const std::string& srgb_profile_deflated();
const std::string& gray_profile_deflated();
void free_cmyk_transform(void* t);
// The components of an ICC profile's colour space: 1, 3 or 4; 0 for none of these or no
// profile at all.
int icc_components(std::span<const std::uint8_t> profile);
// The content-stream operand form of a transform.
void append_matrix(std::string& out, const Transform& t, Limits& limits);
// Writes the shading and the pattern that paint `gradient` through `ctm`, and the
// luminosity mask of its stop opacities when one is needed; `bounds` is the drawn
// area in the surface's space.
struct GradientPaint {
  Ref pattern;
  std::optional<Ref> mask_state;
};
GradientPaint write_gradient(Document::Impl& doc, const Gradient& gradient, const Transform& ctm,
                             Rect bounds);
// The shading alone, in gradient space, for the `sh` operator (stop opacities ignored).
Ref write_plain_shading(Document::Impl& doc, const Gradient& gradient);
Ref write_tiling_pattern(Document::Impl& doc, const Tiling::Impl& cell,
                         const Transform& to_default);
// Copies page `page` of `pdf` into the document as a form; false with the error recorded.
bool import_page(Document::Impl& doc, EmbeddedPdf::Impl& pdf, std::size_t page,
                 Document::Impl::FormUse& out);
// The font program cut to the glyphs used, their ids kept; or why it could not be.
struct Subset {
  std::string program;
  std::string error;
};
Subset subset_font(const Font::Impl& font, const std::map<std::uint16_t, std::string>& glyphs);
// The font's program for the glyphs, kept with the font for later exports of the same
// glyphs; `deflated` also compresses it.
// A Type 3 font's content for a run: placed glyph by glyph, its block's font set as
// needed.
void show_type3(Surface::Impl& s, std::size_t index, Point origin, std::span<const Glyph> glyphs,
                float size);
// What a Type 3 font's procedures use: the sRGB space and opacity states; and the union
// of their glyphs' boxes (all zero when none has one).
struct Type3Resources {
  Document::Impl& doc;
  bool colour = false;
  std::map<std::string, Ref> states;
  bool boxed = false;
  std::array<float, 4> box{};
  std::pair<std::string, Ref> opacity(float alpha) {
    auto made = doc.opacity_state(alpha, 1.0f);
    states.insert(made);
    return made;
  }
};
// 0 without a solid fill, else the fill's colour as 1 << 24 | r << 16 | g << 8 | b.
std::uint32_t foreground_key(const Fill* fill);
std::string glyph_procedure(const Font::Impl& f, std::uint16_t glyph, std::uint32_t foreground,
                            Type3Resources& resources);

std::shared_ptr<const Font::Impl::Program> font_program(
    const Font::Impl& font, const std::map<std::uint16_t, std::string>& glyphs, bool deflated);
std::string xmp_packet(const Metadata& metadata, bool ua1 = false,
                       std::optional<PdfALevel> pdfa = std::nullopt);
Obj info_dict(const Metadata& metadata);
std::string pdf_date(const Date& date);
Ref write_name_tree(File& file, std::vector<std::pair<Obj, Obj>> entries, bool numbers);
// The structure tree the document was given, with its parent tree.
Ref write_structure(Document::Impl& d);
}  // namespace detail

}  // namespace morvane::pdfw
