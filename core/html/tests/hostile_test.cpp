// Hostile and malformed input through the sanitiser and the finishing pass: what comes out
// is only what the configuration allows, cleaning again changes nothing, and bad input
// takes bounded time.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "quarnel/html/finish.hpp"
#include "quarnel/html/rawhtml.hpp"
#include "quarnel/html/sanitize.hpp"
#include "quarnel/testing/hostile.hpp"
#include "quarnel/testing/suites.hpp"

namespace sz = quarnel::html;
namespace hostile = quarnel::testing::hostile;

namespace {

// Names are compared exactly, so only lower-case spellings count. A srcset value is later judged
// as one URL, not split into its candidates.
bool is_url_attribute(std::string_view name) {
  return name == "href" || name == "src" || name == "cite" || name == "action" ||
         name == "formaction" || name == "data" || name == "poster" || name == "background" ||
         name == "srcset" || name == "xlink:href";
}

// The serialiser writes control characters as "&#xHH;"; the browser reads them back.
std::string decode_controls(std::string_view value) {
  // Only the six-character form is decoded: "java&#x09;script:x" becomes "java", a tab and
  // "script:x". A longer reference such as "&#x1F600;" has no semicolon at offset 5 and is copied
  // byte by byte.
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value.substr(i, 3) == "&#x" && i + 6 <= value.size() && value[i + 5] == ';') {
      out += static_cast<char>(std::stoi(std::string(value.substr(i + 3, 2)), nullptr, 16));
      // Together with the loop's own increment this passes all six characters of the reference.
      i += 5;
    } else {
      out += value[i];
    }
  }
  return out;
}

// Reads the output back with the tag scanner: every element and attribute is one the
// configuration allows.
void expect_only_allowed(const sz::Config& c, const std::string& out, std::string_view input) {
  // A comment would not show up in the tag checks below, so its opening is searched for in the
  // text.
  EXPECT_EQ(out.find("<!--"), std::string::npos) << input;
  for (const auto& tag : sz::tags(out))
    EXPECT_TRUE(c.elements.contains(tag.name)) << tag.name << " in " << out;
  for (const auto& [tag, attrs] : sz::raw_tags(out)) {
    for (const auto& a : attrs) {
      EXPECT_FALSE(a.name.starts_with("on")) << out;
      EXPECT_NE(a.name, "style") << out;
      EXPECT_NE(a.name, "srcdoc") << out;
      if (is_url_attribute(a.name)) {
        // The value is decoded before its scheme is read, so a control character inside the scheme
        // is judged as a browser would see it.
        const std::string scheme = sz::url_scheme(decode_controls(a.value));
        // An empty scheme passes, so a URL without one is accepted; any other must be in the
        // configuration's list.
        EXPECT_TRUE(scheme.empty() || c.url_schemes.contains(scheme)) << a.value << " in " << out;
      }
    }
  }
}

// The mutation test's expected total depends on there being four entries here.
const sz::Shared* const kAll[] = {&sz::SANITIZER, &sz::MATERIAL_SANITIZER, &sz::SVG_SANITIZER,
                                  &sz::TEXT_ONLY};

}  // namespace

TEST(Hostile, OnlyAllowedMarkupSurvives) {
  for (const sz::Shared* config : {&sz::SANITIZER, &sz::MATERIAL_SANITIZER}) {
    for (const auto payload : hostile::kPayloads) {
      const std::string out = config->clean(hostile::with_net(payload, "http://127.0.0.1:9"));
      expect_only_allowed(config->get(), out, payload);
      // Finished output is held to a narrower rule than cleaned output: no event handler
      // attributes and no javascript scheme, with no check against the configuration's lists.
      const std::string finished = quarnel::html::finish(out, quarnel::html::Style::Preview);
      for (const auto& [tag, attrs] : sz::raw_tags(finished)) {
        for (const auto& a : attrs) {
          EXPECT_FALSE(a.name.starts_with("on")) << finished;
          if (is_url_attribute(a.name)) {
            EXPECT_NE(sz::url_scheme(a.value), "javascript") << finished;
          }
        }
      }
    }
  }
}

TEST(Hostile, CleaningIsIdempotent) {
  std::vector<std::string> inputs = quarnel::testing::suite_texts();
  // Taken before the payloads are appended, so the message can tell suite texts from hostile ones.
  const std::size_t from_suite = inputs.size();
  for (const auto payload : hostile::kPayloads)
    inputs.push_back(hostile::with_net(payload, "http://127.0.0.1:9"));
  std::size_t checked = 0;
  for (const sz::Shared* config : kAll)
    for (const auto& in : inputs) {
      const std::string once = config->clean(in);
      const std::string twice = config->clean(once);
      EXPECT_EQ(twice, once) << in;
      ++checked;
    }
  std::cout << "checked " << checked << " cleanings (" << from_suite << " suite texts)\n";
}

