/*
 * Turns a Document into the named parts of a Word package: XML texts, pictures and folder entries.
 * serialise() writes the body first, then the footnotes, then header and footer, with one drawing
 * counter shared by their Writers. A Writer appends to its out string and adds a relationship for
 * each picture or outside link it meets, so the relationship list of a part is complete only after
 * its content. Part names, relationship targets and content types are written in separate places
 * and have to agree.
 */
#include "wml.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "quarnel/util/text.hpp"

namespace quarnel::exports::docx::wml {

namespace {

constexpr std::string_view kXmlHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kR =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Ends in a slash so that a kind such as image or styles can be appended.
constexpr std::string_view kRelTypes =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// Ends in a dot; main_type() appends a kind and +xml, so styles ends up as
// wordprocessingml.styles+xml.
constexpr std::string_view kContentMain =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.";
// Every part that can hold body content declares the drawing namespaces on its root.
constexpr std::string_view kBodyNamespaces =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"";
constexpr std::string_view kVmlNamespaces =
    " xmlns:v=\"urn:schemas-microsoft-com:vml\""
    " xmlns:o=\"urn:schemas-microsoft-com:office:office\""
    " xmlns:w10=\"urn:schemas-microsoft-com:office:word\"";

// The target is stored unescaped and escaped in rels_xml(), so callers must not escape it first.
// An external target lies outside the package.
struct Relationship {
  std::string id, type, target;
  bool external = false;
};

// The relationships of one part as its content is written.
struct Rels {
  std::vector<Relationship> list;
  // Ids count up from rId1 and need to be unique only within one part. The number comes from the
  // list's size, so removing an entry would make a later id repeat. The same target added twice
  // gets two ids.
  std::string add(std::string type, std::string target, bool external = false) {
    std::string id = fmt::format("rId{}", list.size() + 1);
    list.push_back({id, std::move(type), std::move(target), external});
    return id;
  }
};

std::string rels_xml(const std::vector<Relationship>& rels) {
  std::string out(kXmlHead);
  out += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& r : rels) {
    // Without TargetMode, Word would look for a web address as a part inside the package.
    fmt::format_to(std::back_inserter(out),
                   "<Relationship Id=\"{}\" Type=\"{}\" Target=\"{}\"{} />", r.id, r.type,
                   util::text::escape_xml(r.target), r.external ? " TargetMode=\"External\"" : "");
  }
  out += "</Relationships>";
  return out;
}

// Writes one part's body content; pictures take drawing ids from a counter shared by the
// whole document, so that no two drawings share one.
class Writer {
 public:
  // The Writer keeps references, so all four arguments must outlive it. The caller reads the
  // results from them and from out.
  Writer(const Document& doc, Rels& rels, unsigned& next_drawing,
         std::vector<std::size_t>& media_used)
      : doc_(doc), rels_(rels), next_drawing_(next_drawing), media_used_(media_used) {}

  // A third kind of block would make std::get throw until it has a branch of its own.
  void blocks(const std::vector<Block>& blocks) {
    for (const auto& b : blocks) {
      if (const auto* p = std::get_if<Paragraph>(&b))
        paragraph(*p);
      else
        table(std::get<Table>(b));
    }
  }

  // The properties precede the children because the schema wants them first. styles_xml() cuts the
  // opening and closing tags off by their length, so their text cannot change here alone.
  void paragraph(const Paragraph& p) {
    out += "<w:p>";
    paragraph_props(p.props);
    for (const auto& child : p.children) {
      if (const auto* r = std::get_if<Run>(&child))
        run(*r);
      else if (const auto* h = std::get_if<Hyperlink>(&child))
        hyperlink(*h);
      else if (const auto* s = std::get_if<BookmarkStart>(&child))
        fmt::format_to(std::back_inserter(out), "<w:bookmarkStart w:id=\"{}\" w:name=\"{}\" />",
                       s->id, util::text::escape_xml(s->name));
      else
        fmt::format_to(std::back_inserter(out), "<w:bookmarkEnd w:id=\"{}\" />",
                       std::get<BookmarkEnd>(child).id);
    }
    out += "</w:p>";
  }

  // The caller puts the root element in front and closes it at the end; the methods only append
  // between the two.
  std::string out;

