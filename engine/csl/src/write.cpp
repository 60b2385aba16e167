// Entries back out as CSL-JSON, the form `read_csl_json` takes: rich text as its markup,
// dates as date parts.

#include <string>

#include "morvane/csl/biblatex.hpp"

namespace morvane::csl {

namespace {

// Appends `s` as a JSON string, quotes included; keys and values both go through here. Bytes from
// 0x80 up pass unchanged, so UTF-8 input stays UTF-8.
void quote(std::string& out, std::string_view s) {
  out += '"';
  for (const char c : s) {
    // Plain `char` may be signed: without the cast a byte such as 0xC3 would be negative, pass `u
    // < 0x20` and be escaped as a control character.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20) {
      // The two hex digits are the halves of the byte: 0x1F gives 1 and 15, so the escape ends in
      // `001f`.
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string markup(const RichText& text) {
  std::string out;
  for (const RichSegment& s : text.segments) {
    std::string open, close;
    // Openings are appended and closings put in front, so the tags nest: bold italic text opens
    // `i` then `b` and closes `b` then `i`.
    const auto wrap = [&](std::string_view o, std::string_view c) {
      open += o;
      close.insert(0, c);
    };
    // A math segment can carry `nocase` too; the span is then left out and the math tag stands for
    // it.
    if (s.nocase && !s.math) wrap("<span class=\"nocase\">", "</span>");
    if (s.formatting.font_style == FontStyle::Italic) wrap("<i>", "</i>");
    if (s.formatting.font_weight == FontWeight::Bold) wrap("<b>", "</b>");
    if (s.formatting.font_variant == FontVariant::SmallCaps)
      wrap("<span style=\"font-variant:small-caps;\">", "</span>");
    if (s.formatting.vertical_align == VerticalAlign::Superscript) wrap("<sup>", "</sup>");
    if (s.formatting.vertical_align == VerticalAlign::Subscript) wrap("<sub>", "</sub>");
    if (s.math) wrap("<math>", "</math>");
    out += open + s.text + close;
  }
  return out;
}

void name(std::string& out, const Name& n) {
  out += '{';
  bool first = true;
  const auto member = [&](std::string_view key, const std::string& value) {
    // Empty parts are left out, and `first` changes only when a member is written, so the commas
    // come out right whichever part is the first one present.
    if (value.empty()) return;
    if (!first) out += ", ";
    first = false;
    quote(out, key);
    out += ": ";
    quote(out, value);
  };
  member("family", n.family);
  member("given", n.given);
  member("non-dropping-particle", n.non_dropping_particle);
  member("dropping-particle", n.dropping_particle);
  member("suffix", n.suffix);
  member("literal", n.literal);
  // Written by hand because `member` would quote the value, and this one is a bare JSON `true`.
  if (n.comma_suffix) out += std::string(first ? "" : ", ") + "\"comma-suffix\": true";
  out += '}';
}

void date(std::string& out, const Date& d) {
  out += '{';
  bool first = true;
  if (!d.parts.empty()) {
    out += "\"date-parts\": [";
    for (std::size_t i = 0; i < d.parts.size(); ++i) {
      const DateParts& p = d.parts[i];
      // A point without a year still writes its brackets: the open range `2019/` becomes `[[2019],
      // []]`.
      out += i ? ", [" : "[";
      if (p.has_year) {
        out += std::to_string(p.year);
        if (p.month) out += ", " + std::to_string(p.month);
        // A number's place gives its meaning, so a day needs a month before it: in `[2020, 17]`
        // the 17 would stand in the month's place.
        if (p.month && p.day) out += ", " + std::to_string(p.day);
      }
      out += ']';
    }
    out += ']';
    first = false;
  }
  if (d.circa) {
    out += first ? "" : ", ";
    out += "\"circa\": true";
    first = false;
  }
  if (!d.literal.empty()) {
    out += first ? "" : ", ";
    out += "\"literal\": ";
    quote(out, d.literal);
  }
  out += '}';
}

}  // namespace

std::string write_csl_json(const std::vector<Entry>& entries) {
  std::string out = "[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    out += i ? ",\n  {" : "\n  {";
    // `id` and `type` are written even when empty, so each later member can start with a comma
    // without a check.
    out += "\"id\": ";
    quote(out, e.id);
    out += ", \"type\": ";
    quote(out, e.type);
    for (const auto& [key, value] : e.fields) {
      out += ", ";
      quote(out, key);
      out += ": ";
      quote(out, markup(value));
    }
    for (const auto& [key, list] : e.names) {
      out += ", ";
      quote(out, key);
      out += ": [";
      for (std::size_t k = 0; k < list.size(); ++k) {
        if (k) out += ", ";
        name(out, list[k]);
      }
      out += ']';
    }
    for (const auto& [key, d] : e.dates) {
      out += ", ";
      quote(out, key);
      out += ": ";
      date(out, d);
    }
    out += '}';
  }
  out += entries.empty() ? "]\n" : "\n]\n";
  return out;
}

}  // namespace morvane::csl
