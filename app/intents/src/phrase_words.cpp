/*
 * Reduces text to the words a search compares. folded_words passes the text through fold, which
 * strips accents and case, and hands the result to words, which cuts it wherever a character is
 * neither a letter nor a number. No state is kept between calls.
 */
#include "quarnel/app/phrase_words.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace quarnel::app::intents {

std::string fold(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_SUCCESS(status)) {
    icu::UnicodeString decomposed = nfd->normalize(u, status);
    if (U_SUCCESS(status)) u = std::move(decomposed);
  }
  // Accents are the non-spacing marks the decomposition set apart.
  icu::UnicodeString bare;
  for (std::int32_t i = 0; i < u.length();) {
    const UChar32 c = u.char32At(i);
    if (!(U_GET_GC_MASK(c) & U_GC_MN_MASK)) bare.append(c);
    i += U16_LENGTH(c);
  }
  // Full folding can lengthen the text: “ß” becomes “ss”, so “Straße” and “STRASSE” end up equal.
  bare.foldCase(U_FOLD_CASE_DEFAULT);
  std::string out;
  bare.toUTF8String(out);
  return out;
}

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  // U8_NEXT works with 32-bit offsets, so bytes past INT32_MAX are left out.
  const auto length = static_cast<std::int32_t>(
      std::min<std::size_t>(text.size(), static_cast<std::size_t>(INT32_MAX)));
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    // U8_NEXT gives a negative c for ill-formed bytes, which then end a word as punctuation does.
    if (c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK))) {
      word.append(
          text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    } else if (!word.empty()) {
      out.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

std::vector<std::string> folded_words(std::string_view text) { return words(fold(text)); }

}  // namespace quarnel::app::intents
