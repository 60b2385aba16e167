/*
 * Indexes font faces by lowercased family and picks the one nearest to a requested variant, either
 * within a named family or, for fallback, among the faces that cover a character. Both searches
 * rank faces with distance(), which compares style, stretch and weight and treats the width and
 * weight axes of a face as ranges it can reach. push() fills the book and drops the cached hash;
 * hash128() rebuilds it on demand, and select_fallback() uses it to tell whether a remembered
 * answer still fits before it runs search_fallback(). Ids are positions in infos_, so they follow
 * the order of pushing.
 */
#include "morvane/library/text/book.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <cmath>
#include <memory>

namespace morvane::library::text {
namespace {

// Without axes, equal styles are 0 apart, Italic and Oblique 1, and Normal against either of them
// 2. The axes then adjust this for slanted requests; a request for Normal keeps the plain
// distance.
std::uint8_t style_distance(FontStyle face, FontStyle req, const StandardAxes& axes) {
  std::uint8_t d = face == req                                               ? 0
                   : (face != FontStyle::Normal && req != FontStyle::Normal) ? 1
                                                                             : 2;
  if (axes.ital) {
    if (req == FontStyle::Italic)
      d = 0;
    else if (req == FontStyle::Oblique)
      d = face == FontStyle::Oblique ? 0 : 1;
  }
  // Runs after the ital step so that a 0 reached there survives: an Italic request on a Normal
  // face drops from 2 to 1 with slnt alone, but stays 0 when the face has ital too.
  if (axes.slnt) {
    if (req == FontStyle::Oblique)
      d = 0;
    else if (req == FontStyle::Italic)
      d = d != 0 ? 1 : 0;
  }
  return d;
}

// With a wdth axis the distance is the gap to the nearer end of its range, and 0 inside it: for an
// axis of 75 to 125, a request of 1.5 is 0.25 away.
double stretch_distance(FontStretch face, FontStretch req, const StandardAxes& axes) {
  double d = 0;
  if (!axes.wdth) {
    d = std::abs(face.ratio() - req.ratio());
  } else {
    // The axis counts in percent while ratio() is a fraction, so 75 becomes 0.75 before the two
    // are compared.
    const double lo = FontStretch::from_ratio(axes.wdth->min / 100.0).ratio();
    const double hi = FontStretch::from_ratio(axes.wdth->max / 100.0).ratio();
    if (req.ratio() < lo)
      d = std::abs(lo - req.ratio());
    else if (req.ratio() < hi)
      d = 0;
    else
      d = std::abs(req.ratio() - hi);
  }
  // NaN is unordered against every number and would make the ranking of faces inconsistent, so it
  // counts as no distance.
  return std::isnan(d) ? 0 : d;
}

FontWeight weight_of_axis_value(float v) {
  // The negated test sends NaN to 0 along with the negatives. Clamping has to come before the
  // cast, since converting a float outside the range of uint16_t is undefined.
  const float c = !(v >= 0) ? 0.0f : v > 65535.0f ? 65535.0f : v;
  return FontWeight::from_number(static_cast<std::uint16_t>(c));
}

std::uint16_t weight_distance(FontWeight face, FontWeight req, const StandardAxes& axes) {
  if (!axes.wght)
    return static_cast<std::uint16_t>(face.value > req.value ? face.value - req.value
                                                             : req.value - face.value);
  const std::uint16_t lo = weight_of_axis_value(axes.wght->min).value;
  const std::uint16_t hi = weight_of_axis_value(axes.wght->max).value;
  if (req.value < lo) return static_cast<std::uint16_t>(lo - req.value);
  // The upper end itself falls through to the last line and still gives 0. There req is at least
  // hi, so the subtraction cannot go below zero; for an axis of 300 to 700, a request of 900 gives
  // 200.
  if (req.value < hi) return 0;
  return static_cast<std::uint16_t>(req.value - hi);
}

// The words of a family name by the Unicode word boundaries, only those holding a
// letter or a digit.
std::vector<std::string> family_words(std::string_view name) {
  std::vector<std::string> words;
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
  // Without a break iterator the name has no words, so the fallback search goes on with zero
  // shared words.
  if (U_FAILURE(status) || !it) return words;
  it->setText(text);
  std::int32_t start = it->first();
  // The segments between boundaries include the spaces and punctuation, which the letter or number
  // test drops: "Noto Sans" yields three segments and two words.
  for (std::int32_t end = it->next(); end != icu::BreakIterator::DONE;
       start = end, end = it->next()) {
    // This is a read-only view into the buffer of text, so text must stay alive and unchanged
    // while word is used.
    const icu::UnicodeString word = text.tempSubStringBetween(start, end);
    bool keep = false;
    for (std::int32_t i = 0; i < word.length() && !keep;) {
      const UChar32 c = word.char32At(i);
      // The N mask takes in letter numbers and other numbers, such as Roman numerals and
      // fractions, besides decimal digits.
      keep = u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
      i += U16_LENGTH(c);
    }
    if (!keep) continue;
    std::string out;
    word.toUTF8String(out);
    words.push_back(std::move(out));
  }
  return words;
}

// Words are compared exactly, case included, and counting stops at the first difference: "Noto
// Sans Mono" and "Noto Serif Mono" share one.
std::size_t shared_leading_words(std::string_view a, std::string_view b) {
  const auto wa = family_words(a), wb = family_words(b);
  std::size_t n = 0;
  while (n < wa.size() && n < wb.size() && wa[n] == wb[n]) ++n;
  return n;
}

std::optional<char32_t> first_visible(std::string_view text) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto n = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < n;) {
    UChar32 c = 0;
    // The macro moves i past the sequence itself, which is why the loop has no increment, and sets
    // c negative for a broken one.
    U8_NEXT(p, i, n, c);
    if (c < 0) continue;  // text is UTF-8; a broken sequence covers nothing
    if (!u_isUWhiteSpace(c) && !is_default_ignorable(static_cast<char32_t>(c)))
      return static_cast<char32_t>(c);
  }
  return std::nullopt;
}

}  // namespace

