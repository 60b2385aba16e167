/*
 * Decides how the exported document looks and cleans text for its XML. look() reduces the settings
 * to a few colours, fonts and sizes, and styles() expands these into named styles that the body
 * refers to by id, such as "Code" or "Heading2". The numbering levels, the header and footer
 * paragraphs and the watermark are built here too, as plain values without shared state. Text from
 * the document or the settings passes through clean_text before it is placed in a paragraph.
 */
#include "docx_styles.hpp"

#include <fmt/format.h>

#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::exports::docx {

namespace {

// Carriage return is among the dropped controls, so a CR LF pair shrinks to a line feed.
bool dropped(char32_t c) {
  return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F || c == 0xFFFE || c == 0xFFFF;
}

// Expects valid UTF-8. next() moves the position past one character, and the original bytes of
// that character are copied, so kept text is not re-encoded.
std::string without_dropped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    const char32_t c = util::utf8::next(text, at);
    if (!dropped(c)) out.append(text.substr(start, at - start));
  }
  return out;
}

// The shape type that word processors define for text along a straight path.
constexpr std::string_view kTextShapeType =
    "<v:shapetype id=\"_x0000_t136\" coordsize=\"21600,21600\" o:spt=\"136\" adj=\"10800\" "
    "path=\"m@7,l@8,m@5,21600l@6,21600e\"><v:formulas>"
    "<v:f eqn=\"sum #0 0 10800\" /><v:f eqn=\"prod #0 2 1\" /><v:f eqn=\"sum 21600 0 @1\" /><v:f eqn=\"sum 0 0 @2\" />"
    "<v:f eqn=\"sum 21600 0 @3\" /><v:f eqn=\"if @0 @3 0\" /><v:f eqn=\"if @0 21600 @1\" /><v:f eqn=\"if @0 0 @2\" />"
    "<v:f eqn=\"if @0 @4 21600\" /><v:f eqn=\"mid @5 @6\" /><v:f eqn=\"mid @8 @5\" /><v:f eqn=\"mid @7 @8\" />"
    "<v:f eqn=\"mid @6 @7\" /><v:f eqn=\"sum @6 0 @5\" /></v:formulas>"
    "<v:path textpathok=\"t\" o:connecttype=\"custom\" o:connectlocs=\"@9,0;@10,10800;@11,21600;@12,10800\" "
    "o:connectangles=\"270,180,90,0\" /><v:textpath on=\"t\" fitshape=\"t\" />"
    "<v:handles><v:h position=\"#0,bottomRight\" xrange=\"6629,14971\" /></v:handles>"
    "<o:lock v:ext=\"edit\" text=\"t\" shapetype=\"t\" /></v:shapetype>";

}  // namespace

// Most text needs no change, so a byte scan decides whether the slower pass over characters is
// needed. The byte EF also starts harmless characters, U+F000 to U+FFFD; these merely trigger the
// slow pass, which keeps them.
std::string clean_text(std::string_view text) {
  if (!util::utf8::is_valid(text)) return without_dropped(util::utf8::lossy(text));
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // U+FFFE and U+FFFF both start with EF BF.
    if ((u < 0x20 && c != '\t' && c != '\n') || u == 0x7F || u == 0xEF)
      return without_dropped(text);
  }
  return std::string(text);
}

