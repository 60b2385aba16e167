/*
 * Builds repeatable filler text by drawing words from a fixed table with a generator of constant
 * seed, so equal sizes give the same string. Sentences are added whole until the requested size is
 * reached. The result is therefore usually a little longer than asked and ends in a space, while a
 * request for 0 bytes gives an empty string.
 */
#pragma once
// Deterministic English prose of common words, for the paragraph benchmarks.

#include <cctype>
#include <iterator>
#include <random>
#include <string>

namespace bench {

// Deterministic prose of common words, sentences of 6 to 20 of them.
inline std::string prose(std::size_t bytes) {
  // The table's length is the modulus of the word draw, so adding or removing an entry changes
  // nearly the whole text and makes timings taken before and after incomparable.
  static const char* const kWords[] = {
      "the",    "of",      "and",        "to",       "in",      "is",    "was",   "that",
      "for",    "it",      "with",       "as",       "his",     "on",    "be",    "at",
      "by",     "had",     "this",       "not",      "but",     "from",  "have",  "they",
      "which",  "one",     "you",        "were",     "her",     "all",   "she",   "there",
      "would",  "their",   "we",         "him",      "been",    "has",   "when",  "who",
      "will",   "more",    "no",         "if",       "out",     "so",    "said",  "what",
      "up",     "its",     "about",      "into",     "than",    "them",  "can",   "only",
      "other",  "new",     "some",       "could",    "time",    "these", "two",   "may",
      "then",   "first",   "any",        "like",     "now",     "my",    "such",  "over",
      "man",    "our",     "even",       "most",     "made",    "after", "also",  "did",
      "many",   "before",  "must",       "through",  "years",   "where", "much",  "your",
      "way",    "well",    "down",       "should",   "because", "each",  "just",  "those",
      "people", "house",   "water",      "office",   "afflict", "fjord", "Waves", "Today",
      "AVATAR", "quickly", "typography", "paragraph"};
  // The output of mt19937 is fixed by the standard, and plain remainders keep it so; the standard
  // distributions may differ between libraries.
  std::mt19937 rng(11);
  std::string out;
  out.reserve(bytes + 64);
  while (out.size() < bytes) {
    const std::size_t n = 6 + rng() % 15;
    for (std::size_t i = 0; i < n; ++i) {
      std::string w = kWords[rng() % std::size(kWords)];
      if (i == 0) w[0] = static_cast<char>(std::toupper(w[0]));
      out += w;
      // Each word takes exactly one further draw here, since only the chosen branch runs.
      out += i + 1 == n ? (rng() % 5 == 0 ? "? " : ". ") : (rng() % 9 == 0 ? ", " : " ");
    }
  }
  return out;
}

}  // namespace bench
