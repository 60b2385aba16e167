// libFuzzer target: any bytes as a search phrase, folded and split into words, and matched
// against a catalog of one document; and as an action's name and argument.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quarnel/app/document_catalog.hpp"
#include "quarnel/app/intent_actions.hpp"
#include "quarnel/app/phrase_words.hpp"
#include "quarnel/app/stub_core.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace intents = quarnel::app::intents;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)intents::folded_words(bytes);
  static quarnel::app::core_api::StubCore core;
  intents::DocumentCatalog catalog(
      core,
      {.read = [](const std::string&) { return std::optional<std::string>("# Café"); },
       .modified = [](const std::string&) { return std::optional<intents::Date>(intents::Date{}); },
       .is_available = [](const std::string&) { return true; },
       .covered = {},
       .watch = {},
       .title_threads = 0});
  catalog.register_sources(
      {{intents::CatalogSection::recent, [] {
          return std::vector<intents::CatalogCandidate>{{"/docs/Café Notes.md", "docs", {}, false}};
        }}});
  (void)catalog.matches(bytes, 5);
  (void)catalog.entry(std::string(bytes));
  // An action's name and argument as the bus hands them over: split at the first newline.
  const std::size_t cut = bytes.find('\n');
  (void)intents::check_invocation(bytes.substr(0, cut),
                                  cut == std::string_view::npos
                                      ? std::nullopt
                                      : std::optional<std::string_view>(bytes.substr(cut + 1)),
                                  false);
  return 0;
}