 private:
  // Elements follow the order that the WordprocessingML schema fixes for paragraph properties, so
  // a new one must go in its schema place and not simply at the end. They are gathered in a string
  // first, so that a paragraph with nothing set gets no empty element.
  void paragraph_props(const ParagraphProps& p) {
    std::string props;
    if (p.style)
      fmt::format_to(std::back_inserter(props), "<w:pStyle w:val=\"{}\" />",
                     util::text::escape_xml(*p.style));
    if (p.keep_next) props += "<w:keepNext />";
    // The id is that of a w:num in numbering.xml, not of the abstract numbering behind it.
    if (p.numbering)
      fmt::format_to(std::back_inserter(props),
                     "<w:numPr><w:ilvl w:val=\"{}\" /><w:numId w:val=\"{}\" /></w:numPr>",
                     p.numbering->level, p.numbering->id);
    if (!p.tabs.empty()) {
      props += "<w:tabs>";
      // Positions are in twentieths of a point, so 1440 is one inch.
      for (const auto& [right, pos] : p.tabs)
        fmt::format_to(std::back_inserter(props), "<w:tab w:val=\"{}\" w:pos=\"{}\" />",
                       right ? "right" : "center", pos);
      props += "</w:tabs>";
    }
    // The three values are attributes of one element, which is opened if at least one is set. The
    // tests ask whether a value is present, so a stored zero is written and overrides the style,
    // while an unset value is left to the style.
    if (p.spacing_before || p.spacing_after || p.spacing_line) {
      props += "<w:spacing";
      if (p.spacing_before)
        fmt::format_to(std::back_inserter(props), " w:before=\"{}\"", *p.spacing_before);
      if (p.spacing_after)
        fmt::format_to(std::back_inserter(props), " w:after=\"{}\"", *p.spacing_after);
      if (p.spacing_line)
        fmt::format_to(std::back_inserter(props), " w:line=\"{}\"", *p.spacing_line);
      props += " />";
    }
    if (p.indent_left || p.hanging) {
      props += "<w:ind";
      if (p.indent_left)
        fmt::format_to(std::back_inserter(props), " w:left=\"{}\"", *p.indent_left);
      if (p.hanging) fmt::format_to(std::back_inserter(props), " w:hanging=\"{}\"", *p.hanging);
      props += " />";
    }
    if (p.justify) {
      // Indexed by the enum's value, so the order must match it: 0 is left, 1 center, 2 right and
      // 3 both, Word's term for justified. A new enumerator needs a name here, or the index runs
      // past the end.
      static constexpr std::string_view names[] = {"left", "center", "right", "both"};
      fmt::format_to(std::back_inserter(props), "<w:jc w:val=\"{}\" />",
                     names[static_cast<int>(*p.justify)]);
    }
    if (p.outline_level)
      fmt::format_to(std::back_inserter(props), "<w:outlineLvl w:val=\"{}\" />", *p.outline_level);
    if (!props.empty()) out += "<w:pPr>" + props + "</w:pPr>";
  }

 public:
  // Static and public because styles_xml() also uses it, for the defaults and for each style. As
  // with paragraphs, the elements keep the schema's order. With nothing set the result is empty,
  // so plain runs carry no property element.
  static std::string run_props(const RunProps& r) {
    std::string props;
    if (r.style)
      fmt::format_to(std::back_inserter(props), "<w:rStyle w:val=\"{}\" />",
                     util::text::escape_xml(*r.style));
    if (r.fonts) {
      const std::string f = util::text::escape_xml(r.fonts->name);
      // Word picks the font by script, so the one name is given for all four classes. With w:ascii
      // alone, accented, East Asian and complex script text could fall back to another font.
      fmt::format_to(std::back_inserter(props),
                     "<w:rFonts w:ascii=\"{0}\" w:hAnsi=\"{0}\" w:eastAsia=\"{0}\" w:cs=\"{0}\" />",
                     f);
    }
    // Complex scripts such as Arabic have switches of their own, here and for italic and size.
    if (r.bold) props += "<w:b /><w:bCs />";
    if (r.italic) props += "<w:i /><w:iCs />";
    if (r.strike) props += "<w:strike />";
    if (r.no_proof) props += "<w:noProof />";
    if (r.color)
      fmt::format_to(std::back_inserter(props), "<w:color w:val=\"{}\" />",
                     util::text::escape_xml(*r.color));
    // Sizes are in half points: 22 means 11 points.
    if (r.size)
      fmt::format_to(std::back_inserter(props), "<w:sz w:val=\"{0}\" /><w:szCs w:val=\"{0}\" />",
                     *r.size);
    if (r.underline) props += "<w:u w:val=\"single\" />";
    if (r.shading)
      fmt::format_to(std::back_inserter(props),
                     "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"{}\" />",
                     util::text::escape_xml(*r.shading));
    if (r.superscript) props += "<w:vertAlign w:val=\"superscript\" />";
    return props.empty() ? props : "<w:rPr>" + props + "</w:rPr>";
  }

