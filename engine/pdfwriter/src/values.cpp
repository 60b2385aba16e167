// Configuration, geometry and the small checks of the public values.

#include <algorithm>
#include <cmath>
#include <limits>

#include "morvane/pdfwriter/pdfwriter.hpp"

namespace morvane::pdfw {

std::string_view version_name(PdfVersion v) {
  switch (v) {
    case PdfVersion::Pdf14:
      return "PDF 1.4";
    case PdfVersion::Pdf15:
      return "PDF 1.5";
    case PdfVersion::Pdf16:
      return "PDF 1.6";
    case PdfVersion::Pdf17:
      return "PDF 1.7";
    case PdfVersion::Pdf20:
      return "PDF 2.0";
  }
  // Reached only by a value that is none of the enumerators, such as a cast integer; without it
  // control would run off the end of the function, which is undefined.
  return "PDF 1.7";
}

std::string_view pdfa_name(PdfALevel level) {
  // The level's own value is the index, so the names must stay in the order of the enum's values:
  // a level added or moved there needs the same change here.
  static constexpr std::string_view kNames[] = {"PDF/A-1a", "PDF/A-1b", "PDF/A-2a", "PDF/A-2b",
                                                "PDF/A-2u", "PDF/A-3a", "PDF/A-3b", "PDF/A-3u",
                                                "PDF/A-4",  "PDF/A-4f", "PDF/A-4e"};
  return kNames[static_cast<std::size_t>(level)];
}

std::expected<PdfConformance, std::string> PdfConformance::build(PdfVersion version,
                                                                 std::optional<PdfALevel> pdfa,
                                                                 bool ua1) {
  // The versions each standard allows: PDF/A-1 is PDF 1.4, PDF/A-2 and -3 up to 1.7,
  // PDF/A-4 is 2.0, PDF/UA-1 up to 1.7.
  auto lo = PdfVersion::Pdf14, hi = PdfVersion::Pdf20;
  if (pdfa) {
    // The comparisons lean on the enum's order: the levels of part 1 come first, then parts 2 and
    // 3, then part 4. A level declared out of that order would get the wrong range.
    if (*pdfa <= PdfALevel::A1b) {
      hi = PdfVersion::Pdf14;
    } else if (*pdfa <= PdfALevel::A3u) {
      hi = PdfVersion::Pdf17;
    } else {
      lo = PdfVersion::Pdf20;
    }
  }
  // Taking the smaller keeps the ceiling of 1.4 that PDF/A-1 has already set.
  if (ua1) hi = std::min(hi, PdfVersion::Pdf17);
  // PDF/A-4 with PDF/UA-1 ends here: lo is 2.0 and hi is 1.7. Testing this before the version lets
  // the message blame the pair of standards, since no version would do.
  if (lo > hi)
    return std::unexpected(std::string("the selected standards allow no common PDF version"));
  if (version < lo || version > hi) {
    return std::unexpected(std::string(version_name(version)) +
                           " is not allowed by the selected standards");
  }
  PdfConformance c;
  c.version_ = version;
  c.pdfa_ = pdfa;
  c.ua1_ = ua1;
  return c;
}

std::optional<Size> Size::make(float width, float height) {
  // The comparisons are negated so that NaN, which compares false with everything, is refused too.
  // Infinity is greater than zero and needs the finite test.
  if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
    return std::nullopt;
  return Size{width, height};
}

// The result applies this transform first and o second. Scaling by 2 and then moving by 10 takes x
// = 3 to 16; the other order would give 26.
Transform Transform::then(const Transform& o) const {
  return {o.sx * sx + o.kx * ky, o.ky * sx + o.sy * ky,        o.sx * kx + o.kx * sy,
          o.ky * kx + o.sy * sy, o.sx * tx + o.kx * ty + o.tx, o.ky * tx + o.sy * ty + o.ty};
}

Point Transform::apply(Point p) const {
  return {sx * p.x + kx * p.y + tx, ky * p.x + sy * p.y + ty};
}

bool Path::rect(Rect r) {
  const float x0 = std::min(r.x0, r.x1), x1 = std::max(r.x0, r.x1);
  const float y0 = std::min(r.y0, r.y1), y1 = std::max(r.y0, r.y1);
  // Runs before any point is added, so a refused rectangle leaves the path as it was. Testing the
  // differences also catches finite corners too far apart: from -3e38 to 3e38 the width overflows
  // to infinity.
  if (!(x1 > x0) || !(y1 > y0) || !std::isfinite(x1 - x0) || !std::isfinite(y1 - y0)) return false;
  move_to({x0, y0});
  line_to({x1, y0});
  line_to({x1, y1});
  line_to({x0, y1});
  close();
  return true;
}
void Path::transform(const Transform& t) {
  for (auto& p : points_) p = t.apply(p);
}
Rect Path::bounds() const {
  if (points_.empty()) return {};
  // Starts inside out, so that the first finite point sets all four sides.
  Rect r{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
         -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  for (const auto& p : points_) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    r.x0 = std::min(r.x0, p.x);
    r.y0 = std::min(r.y0, p.y);
    r.x1 = std::max(r.x1, p.x);
    r.y1 = std::max(r.y1, p.y);
  }
  // Still inside out when every point was skipped. A single point passes, as a rectangle of no
  // size at that point.
  if (!(r.x1 >= r.x0)) return {};
  return r;
}

bool mime_valid(std::string_view mime) {
  // RFC 2045: type "/" subtype, each a token; parameters after ";" are allowed.
  auto token_char = [](unsigned char c) {
    return c > 0x20 && c < 0x7F &&
           std::string_view("()<>@,;:\\\"/[]?=").find(static_cast<char>(c)) ==
               std::string_view::npos;
  };
  const auto semi = mime.find(';');
  const auto head = mime.substr(0, semi);
  const auto slash = head.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 >= head.size()) return false;
  auto trimmed_end = head.size();
  while (trimmed_end > slash + 1 && head[trimmed_end - 1] == ' ') --trimmed_end;
  for (std::size_t i = 0; i < trimmed_end; ++i) {
    // Only the first slash is passed over; a second one, as in "a/b/c", is no token character and
    // fails.
    if (i == slash) continue;
    if (!token_char(static_cast<unsigned char>(head[i]))) return false;
  }
  // Trailing spaces are tolerated only in front of a ";", so "text/plain " on its own is refused.
  if (semi == std::string_view::npos) return trimmed_end == head.size();
  // Each parameter is attribute=value, the value a token or a quoted string.
  std::string_view rest = mime.substr(semi + 1);
  while (true) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    const auto eq = rest.find('=');
    // Also refuses a ";" with nothing after it, as in "text/plain;", since no "=" is found.
    if (eq == 0 || eq == std::string_view::npos) return false;
    for (std::size_t i = 0; i < eq; ++i)
      if (!token_char(static_cast<unsigned char>(rest[i]))) return false;
    rest.remove_prefix(eq + 1);
    if (!rest.empty() && rest.front() == '"') {
      const auto close = rest.find('"', 1);
      if (close == std::string_view::npos) return false;
      rest.remove_prefix(close + 1);
    } else {
      std::size_t n = 0;
      while (n < rest.size() && token_char(static_cast<unsigned char>(rest[n]))) ++n;
      // A bare value needs at least one character: "a=" fails, while a="" was accepted by the
      // quoted branch.
      if (n == 0) return false;
      rest.remove_prefix(n);
    }
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest.empty()) return true;
    // After a value only spaces, another parameter or the end may follow, so "a=b c" fails.
    if (rest.front() != ';') return false;
    rest.remove_prefix(1);
  }
}

}  // namespace morvane::pdfw
