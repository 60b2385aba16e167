// The speed rules, the stored settings and the voice preview.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <unistd.h>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/read_aloud_settings.hpp"
#include "quarnel/app/voice_preview.hpp"

namespace quarnel::app::readaloud {
namespace {

namespace fs = std::filesystem;
namespace key = settings::defaults::key;

// Each row sends one raw speed through all three functions; label() and synthesizer_rate() get the
// untidied value too, which shows that they normalise for themselves.
TEST(read_aloud_rules, SpeedsAreTidiedShownAndHandedToTheSynthesiser) {
  struct Case {
    double in;
    double normalized;
    const char* label;
    int synthesizer;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The halves 1.25 and 0.75 round up to 1.3 and 0.8. The last column is 100 times log2 of the
  // tidied speed: log2(1.5) is about 0.585, hence 58, and log2(0.8) about -0.322, hence -32.
  const Case cases[] = {
      {1.04, 1.0, "1\u00d7", 0},      {1.25, 1.3, "1.3\u00d7", 38},  {0.26, 0.5, "0.5\u00d7", -100},
      {0.24, 0.5, "0.5\u00d7", -100}, {7, 2.0, "2\u00d7", 100},      {nan, 0.5, "0.5\u00d7", -100},
      {1.96, 2.0, "2\u00d7", 100},    {0.75, 0.8, "0.8\u00d7", -32}, {1.5, 1.5, "1.5\u00d7", 58},
      {-3, 0.5, "0.5\u00d7", -100},
  };
  for (const auto& c : cases) {
    // Names the raw speed in a failure, since all rows share the same three checks.
    SCOPED_TRACE(c.in);
    EXPECT_DOUBLE_EQ(rules::normalized(c.in), c.normalized);
    EXPECT_EQ(rules::label(c.in), c.label);
    EXPECT_EQ(rules::synthesizer_rate(c.in), c.synthesizer);
  }
}

// A settings store in a directory of its own; the process id keeps test processes running side by
// side apart.
struct Store : testing::Test {
  fs::path dir = fs::temp_directory_path() / ("qnv-readaloud-rules-" + std::to_string(getpid()));
  runtime::ManualExecutor main;
  std::unique_ptr<settings::DefaultsStore> defaults =
      std::make_unique<settings::DefaultsStore>(dir / "defaults.json", main);
  ~Store() override {
    // Members are destroyed after the destructor's body, so without this reset the store would
    // outlive its directory.
    defaults.reset();
    fs::remove_all(dir);
  }
};

// The values are written straight to the store, without tidying, so the rounding and clamping seen
// here happen on reading.
TEST_F(Store, StoredSpeedAndWordHighlighting) {
  EXPECT_DOUBLE_EQ(rules::rate(*defaults), 1.0);
  EXPECT_TRUE(rules::highlights_words(*defaults));
  defaults->set_number(key::read_aloud_rate, 1.44);
  EXPECT_DOUBLE_EQ(rules::rate(*defaults), 1.4);
  defaults->set_number(key::read_aloud_rate, 3.0);
  EXPECT_DOUBLE_EQ(rules::rate(*defaults), 2.0);
  // A string under the speed's key reads as no number, which gives the default and not an error.
  defaults->set_string(key::read_aloud_rate, "fast");
  EXPECT_DOUBLE_EQ(rules::rate(*defaults), 1.0);
  defaults->set_bool(key::read_aloud_highlight_words, false);
  EXPECT_FALSE(rules::highlights_words(*defaults));
  // Likewise "no" is not a boolean, so highlighting falls back to on.
  defaults->set_string(key::read_aloud_highlight_words, "no");
  EXPECT_TRUE(rules::highlights_words(*defaults));
}

// Emma is dropped for her language and Xaver because "DE" differs in case. The two Annas keep
// their order, de-DE before de-AT, which a sort that is not stable could swap.
TEST(read_aloud_rules, VoicesOfTheLocalesLanguageFromZToA) {
  const std::vector<Voice> all = {{"a1", "Anna", "de-DE"},
                                  {"z1", "Zora", "de"},
                                  {"e1", "Emma", "en-GB"},
                                  {"a2", "Anna", "de-AT"},
                                  {"x1", "Xaver", "DE"}};
  std::vector<std::string> ids;
  for (const auto& v : rules::offered_voices(all, rules::locale_language("de_DE.UTF-8")))
    ids.push_back(v.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"z1", "a1", "a2"}));
  EXPECT_EQ(rules::locale_language("C"), "en");
  EXPECT_EQ(rules::locale_language(nullptr), "en");
  EXPECT_EQ(rules::locale_language("pt_BR"), "pt");
  EXPECT_EQ(rules::voice_title(all[0]), "Anna (de-DE)");
}

// The log holds both the cuts and the sentences, so it checks their order as well: play() cuts
// whatever is being said before each sample, the first included.
TEST(voice_preview, SpeaksTheSampleUnlessADocumentIsRead) {
  bool reading = false;
  std::vector<std::string> log;
  VoicePreview preview(
      {[&] { return reading; },
       [&](const std::string& text, const std::optional<std::string>& voice, double rate) {
         log.push_back(text + "|" + voice.value_or("system") + "|" + rules::label(rate));
       },
       [&] { log.push_back("cut"); },
       [](const std::string& id) -> std::optional<std::string> {
         if (id == "en-gb") return "English (Great Britain)";
         return std::nullopt;
       }});
  // This id has no name, so the system voice speaks.
  preview.play("unknown", 1.0);
  preview.play("en-gb", 1.25);
  preview.play("", 0.5);
  reading = true;
  // Refused before the cut, so the log gains nothing.
  preview.play("en-gb", 1.0);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "cut",
                     "This is your system voice, reading at 1\u00d7.|system|1\u00d7",
                     "cut",
                     "This is English (Great Britain), reading at 1.3\u00d7.|en-gb|1.3\u00d7",
                     "cut",
                     "This is your system voice, reading at 0.5\u00d7.|system|0.5\u00d7",
                 }));
}

}  // namespace
}  // namespace quarnel::app::readaloud