 private:
  // One Run can become several w:r elements. begin() opens one if none is open, end() closes it,
  // and a field forces a close. Text, field, text gives seven: one for the first text, five for
  // the field and one for the last text, all with the same properties. A Run without items writes
  // nothing.
  void run(const Run& r) {
    const std::string props = run_props(r.props);
    bool open = false;
    const auto begin = [&] {
      if (!open) out += "<w:r>" + props;
      open = true;
    };
    const auto end = [&] {
      if (open) out += "</w:r>";
      open = false;
    };
    for (const auto& item : r.items) {
      if (const auto* t = std::get_if<Text>(&item)) {
        begin();
        // Without this attribute, spaces at the start and end of the text would be lost, and words
        // in neighbouring runs would join.
        out += "<w:t xml:space=\"preserve\">";
        out += util::text::escape_xml(t->text);
        out += "</w:t>";
      } else if (std::holds_alternative<Break>(item)) {
        begin();
        out += "<w:br w:type=\"textWrapping\" />";
      } else if (std::holds_alternative<Tab>(item)) {
        begin();
        out += "<w:tab />";
      } else if (const auto* f = std::get_if<Field>(&item)) {
        // A field in runs of its own: readers that know fields only in that form
        // would otherwise show the instruction as text.
        end();
        const std::string_view instr = f->kind == Field::Kind::Page ? "PAGE" : "NUMPAGES";
        // The order is begin, instruction, separate, result, end. No run is open at this point,
        // and the next item opens a fresh one through begin().
        out += "<w:r>" + props + "<w:fldChar w:fldCharType=\"begin\" /></w:r>";
        fmt::format_to(std::back_inserter(out),
                       "<w:r>{}<w:instrText xml:space=\"preserve\"> {} </w:instrText></w:r>", props,
                       instr);
        out += "<w:r>" + props + "<w:fldChar w:fldCharType=\"separate\" /></w:r>";
        // The text between separate and end is what a reader shows until it has worked out the
        // number itself.
        out += "<w:r>" + props + "<w:t>1</w:t></w:r>";
        out += "<w:r>" + props + "<w:fldChar w:fldCharType=\"end\" /></w:r>";
      } else if (const auto* n = std::get_if<FootnoteReference>(&item)) {
        begin();
        // Notes are counted from zero here, while ids -1 and 0 belong to the two separator notes.
        // Note 0 therefore gets id 1, the same sum that serialise() uses for the footnotes part.
        fmt::format_to(std::back_inserter(out), "<w:footnoteReference w:id=\"{}\" />", n->note + 1);
      } else if (std::holds_alternative<FootnoteMark>(item)) {
        begin();
        out += "<w:footnoteRef />";
      } else if (const auto* pic = std::get_if<Picture>(&item)) {
        begin();
        picture(*pic);
      } else {
        begin();
        // Goes in unescaped, so it must be well-formed, be allowed inside a w:r element, and use
        // only prefixes declared on the root of its part.
        out += std::get<RawXml>(item).xml;
      }
    }
    end();
  }