TEST(Hostile, BadInputTakesBoundedTime) {
  std::vector<std::string> inputs;
  // About 200,000 nested elements, none closed.
  std::string divs;
  while (divs.size() < 1'000'000) divs += "<div>";
  inputs.push_back(divs);
  std::string attributes = "<p ";
  // Every name differs, so none can be dropped early as a duplicate.
  for (int i = 0; i < 100'000; ++i) attributes += "a" + std::to_string(i) + "=1 ";
  inputs.push_back(attributes + ">x</p>");
  std::string comment = "<!--";
  for (int i = 0; i < 100'000; ++i) comment += "<p>x</p>";
  inputs.push_back(comment);
  std::string entities;
  // NUL, both ends of the surrogate range and the first value past U+10FFFF: none is a valid
  // character.
  for (int i = 0; i < 100'000; ++i) entities += "&#0;&#xD800;&#xDFFF;&#x110000;x";
  entities += std::string(1000, '\0');
  inputs.push_back(entities);
  std::string unclosed;
  // 50,000 start tags left open, with links inside links and tables inside cells, which HTML
  // parsing has to repair.
  for (int i = 0; i < 10'000; ++i) unclosed += "<b><i><a href=x><table><td>";
  inputs.push_back(unclosed);
  inputs.push_back(std::string(1'000'000, '<'));
  // Not valid UTF-8: 0xFF, 0xFE and 0xC0 never occur in it, ED A0 80 would encode a surrogate, and
  // F4 90 80 80 would encode U+110000.
  inputs.push_back("\xff\xfe<p \xc0 title=\"\xed\xa0\x80\">\xf4\x90\x80\x80</p>");

  for (const auto& in : inputs) {
    for (const sz::Shared* config : kAll) (void)config->clean(in);
    (void)sz::text_only(in);
    (void)sz::clean_svg(in);
    (void)quarnel::html::finish(in, quarnel::html::Style::Preview);
    (void)sz::raw_tags(in);
    std::vector<std::string> nodes{in};
    quarnel::html::close_raw_text(nodes);
    quarnel::html::bound(nodes);
  }
  // NUL and lone surrogates come out as U+FFFD, never as the bytes themselves.
  const std::string out = sz::SANITIZER.clean("a&#0;b&#xD800;c");
  // The literal is split because a hex escape takes every hex digit after it, and b and c are hex
  // digits: "\xBDb" would be read as one escape.
  EXPECT_EQ(out,
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD"
            "c");
}

TEST(Hostile, MutatedFragmentsStayClean) {
  // Random edits of the hostile set (a fixed seed, so a failure repeats): whatever the
  // parser makes of them, the output holds only allowed markup and cleans to itself.
  std::uint64_t seed = 0x9E3779B97F4A7C15u;
  // A xorshift generator: its state must never be zero, or it would stay zero. The result runs
  // from 0 to bound - 1, so bound must not be zero.
  auto next = [&seed](std::size_t bound) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return static_cast<std::size_t>(seed % bound);
  };
  const std::string_view pieces[] = {
      "<",           ">",        "\"",          "'",       "=",          "/",
      "!--",         "-->",      "&",           "&#",      ";",          " ",
      "\n",          "\t",       "<svg>",       "<math>",  "</p>",       "<table>",
      "<td>",        "<a href=", "javascript:", "<style>", "</style>",   "<noscript>",
      "<![CDATA[",   "]]>",      "<select>",    "\0",      "<template>", "<textarea>",
      "<plaintext>", "<xmp>",    "<qnv-tab ",   "<pre>"};
  int checked = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text = hostile::with_net(hostile::kPayloads[next(hostile::kPayloads.size())],
                                         "http://127.0.0.1:9");
    for (int edits = 1 + static_cast<int>(next(4)); edits > 0; --edits) {
      // The position may equal the size, which insert, erase and substr accept; one further would
      // throw. The added one also keeps the bound above zero once edits have emptied the text.
      const std::size_t at = next(text.size() + 1);
      switch (next(3)) {
        case 0:
          text.insert(at, pieces[next(std::size(pieces))]);
          break;
        case 1:
          // Removes up to seven bytes, fewer at the end of the text, and may cut a tag or a
          // character in half.
          text.erase(at, next(8));
          break;
        default:
          // substr returns a copy, so inserting into the same string is sound; repeating up to 15
          // bytes yields duplicated or nested fragments.
          text.insert(at, text.substr(next(text.size() + 1), next(16)));
          break;
      }
    }
    for (const sz::Shared* config : kAll) {
      const std::string once = config->clean(text);
      ASSERT_EQ(config->clean(once), once) << text;
      if (config == &sz::SANITIZER) expect_only_allowed(config->get(), once, text);
      ++checked;
    }
  }
  // 3000 rounds times the four configurations; changing either number means changing this one.
  EXPECT_EQ(checked, 12000);
}
