#pragma once
// One processor run: citation requests, then at most one bibliography request, all with
// one style. A bibliography lists the cited entries (hidden ones too) in the style's sort
// order, else in order of first citation, and citation numbers follow it. Each request
// is one note of a note style: positions (first, subsequent, ibid, near-note) follow the
// requests in order. Hooks may answer `position` and `disambiguate` instead.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "morvane/csl/entry.hpp"
#include "morvane/csl/output.hpp"
#include "morvane/csl/style.hpp"

namespace morvane::csl {

enum class Purpose : std::uint8_t { Normal, Prose, Full, Author, Year };

struct CitationItem {
  const Entry* entry = nullptr;
  // A supplement stands in the citation: the output holds a transparent piece with the
  // item's number where the style puts the locator.
  bool locator = false;
  bool hidden = false;
  Purpose purpose = Purpose::Normal;
  // The locator as the caller wrote it: two cites of one entry in a row with the same
  // text make "ibid", with different ones "ibid-with-locator". Left empty, two locators
  // count as different.
  std::string locator_text;
};

struct CitationRequest {
  std::vector<CitationItem> items;
  std::string locale;  // a CSL locale code; empty takes the style's default
};

struct BibliographyRequest {
  std::string locale;
  std::uint32_t offset = 0;  // numbering starts at offset + 1
};

// Answers that override the run's own: the position of a cite, and whether it is
// ambiguous.
struct Hooks {
  std::function<bool(std::string_view position, std::size_t request, std::size_t item)> position;
  std::function<bool(std::size_t request, std::size_t item)> disambiguate;
  // Set by the host to stop the run; looked at before each citation and each entry.
  const std::atomic<bool>* cancel = nullptr;
};

struct RunOutput {
  std::vector<std::vector<Piece>> citations;  // one per request, in order
  std::optional<RenderedBibliography> bibliography;
};

struct RunError {
  std::string message;
};

inline constexpr std::size_t kMaxPieces = 1'000'000;
inline constexpr std::size_t kMaxNames = 10'000;

std::expected<RunOutput, RunError> run(const Style& style,
                                       const std::vector<CitationRequest>& citations,
                                       const std::optional<BibliographyRequest>& bibliography,
                                       const Hooks& hooks = {});

}  // namespace morvane::csl