  // The size is written twice, as the extent in the text and as that of the shape, and both must
  // agree; Word counts it in units of 914400 to the inch. The description serves as alternative
  // text.
  void picture(const Picture& p) {
    // The counter starts at 1001 in serialise(), and the name subtracts 1000, so the first drawing
    // has id 1001 and is called Picture 1.
    const unsigned id = next_drawing_++;
    // Relative to the word folder. Index 0 gives media/1.png, which has to match the file name
    // serialise() gives the same picture. Drawing one picture twice adds two relationships to one
    // file.
    const std::string media = fmt::format("media/{}.png", p.media + 1);
    const std::string rid = rels_.add(std::string(kRelTypes) + "image", media);
    media_used_.push_back(p.media);
    const std::string descr = util::text::escape_xml(p.description);
    fmt::format_to(
        std::back_inserter(out),
        "<w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
        "<wp:extent cx=\"{0}\" cy=\"{1}\" /><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\" />"
        "<wp:docPr id=\"{2}\" name=\"Picture {3}\" descr=\"{4}\" />"
        "<wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\" /></wp:cNvGraphicFramePr>"
        "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
        "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"{5}.png\" descr=\"{4}\" /><pic:cNvPicPr /></pic:nvPicPr>"
        "<pic:blipFill><a:blip r:embed=\"{6}\" /><a:stretch><a:fillRect /></a:stretch></pic:blipFill>"
        "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\" /><a:ext cx=\"{0}\" cy=\"{1}\" /></a:xfrm>"
        "<a:prstGeom prst=\"rect\"><a:avLst /></a:prstGeom></pic:spPr></pic:pic>"
        "</a:graphicData></a:graphic></wp:inline></w:drawing>",
        p.cx, p.cy, id, id - 1000, descr, p.media + 1, rid);
  }

  void hyperlink(const Hyperlink& h) {
    // An outside address is stored in the part's relationships and only its id stands in the text.
    // rels_xml() escapes it, so it is passed on raw.
    if (h.url) {
      const std::string rid = rels_.add(std::string(kRelTypes) + "hyperlink", *h.url, true);
      fmt::format_to(std::back_inserter(out), "<w:hyperlink r:id=\"{}\" w:history=\"1\">", rid);
    } else {
      // An inner link names a bookmark, so the anchor must equal the name in a BookmarkStart.
      fmt::format_to(std::back_inserter(out), "<w:hyperlink w:anchor=\"{}\" w:history=\"1\">",
                     util::text::escape_xml(h.anchor.value_or("")));
    }
    for (const auto& r : h.runs) run(r);
    out += "</w:hyperlink>";
  }

  void table(const Table& t) {
    // At least one column, as the count is a divisor below and a table needs a grid.
    const std::size_t columns = std::max<std::size_t>(t.columns, 1);
    // The subtraction is unsigned, so the side margins together must be less than the page width.
    // A width of 11906 with margins of 1440 leaves 9026; three columns get 3008 each, and the
    // remainder of 2 is dropped.
    const unsigned text_width = doc_.section.width - doc_.section.left - doc_.section.right;
    const unsigned column = static_cast<unsigned>(text_width / columns);
    // Percentages are in fiftieths, so 5000 is the full text width. Border sizes are in eighths of
    // a point, so 4 is half a point.
    out += "<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\" /><w:tblBorders>";
    for (const std::string_view side : {"top", "left", "bottom", "right", "insideH", "insideV"})
      fmt::format_to(std::back_inserter(out),
                     "<w:{} w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\" />", side);
    // With autofit the grid widths are only a starting point, and Word may widen a column for its
    // content. The cell margins of 108 are 5.4 points.
    out +=
        "</w:tblBorders><w:tblLayout w:type=\"autofit\" />"
        "<w:tblCellMar><w:left w:w=\"108\" w:type=\"dxa\" /><w:right w:w=\"108\" w:type=\"dxa\" /></w:tblCellMar>"
        "</w:tblPr><w:tblGrid>";
    for (std::size_t i = 0; i < columns; ++i)
      fmt::format_to(std::back_inserter(out), "<w:gridCol w:w=\"{}\" />", column);
    out += "</w:tblGrid>";
    for (const auto& row : t.rows) {
      out += "<w:tr>";
      // The header row is repeated at the top of each page the table reaches, and is kept whole on
      // one page.
      if (row.header) out += "<w:trPr><w:cantSplit /><w:tblHeader /></w:trPr>";
      for (std::size_t c = 0; c < columns; ++c) {
        out += "<w:tc>";
        // Each row is brought to the same number of cells: a short one is filled up with empty
        // cells, and cells beyond the column count are not written.
        const Cell* cell = c < row.cells.size() ? &row.cells[c] : nullptr;
        if (cell && !cell->paragraphs.empty())
          for (const auto& p : cell->paragraphs) paragraph(p);
        else
          out += "<w:p />";
        out += "</w:tc>";
      }
      out += "</w:tr>";
    }
    out += "</w:tbl>";
  }

