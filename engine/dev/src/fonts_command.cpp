/*
 * Loads font files named on the command line and prints either every face in them or the one face
 * a query picks. Options are parsed in full first, so a bad one ends the run before a file is
 * opened. Folders are then expanded, the bytes read and turned into fonts, and a book built over
 * those fonts. The book answers with a position in the font list, so list and book must keep the
 * same order. The print helpers write one unindented line per face, with its details indented by
 * two spaces below it.
 */
#include "fonts_command.hpp"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "morvane/devworld/options.hpp"
#include "morvane/library/text/book.hpp"
#include "morvane/library/text/font.hpp"

namespace morvane::dev {
namespace {

using namespace library::text;
using library::Em;

// These words are the same ones `--style` accepts in fonts_command, so a change here needs the
// matching change there.
const char* style_name(FontStyle s) {
  switch (s) {
    case FontStyle::Normal:
      return "normal";
    case FontStyle::Italic:
      return "italic";
    case FontStyle::Oblique:
      return "oblique";
  }
  // Reached only if the value is none of the enumerators above.
  return "normal";
}

// Accepts a string only if all of it is a decimal number from 0 to 65535. "400" gives 400, while
// "", "-1", "400x" and "70000" give nullopt.
std::optional<std::uint16_t> number(std::string_view s) {
  std::uint16_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

void print_em(std::ostream& out, const char* name, Em v) {
  out << "  " << name << ' ' << v.get() << '\n';
}

// `i` is the face's position in the loaded list, the same number the book returns; font.index() is
// printed separately after it.
void print_info(std::ostream& out, std::size_t i, const Font& font) {
  const FontInfo& info = font.info();
  out << i << ' ' << font.index() << ' ' << lower_family(info.family) << " (" << info.family << ") "
      << style_name(info.variant.style) << ' ' << info.variant.weight.value << ' '
      << info.variant.stretch.value;
  // Only the first entry spells out std::pair: the list's element type is deduced from it, and the
  // braced entries convert to that type.
  for (const auto& [bit, name] : {std::pair{FaceFlags::kMonospace, "monospace"},
                                  {FaceFlags::kSerif, "serif"},
                                  {FaceFlags::kMath, "math"},
                                  {FaceFlags::kVariable, "variable"}}) {
    if (info.flags.has(bit)) out << ' ' << name;
  }
  out << '\n';
  for (const auto& a : info.axes) {
    out << "  axis " << std::string_view(a.tag.data(), 4) << ' ' << a.min << ' ' << a.def << ' '
        << a.max << '\n';
  }
  out << "  coverage";
  for (std::uint32_t n : info.coverage.runs()) out << ' ' << n;
  out << '\n';
}

void print_metrics(std::ostream& out, const FontMetrics& m) {
  out << "  units-per-em " << m.units_per_em << '\n';
  print_em(out, "ascender", m.ascender);
  print_em(out, "cap-height", m.cap_height);
  print_em(out, "x-height", m.x_height);
  print_em(out, "descender", m.descender);
  out << "  strikethrough " << m.strikethrough.position.get() << ' '
      << m.strikethrough.thickness.get() << '\n';
  out << "  underline " << m.underline.position.get() << ' ' << m.underline.thickness.get() << '\n';
  out << "  overline " << m.overline.position.get() << ' ' << m.overline.thickness.get() << '\n';
  // The pointers avoid copying the two optional entries. An absent one prints no line at all,
  // rather than zeros.
  for (const auto& [name, p] :
       {std::pair{"subscript", &m.subscript}, {"superscript", &m.superscript}}) {
    if (!*p) continue;
    out << "  " << name << ' ' << (*p)->width.get() << ' ' << (*p)->height.get() << ' '
        << (*p)->horizontal_offset.get() << ' ' << (*p)->vertical_offset.get() << '\n';
  }
}

void print_math(std::ostream& out, const MathConstants& c) {
  out << "  script-percent-scale-down " << c.script_percent_scale_down << '\n';
  out << "  script-script-percent-scale-down " << c.script_script_percent_scale_down << '\n';
  print_em(out, "space-width", c.space_width);
  print_em(out, "display-operator-min-height", c.display_operator_min_height);
  print_em(out, "axis-height", c.axis_height);
  print_em(out, "subscript-shift-down", c.subscript_shift_down);
  print_em(out, "superscript-shift-up", c.superscript_shift_up);
  print_em(out, "fraction-rule-thickness", c.fraction_rule_thickness);
  print_em(out, "radical-vertical-gap", c.radical_vertical_gap);
  print_em(out, "radical-kern-after-degree", c.radical_kern_after_degree);
  out << "  radical-degree-bottom-raise-percent " << c.radical_degree_bottom_raise_percent << '\n';
}

}  // namespace

// Returns 0 on success, 1 when a file can't be read or a query finds nothing, and 2 for bad usage.
// Each error return uses the comma operator: the message is written, then the number is the
// result.
int fonts_command(std::ostream& out, std::ostream& err, int argc, char** argv) {
  std::vector<std::filesystem::path> paths;
  bool metrics = false, math = false;
  std::optional<std::string> select, fallback;
  FaceVariant variant;
  for (int i = 2; i < argc; ++i) {
    const std::string_view a = argv[i];
    // An option that needs a value but comes last fails this test and falls through to the
    // "unknown option" branch.
    const bool has_value = i + 1 < argc;
    if (a == "--metrics") {
      metrics = true;
    } else if (a == "--math") {
      math = true;
    } else if (a == "--select" && has_value) {
      select = argv[++i];
    } else if (a == "--fallback" && has_value) {
      fallback = argv[++i];
    } else if (a == "--weight" && has_value) {
      auto n = number(argv[++i]);
      if (!n) return err << "morvane-dev: --weight takes a number\n", 2;
      variant.weight = FontWeight::from_number(*n);
    } else if (a == "--stretch" && has_value) {
      auto n = number(argv[++i]);
      if (!n) return err << "morvane-dev: --stretch takes a number in thousandths\n", 2;
      // Thousandths become a ratio: 750 gives 0.75 and 1000 gives 1.0. Dividing by a double keeps
      // the fraction.
      variant.stretch = FontStretch::from_ratio(*n / 1000.0);
    } else if (a == "--style" && has_value) {
      const std::string_view s = argv[++i];
      if (s == "normal")
        variant.style = FontStyle::Normal;
      else if (s == "italic")
        variant.style = FontStyle::Italic;
      else if (s == "oblique")
        variant.style = FontStyle::Oblique;
      else
        return err << "morvane-dev: --style is normal, italic or oblique\n", 2;
    } else if (a.starts_with("--")) {
      return err << "morvane-dev: unknown option " << a << '\n', 2;
    } else {
      paths.emplace_back(a);
    }
  }
  if (paths.empty()) return err << "morvane-dev: fonts needs a file or folder\n", 2;

  std::vector<library::Bytes> files;
  for (const auto& p : paths) {
    // A path that isn't a folder is kept as given, even if it doesn't exist; opening it below then
    // reports the error.
    const auto list = std::filesystem::is_directory(p) ? devworld::font_files(p) : std::vector{p};
    for (const auto& f : list) {
      // Binary mode keeps the bytes unchanged on platforms that translate line endings.
      std::ifstream in(f, std::ios::binary);
      if (!in) return err << "morvane-dev: cannot read " << f.string() << '\n', 1;
      files.push_back(library::Bytes::from(std::string(std::istreambuf_iterator<char>(in), {})));
    }
  }
  const std::vector<Font> fonts = fonts_of(files);
  const FontBook book = book_of(fonts);
  // `--select` wins if both queries are given. The weight, stretch and style options matter only
  // in this branch, and `--metrics` and `--math` have no effect in it.
  if (select || fallback) {
    const auto found = select ? book.select(lower_family(*select), variant)
                              : book.select_fallback(nullptr, variant, *fallback);
    // No match is an answer, so it goes to `out`, not `err`; the status of 1 lets a script tell it
    // apart.
    if (!found) return out << "none\n", 1;
    print_info(out, *found, fonts[*found]);
    return 0;
  }
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    print_info(out, i, fonts[i]);
    // Metrics and math constants are read from an instance, so none is built when neither was
    // asked for.
    if (!metrics && !math) continue;
    const FontInstance inst = fonts[i].instantiate({}, {}, library::Abs::pt(10));
    if (metrics) print_metrics(out, inst.metrics());
    if (math) print_math(out, inst.math());
  }
  return 0;
}

}  // namespace morvane::dev