VariantDistance distance(const FontInfo& info, const FaceVariant& request) {
  const StandardAxes axes = StandardAxes::parse(info.axes);
  return VariantDistance{style_distance(info.variant.style, request.style, axes),
                         stretch_distance(info.variant.stretch, request.stretch, axes),
                         weight_distance(info.variant.weight, request.weight, axes)};
}

// The root locale keeps the keys of families_ the same on every machine; under a Turkish locale
// "I" would become a dotless i.
std::string lower_family(std::string_view family) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(family.data(), static_cast<std::int32_t>(family.size())));
  s.toLower(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

utils::Hash128 FontBook::hash128() const {
  utils::Hash128 cached = hash_.get();
  // A default Hash128 marks the hash as not yet computed. The faces are hashed in book order,
  // which matters because ids are positions.
  if (cached != utils::Hash128{}) return cached;
  utils::StableHasher h;
  h.write_u64(infos_.size());
  for (const auto& info : infos_) info.hash(h);
  cached = h.finish128();
  hash_.set(cached);
  return cached;
}

void FontBook::push(FontInfo info) {
  hash_.reset();
  const std::size_t index = infos_.size();
  // The index is taken before infos_ grows, and the family is read before info is moved from on
  // the next line.
  families_[lower_family(info.family)].push_back(index);
  infos_.push_back(std::move(info));
}

std::optional<std::size_t> FontBook::select(std::string_view family,
                                            const FaceVariant& variant) const {
  // The lookup is exact, so family must already be in the form lower_family() gives.
  auto it = families_.find(family);
  if (it == families_.end()) return std::nullopt;
  std::optional<std::size_t> best;
  VariantDistance best_key;
  for (std::size_t id : it->second) {
    const VariantDistance key = distance(infos_[id], variant);
    const bool variable = infos_[id].flags.has(FaceFlags::kVariable);
    // At equal distance a variable face replaces a static one; otherwise the face pushed first
    // stays. best_key means nothing until best is set, hence the test of best first.
    if (!best || key < best_key ||
        (key == best_key && variable && !infos_[*best].flags.has(FaceFlags::kVariable))) {
      best = id;
      best_key = key;
    }
  }
  return best;
}

std::optional<std::size_t> FontBook::select_fallback(const FontInfo* like,
                                                     const FaceVariant& variant,
                                                     std::string_view text) const {
  // Only this character decides, so the chosen face need not cover the rest of the text. Blank
  // text gets no fallback.
  const auto c = first_visible(text);
  if (!c) return std::nullopt;
  // The search walks the whole book, and its answer rests only on the book, what it reads
  // of the face to be like (its flags and family), the variant and the character: many
  // small pieces of text (numbers, markers, entries) ask the same, so each thread keeps
  // its last few answers. The like face is kept by value, as it may go while the entry
  // stays; the book by address and hash, as another book may come at the same address.
  struct Answer {
    const FontBook* book = nullptr;
    utils::Hash128 book_hash{};
    bool like = false;
    FaceFlags like_flags{};
    std::string like_family;
    FaceVariant variant{};
    char32_t c = 0;
    std::optional<std::size_t> index;
  };
  constexpr std::size_t kAnswers = 8;
  thread_local std::array<Answer, kAnswers> answers{};
  thread_local std::size_t next = 0;
  // push() changes a book in place, so the address alone would let stale answers through.
  const utils::Hash128 book_hash = hash128();
  // A search that found nothing is remembered as well, as an empty index. Unused entries hold a
  // null book and cannot match.
  for (const Answer& a : answers)
    if (a.book == this && a.c == *c && a.variant == variant && a.like == (like != nullptr) &&
        (like == nullptr || (a.like_flags == like->flags && a.like_family == like->family)) &&
        a.book_hash == book_hash)
      return a.index;
  const auto index = search_fallback(like, variant, *c);
  answers[next] = Answer{this,
                         book_hash,
                         like != nullptr,
                         like != nullptr ? like->flags : FaceFlags{},
                         like != nullptr ? like->family : std::string(),
                         variant,
                         *c,
                         index};
  // The slots are refilled in turn, so the ninth new answer overwrites the first.
  next = (next + 1) % kAnswers;
  return index;
}

std::optional<std::size_t> FontBook::search_fallback(const FontInfo* like,
                                                     const FaceVariant& variant, char32_t c) const {
  struct Key {
    bool mono_differs = false, serif_differs = false;
    std::size_t shared_words = 0;  // larger first
    std::size_t family_len = 0;
    VariantDistance dist;
    // Compared left to right, smaller first. The complement turns more shared words into a smaller
    // number, so two shared words beat one.
    auto order() const {
      return std::make_tuple(mono_differs, serif_differs, ~shared_words, family_len, dist);
    }
  };
  std::optional<std::size_t> best;
  Key best_key;
  for (std::size_t id = 0; id < infos_.size(); ++id) {
    const FontInfo& info = infos_[id];
    if (!info.coverage.contains(c)) continue;
    Key key;
    // Without a face to be like, these fields stay equal for all candidates and the variant
    // distance alone decides. With one, a shorter family breaks ties in shared words: next to
    // "Noto Sans Arabic", "Noto Sans" beats "Noto Sans Thai".
    if (like) {
      key.mono_differs =
          info.flags.has(FaceFlags::kMonospace) != like->flags.has(FaceFlags::kMonospace);
      key.serif_differs = info.flags.has(FaceFlags::kSerif) != like->flags.has(FaceFlags::kSerif);
      key.shared_words = shared_leading_words(info.family, like->family);
      key.family_len = info.family.size();
    }
    key.dist = distance(info, variant);
    const bool variable = info.flags.has(FaceFlags::kVariable);
    const auto ko = key.order(), bo = best_key.order();
    if (!best || ko < bo ||
        (ko == bo && variable && !infos_[*best].flags.has(FaceFlags::kVariable))) {
      best = id;
      best_key = key;
    }
  }
  return best;
}

}  // namespace morvane::library::text