  const Document& doc_;
  Rels& rels_;
  unsigned& next_drawing_;
  std::vector<std::size_t>& media_used_;
};

std::string styles_xml(const Document& doc) {
  std::string out(kXmlHead);
  fmt::format_to(std::back_inserter(out), "<w:styles xmlns:w=\"{}\"><w:docDefaults><w:rPrDefault>",
                 kW);
  // The defaults go through the same function as the runs, so font and size cover all scripts here
  // too.
  RunProps defaults;
  defaults.fonts = Fonts{doc.default_font};
  defaults.size = doc.default_size;
  out += Writer::run_props(defaults);
  out += "</w:rPrDefault><w:pPrDefault /></w:docDefaults>";
  for (const auto& s : doc.styles) {
    // Paragraph properties can be written only as part of a paragraph, so an empty one is made to
    // hold the style's. It has no children, hence no picture or link, and the relationships,
    // counter and media list stay untouched.
    Paragraph holder;
    holder.props = s.paragraph;
    Rels unused;
    unsigned drawing = 0;
    std::vector<std::size_t> media;
    Writer w(doc, unused, drawing, media);
    w.paragraph(holder);  // "<w:p>" + pPr + "</w:p>"
    // The opening tag has 5 characters and the closing tag 6, hence 11. A style without paragraph
    // properties gives exactly 11 characters and so an empty string.
    std::string ppr = w.out.substr(5, w.out.size() - 11);
    // The style with the id Normal is marked as the default, the one used by paragraphs that name
    // no style.
    fmt::format_to(std::back_inserter(out),
                   "<w:style w:type=\"{}\"{} w:styleId=\"{}\"><w:name w:val=\"{}\" />",
                   s.type == Style::Type::Paragraph ? "paragraph" : "character",
                   s.id == "Normal" ? " w:default=\"1\"" : "", util::text::escape_xml(s.id),
                   util::text::escape_xml(s.name));
    if (s.based_on)
      fmt::format_to(std::back_inserter(out), "<w:basedOn w:val=\"{}\" />",
                     util::text::escape_xml(*s.based_on));
    out += "<w:qFormat />";
    // A character style cannot hold paragraph properties, so they are left out for it. The schema
    // wants them before the run properties.
    if (s.type == Style::Type::Paragraph) out += ppr;
    out += Writer::run_props(s.run);
    out += "</w:style>";
  }
  out += "</w:styles>";
  return out;
}

// The schema wants all abstract numberings before the first w:num, so the two loops cannot be
// merged or swapped.
std::string numbering_xml(const Document& doc) {
  std::string out(kXmlHead);
  fmt::format_to(std::back_inserter(out), "<w:numbering xmlns:w=\"{}\">", kW);
  for (const auto& a : doc.abstract_numberings) {
    fmt::format_to(
        std::back_inserter(out),
        "<w:abstractNum w:abstractNumId=\"{}\"><w:multiLevelType w:val=\"hybridMultilevel\" />",
        a.id);
    // The position in the vector is the nesting level, which a paragraph's numbering level refers
    // to. In the level text, %1 stands for the number at the outermost level.
    for (std::size_t i = 0; i < a.levels.size(); ++i) {
      const Level& l = a.levels[i];
      fmt::format_to(
          std::back_inserter(out),
          "<w:lvl w:ilvl=\"{}\"><w:start w:val=\"{}\" /><w:numFmt w:val=\"{}\" /><w:lvlText w:val=\"{}\" />"
          "<w:lvlJc w:val=\"left\" /><w:pPr><w:ind w:left=\"{}\" w:hanging=\"{}\" /></w:pPr></w:lvl>",
          i, l.start, l.format, util::text::escape_xml(l.text), l.left, l.hanging);
    }
    out += "</w:abstractNum>";
  }
  // Several lists can share one abstract numbering and still count separately, since paragraphs
  // refer to the w:num.
  for (const auto& n : doc.numberings) {
    fmt::format_to(std::back_inserter(out),
                   "<w:num w:numId=\"{}\"><w:abstractNumId w:val=\"{}\" />", n.id, n.abstract);
    // Only the outermost level gets a new start. The value is capped at the largest signed 32-bit
    // number, so 3000000000 is written as 2147483647 and not as a number that Word cannot read.
    if (n.start_override)
      fmt::format_to(std::back_inserter(out),
                     "<w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"{}\" /></w:lvlOverride>",
                     std::min<std::uint64_t>(*n.start_override, 2147483647u));
    out += "</w:num>";
  }
  out += "</w:numbering>";
  return out;
}

std::string core_xml(const Properties& p) {
  std::string out(kXmlHead);
  // Without a date a fixed one is written, not the clock's, so the same document gives the same
  // bytes. The string serves for both created and modified and is written as it stands, so it must
  // already be a full W3C date and time.
  const std::string date = p.date.value_or("1970-01-01T00:00:00Z");
  out +=
      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\""
      " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\""
      " xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
  fmt::format_to(std::back_inserter(out),
                 "<dcterms:created xsi:type=\"dcterms:W3CDTF\">{0}</dcterms:created>"
                 "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">{0}</dcterms:modified>",
                 date);
  fmt::format_to(std::back_inserter(out), "<dc:title>{}</dc:title>",
                 util::text::escape_xml(p.title));
  if (p.creator)
    fmt::format_to(std::back_inserter(out), "<dc:creator>{}</dc:creator>",
                   util::text::escape_xml(*p.creator));
  if (!p.keywords.empty()) {
    std::string joined;
    // The keywords are joined into one string and escaped once, after joining.
    for (const auto& k : p.keywords) {
      if (!joined.empty()) joined += ", ";
      joined += k;
    }
    fmt::format_to(std::back_inserter(out), "<cp:keywords>{}</cp:keywords>",
                   util::text::escape_xml(joined));
  }
  out += "</cp:coreProperties>";
  return out;
}

std::string custom_xml(const Properties& p) {
  std::string out(kXmlHead);
  out +=
      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\""
      " xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">";
  // Property ids 0 and 1 are reserved, so custom properties count from 2: three of them get 2, 3
  // and 4.
  unsigned pid = 2;
  for (const auto& [name, value] : p.custom)
    fmt::format_to(
        std::back_inserter(out),
        "<property fmtid=\"{{D5CDD505-2E9C-101B-9397-08002B2CF9AE}}\" pid=\"{}\" name=\"{}\"><vt:lpwstr>{}</vt:lpwstr></property>",
        pid++, util::text::escape_xml(name), util::text::escape_xml(value));
  out += "</Properties>";
  return out;
}

std::string fonts_xml(const Document& doc) {
  std::vector<std::string> names{doc.default_font, "Calibri", "Consolas"};
  for (const auto& s : doc.styles)
    if (s.run.fonts) names.push_back(s.run.fonts->name);
  // std::unique removes only neighbours that are equal, so the names must be sorted first. With
  // Calibri as the default font, the list holds it twice before this step and once after.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::string out(kXmlHead);
  fmt::format_to(std::back_inserter(out), "<w:fonts xmlns:w=\"{}\">", kW);
  for (const auto& n : names)
    fmt::format_to(std::back_inserter(out), "<w:font w:name=\"{}\" />", util::text::escape_xml(n));
  out += "</w:fonts>";
  return out;
}

}  // namespace