namespace style {

// "##0a66d8" becomes "0a66d8"; a text that is empty or holds nothing but "#" becomes an empty
// string.
std::string hex(std::string_view text) {
  const std::size_t first = text.find_first_not_of('#');
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

wml::Fonts fonts(std::string_view name) { return wml::Fonts{std::string(name)}; }

// The values follow the field order of Look: heading colour, link colour, body font, heading font,
// body size, justify. Report keeps headings dark and uses the accent for links, with a body of 22
// half-points, or 11 pt. Minimal ignores the accent. Technical leaves the switch and takes the
// final return, which uses the accent for both.
Look look(const settings::Settings& settings) {
  const std::string accent = hex(settings.accent().value_or("#0a66d8"));
  switch (settings.theme()) {
    case settings::theme::Theme::Report:
      return {"1d1d1f", accent, "Cambria", "Calibri", 22, true};
    case settings::theme::Theme::Minimal:
      return {"1d1d1f", "1d1d1f", "Calibri", "Calibri", 21, false};
    case settings::theme::Theme::Technical:
      break;
  }
  return {accent, accent, "Calibri", "Calibri", 21, false};
}

std::vector<wml::Style> styles(const Look& look) {
  std::vector<wml::Style> out;
  for (unsigned level = 1; level <= 6; ++level) {
    wml::Style s;
    s.id = fmt::format("Heading{}", level);
    s.name = fmt::format("heading {}", level);
    s.based_on = "Normal";
    s.run.bold = true;
    s.run.size = kHeadingSizes[level - 1];
    s.run.color = look.heading_color;
    s.run.fonts = fonts(look.heading_font);
    // Outline levels count from zero, so Heading1 has level 0.
    s.paragraph.outline_level = level - 1;
    s.paragraph.spacing_before = level == 1 ? 360u : 280u;
    s.paragraph.spacing_after = level == 1 ? 160u : 120u;
    out.push_back(std::move(s));
  }
  wml::Style normal;
  normal.id = normal.name = "Normal";
  normal.paragraph.spacing_after = 140;
  normal.paragraph.spacing_line = 276;
  if (look.justify) normal.paragraph.justify = wml::Justify::Both;
  out.push_back(std::move(normal));

  wml::Style code;
  code.id = code.name = "Code";
  code.based_on = "Normal";
  code.run.fonts = fonts("Consolas");
  code.run.size = 18;
  // Code is based on Normal, which is justified in the Report theme. Without this line, code would
  // inherit that and have its spaces stretched.
  code.paragraph.justify = wml::Justify::Left;
  code.paragraph.spacing_after = 140;
  code.paragraph.spacing_line = 240;
  out.push_back(std::move(code));

  wml::Style quote;
  quote.id = quote.name = "Quote";
  quote.based_on = "Normal";
  quote.run.italic = true;
  quote.run.color = std::string(kGrey);
  quote.paragraph.indent_left = 567;
  out.push_back(std::move(quote));

  wml::Style header;
  header.id = "Header";
  header.name = "header";
  header.based_on = "Normal";
  header.run.size = 16;
  header.run.color = std::string(kGrey);
  header.run.fonts = fonts("Calibri");
  // Overrides the 140 inherited from Normal.
  header.paragraph.spacing_after = 0;
  out.push_back(std::move(header));

  wml::Style footer;
  footer.id = "Footer";
  footer.name = "footer";
  // Takes size, colour, font and spacing from Header, so a change there changes the footer too.
  footer.based_on = "Header";
  out.push_back(std::move(footer));

  wml::Style link;
  // A character style, since it is set on single runs inside a paragraph.
  link.type = wml::Style::Type::Character;
  link.id = link.name = "Hyperlink";
  link.run.color = look.link_color;
  link.run.underline = true;
  out.push_back(std::move(link));
  return out;
}

namespace {

// Builds nine levels, the deepest being index 8, which is where Writer::list caps its depth. The
// three bullets or number formats repeat, so index 3 looks like index 0 again.
wml::AbstractNumbering levels(unsigned id, bool ordered_list) {
  static constexpr std::string_view bullets[] = {"\u2022", "\u25E6", "\u25AA"};
  static constexpr std::string_view formats[] = {"decimal", "lowerLetter", "lowerRoman"};
  wml::AbstractNumbering a;
  a.id = id;
  for (unsigned i = 0; i < 9; ++i) {
    wml::Level l;
    l.format = ordered_list ? std::string(formats[i % 3]) : "bullet";
    // "%1." at index 0 stands for the current number of that level, followed by a dot.
    l.text = ordered_list ? fmt::format("%{}.", i + 1) : std::string(bullets[i % 3]);
    // Writer::list computes the same indent for later paragraphs of an item (index 2 gives 1440 in
    // both places). Change the two together, or those paragraphs no longer line up with the item's
    // text.
    l.left = 720 + 360 * i;
    l.hanging = 360;
    a.levels.push_back(std::move(l));
  }
  return a;
}

}  // namespace

wml::AbstractNumbering bullet() { return levels(1, false); }
wml::AbstractNumbering ordered(unsigned id) { return levels(id, true); }

std::optional<wml::Paragraph> area(const settings::Settings& settings, std::string_view area,
                                   const std::optional<ExportDate>& date, unsigned text_width) {
  // Present but empty still counts: it places the other slots at their tabs.
  std::optional<std::string> slots[3];
  bool any = false;
  const std::string_view sides[] = {"left", "center", "right"};
  // Looks up keys such as "header.left"; the area name is the first half of the key.
  for (int i = 0; i < 3; ++i)
    if (const auto it = settings.values.find(fmt::format("{}.{}", area, sides[i]));
        it != settings.values.end()) {
      slots[i] = it->second;
      any = true;
    }
  if (!any) return std::nullopt;
  wml::Paragraph p;
  p.props.style = area == "header" ? "Header" : "Footer";
  // One stop in the middle of the text width and one at its end: a width of 9300 gives 4650 and
  // 9300.
  p.props.tabs = {{false, text_width / 2}, {true, text_width}};
  for (int i = 0; i < 3; ++i) {
    // The tab is written before the check for an unset slot, so a right slot on its own still gets
    // two tabs and lands at the last stop.
    if (i > 0) p.children.push_back(wml::Run{{}, {wml::Tab{}}});
    if (!slots[i]) continue;
    for (const auto& piece : theme::slot(*slots[i], settings.values, date)) {
      wml::Run run;
      // Page numbers become fields, because the word processor works them out when it lays out the
      // pages.
      if (piece.kind == theme::SlotPiece::Kind::Page)
        run.items.push_back(wml::Field{wml::Field::Kind::Page});
      else if (piece.kind == theme::SlotPiece::Kind::Pages)
        run.items.push_back(wml::Field{wml::Field::Kind::NumPages});
      else {
        std::string text = clean_text(piece.text);
        // clean_text keeps line feeds, but a slot is a single line.
        std::erase(text, '\n');
        run.items.push_back(wml::Text{std::move(text)});
      }
      p.children.push_back(std::move(run));
    }
  }
  return p;
}

// A thematic break is plain centred text, not a border. The Writer also puts it between the items
// of a grid container.
wml::Paragraph rule() {
  wml::Paragraph p;
  p.props.justify = wml::Justify::Center;
  wml::Run run;
  run.props.color = std::string(kGrey);
  run.items.push_back(wml::Text{"* * *"});
  p.children.push_back(std::move(run));
  return p;
}

// Writes the shape as raw VML, so escaping has to happen here, after cleaning. The shape type
// comes first because the shape refers to it by id. The negative z-index puts the shape behind the
// text, and fitshape in the shape type stretches the words to 440 by 110 pt, so the font size of
// 1pt does not set their size.
wml::Paragraph watermark(std::string_view text) {
  wml::Paragraph p;
  p.props.style = "Header";
  wml::Run run;
  run.props.no_proof = true;
  run.items.push_back(wml::RawXml{fmt::format(
      "<w:pict>{}<v:shape id=\"PowerPlusWaterMarkObject1\" o:spid=\"_x0000_s1025\" type=\"#_x0000_t136\" "
      "style=\"position:absolute;margin-left:0;margin-top:0;width:440pt;height:110pt;rotation:315;z-index:-251657216;"
      "mso-position-horizontal:center;mso-position-horizontal-relative:margin;mso-position-vertical:center;"
      "mso-position-vertical-relative:margin\" o:allowincell=\"f\" fillcolor=\"#{}\" stroked=\"f\">"
      "<v:fill opacity=\".35\" /><v:textpath style=\"font-family:&quot;{}&quot;;font-size:1pt\" string=\"{}\" />"
      "</v:shape></w:pict>",
      kTextShapeType, "d2d2d7", "Calibri", util::text::escape_xml(clean_text(text)))});
  p.children.push_back(std::move(run));
  return p;
}

}  // namespace style

}  // namespace quarnel::exports::docx