std::vector<Part> serialise(const Document& doc) {
  // Shared by each Writer below, so the numbering runs on from the body to the footnotes, the
  // header and the footer.
  unsigned next_drawing = 1001;
  std::vector<std::size_t> media_used;

  // The body first: its pictures take the first drawing ids, in body order.
  Rels doc_rels;
  // The seven fixed relationships come before the body is written and take rId1 to rId7. Header
  // and footer follow, so with both present the first picture or outside link in the body gets
  // rId10, and with neither rId8.
  doc_rels.add(std::string(kRelTypes) + "styles", "styles.xml");
  doc_rels.add(std::string(kRelTypes) + "settings", "settings.xml");
  doc_rels.add(std::string(kRelTypes) + "fontTable", "fontTable.xml");
  doc_rels.add(std::string(kRelTypes) + "comments", "comments.xml");
  doc_rels.add(std::string(kRelTypes) + "numbering", "numbering.xml");
  doc_rels.add("http://schemas.microsoft.com/office/2011/relationships/commentsExtended",
               "commentsExtended.xml");
  doc_rels.add(std::string(kRelTypes) + "footnotes", "footnotes.xml");
  std::optional<std::string> header_rid, footer_rid;
  if (doc.header) header_rid = doc_rels.add(std::string(kRelTypes) + "header", "header1.xml");
  if (doc.footer) footer_rid = doc_rels.add(std::string(kRelTypes) + "footer", "footer1.xml");

  Writer body(doc, doc_rels, next_drawing, media_used);
  body.out = std::string(kXmlHead) + "<w:document" + std::string(kBodyNamespaces) + "><w:body>";
  body.blocks(doc.body);
  // The section properties must be the last child of the body, and the header and footer
  // references must come first inside them.
  body.out += "<w:sectPr>";
  if (header_rid)
    body.out += fmt::format("<w:headerReference w:type=\"default\" r:id=\"{}\" />", *header_rid);
  if (footer_rid)
    body.out += fmt::format("<w:footerReference w:type=\"default\" r:id=\"{}\" />", *footer_rid);
  const Section& s = doc.section;
  fmt::format_to(
      std::back_inserter(body.out),
      "<w:pgSz w:w=\"{}\" w:h=\"{}\" /><w:pgMar w:top=\"{}\" w:right=\"{}\" w:bottom=\"{}\" w:left=\"{}\""
      " w:header=\"{}\" w:footer=\"{}\" w:gutter=\"0\" /></w:sectPr></w:body></w:document>",
      s.width, s.height, s.top, s.right, s.bottom, s.left, s.header, s.footer);

  // Footnotes: Word expects the separator (-1) and continuation separator (0) notes.
  Rels note_rels;
  // Has its own relationships, so ids start again at rId1 here; a part's ids are looked up in that
  // part's relationship file only.
  Writer notes(doc, note_rels, next_drawing, media_used);
  notes.out = std::string(kXmlHead) + "<w:footnotes" + std::string(kBodyNamespaces) + ">";
  notes.out +=
      "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" /></w:pPr>"
      "<w:r><w:separator /></w:r></w:p></w:footnote>"
      "<w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" /></w:pPr>"
      "<w:r><w:continuationSeparator /></w:r></w:p></w:footnote>";
  for (std::size_t i = 0; i < doc.footnotes.size(); ++i) {
    // The same sum as in the footnote reference that run() writes: the first note has id 1.
    fmt::format_to(std::back_inserter(notes.out), "<w:footnote w:id=\"{}\">", i + 1);
    for (const auto& p : doc.footnotes[i].paragraphs) notes.paragraph(p);
    notes.out += "</w:footnote>";
  }
  notes.out += "</w:footnotes>";

  const auto area = [&](const std::vector<Paragraph>& paragraphs, std::string_view root) {
    Rels unused;
    Writer w(doc, unused, next_drawing, media_used);
    // The VML namespaces are declared only on a header that asks for them. An undeclared prefix
    // would make the part ill-formed.
    w.out =
        fmt::format("{}<w:{}{}{}>", kXmlHead, root, kBodyNamespaces,
                    root == "hdr" && doc.header_needs_vml ? kVmlNamespaces : std::string_view());
    for (const auto& p : paragraphs) w.paragraph(p);
    w.out += fmt::format("</w:{}>", root);
    // The string is a member of a local object, so without std::move it would be copied.
    return std::move(w.out);
  };

  std::vector<Part> parts;
  // A path that ends in a slash and has no content stands for a folder.
  for (const char* dir : {"word/", "word/_rels/", "_rels/", "docProps/"})
    parts.push_back({dir, {}});

  std::string types(kXmlHead);
  types +=
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\" />"
      "<Default Extension=\"xml\" ContentType=\"application/xml\" />";
  // Declared only if there are pictures. The .rels and .xml defaults are always needed.
  if (!doc.media.empty()) types += "<Default Extension=\"png\" ContentType=\"image/png\" />";
  // Part names start with a slash here, unlike the paths in parts. A part added below needs its
  // type here too, or Word takes it for plain XML.
  const auto override_type = [&](std::string_view part, std::string_view type) {
    fmt::format_to(std::back_inserter(types), "<Override PartName=\"/{}\" ContentType=\"{}\" />",
                   part, type);
  };
  override_type("docProps/app.xml",
                "application/vnd.openxmlformats-officedocument.extended-properties+xml");
  override_type("docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
  override_type("docProps/custom.xml",
                "application/vnd.openxmlformats-officedocument.custom-properties+xml");
  const auto main_type = [&](std::string_view part, std::string_view kind) {
    override_type(part, fmt::format("{}{}+xml", kContentMain, kind));
  };
  main_type("word/document.xml", "document.main");
  main_type("word/styles.xml", "styles");
  main_type("word/settings.xml", "settings");
  main_type("word/fontTable.xml", "fontTable");
  main_type("word/comments.xml", "comments");
  main_type("word/numbering.xml", "numbering");
  main_type("word/commentsExtended.xml", "commentsExtended");
  main_type("word/footnotes.xml", "footnotes");
  if (doc.header) main_type("word/header1.xml", "header");
  if (doc.footer) main_type("word/footer1.xml", "footer");
  types += "</Types>";
  parts.push_back({"[Content_Types].xml", std::move(types)});

  // The entry point of the package: a reader finds the main document and the properties through
  // these targets, which are relative to the package root.
  parts.push_back(
      {"_rels/.rels",
       rels_xml({
           {"rId1", std::string(kRelTypes) + "officeDocument", "word/document.xml", false},
           {"rId2",
            "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
            "docProps/core.xml", false},
           {"rId3", std::string(kRelTypes) + "extended-properties", "docProps/app.xml", false},
           {"rId4", std::string(kRelTypes) + "custom-properties", "docProps/custom.xml", false},
       })});
  parts.push_back(
      {"docProps/app.xml",
       std::string(kXmlHead) +
           "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\""
           " xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
           "<TotalTime>0</TotalTime><Application>Quarnel Studio</Application></Properties>"});
  parts.push_back({"docProps/core.xml", core_xml(doc.properties)});
  parts.push_back({"docProps/custom.xml", custom_xml(doc.properties)});
  // Word finds this file by its name, the part's own name plus .rels in a _rels folder beside it.
  // The list is complete because the body has already been written.
  parts.push_back({"word/_rels/document.xml.rels", rels_xml(doc_rels.list)});
  parts.push_back({"word/document.xml", std::move(body.out)});
  parts.push_back({"word/styles.xml", styles_xml(doc)});
  // The two footnote ids refer to the separator notes written above and must exist there.
  // Compatibility mode 15 keeps Word from opening the file in an older layout mode. The default
  // tab stop of 709 is about 1.25 cm.
  parts.push_back(
      {"word/settings.xml",
       fmt::format(
           "{}<w:settings xmlns:w=\"{}\"><w:defaultTabStop w:val=\"709\" />"
           "<w:characterSpacingControl w:val=\"doNotCompress\" />"
           "<w:footnotePr><w:footnote w:id=\"-1\" /><w:footnote w:id=\"0\" /></w:footnotePr>"
           "<w:compat><w:compatSetting w:name=\"compatibilityMode\""
           " w:uri=\"http://schemas.microsoft.com/office/word\" w:val=\"15\" /></w:compat>"
           "</w:settings>",
           kXmlHead, kW)});
  parts.push_back({"word/fontTable.xml", fonts_xml(doc)});
  // Holds no comments, but the part must exist because the relationships and content types name
  // it. The same goes for commentsExtended.xml.
  parts.push_back(
      {"word/comments.xml", fmt::format("{}<w:comments xmlns:w=\"{}\" />", kXmlHead, kW)});
  parts.push_back({"word/numbering.xml", numbering_xml(doc)});
  parts.push_back(
      {"word/commentsExtended.xml",
       fmt::format(
           "{}<w15:commentsEx xmlns:w15=\"http://schemas.microsoft.com/office/word/2012/wordml\" />",
           kXmlHead)});
  parts.push_back({"word/footnotes.xml", std::move(notes.out)});
  // Pictures and links inside footnotes refer through the footnotes part's own relations.
  if (!note_rels.list.empty())
    parts.push_back({"word/_rels/footnotes.xml.rels", rels_xml(note_rels.list)});
  // area() runs only now, after body and notes, so header pictures take the drawing ids that
  // follow theirs, and footer pictures the ids after those.
  if (doc.header) parts.push_back({"word/header1.xml", area(*doc.header, "hdr")});
  if (doc.footer) parts.push_back({"word/footer1.xml", area(*doc.footer, "ftr")});
  if (!doc.media.empty()) {
    parts.push_back({"word/media/", {}});
    // Each entry is written, in index order, as the file name is the index plus one and picture()
    // works out the same name.
    for (std::size_t i = 0; i < doc.media.size(); ++i)
      parts.push_back({fmt::format("word/media/{}.png", i + 1), doc.media[i].png});
  }
  return parts;
}

}  // namespace quarnel::exports::docx::wml
