/*
 * Follows an icon from its shortcode name to its SVG, and an emoji from its name to its
 * characters, down to the ZIP index that holds both. Names are first turned into archive paths by
 * form alone; only the lookups after that ask whether the entry exists. The layout test goes the
 * other way, from the stored paths back to names, so that no file is out of reach. The last tests
 * hand the index cut and altered bytes and expect reads to yield nothing.
 */
#include "quarnel/extras/icons.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <thread>
#include <vector>

#include "icon_data.hpp"
#include "zip_index.hpp"

namespace quarnel::extras {
namespace {

// These are rules of form, not of existence. An octicons name must end in size 16 or 24, a
// fontawesome name needs a known style folder, and upper case, underscores, dots and empty parts
// are refused.
TEST(Icons, PathsOfNames) {
  struct Case {
    std::string_view name;
    std::optional<std::string_view> path;
  } cases[] = {
      {"material-account", "material/account.svg"},
      {"simple-github", "simple/github.svg"},
      {"octicons-alert-16", "octicons/alert-16.svg"},
      {"octicons-alert-24", "octicons/alert-24.svg"},
      {"fontawesome-solid-house", "fontawesome/solid/house.svg"},
      {"fontawesome-brands-github", "fontawesome/brands/github.svg"},
      {"fontawesome-regular-bell", "fontawesome/regular/bell.svg"},
      {"octicons-alert", std::nullopt},
      {"octicons-16", std::nullopt},
      {"octicons-alert-32", std::nullopt},
      {"fontawesome-light-house", std::nullopt},
      {"fontawesome-solid-", std::nullopt},
      {"fontawesome-solid", std::nullopt},
      {"material-", std::nullopt},
      {"material", std::nullopt},
      {"Material-account", std::nullopt},
      {"material-Account", std::nullopt},
      {"material_account", std::nullopt},
      {"other-account", std::nullopt},
      {"material-../x", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(icon_path(c.name), c.path) << c.name;
  // "material-" has 9 characters, so 91 more give a name of 100, the longest accepted; 101 is
  // refused.
  std::string longest = "material-" + std::string(91, 'a');
  EXPECT_EQ(icon_path(longest), "material/" + std::string(91, 'a') + ".svg");
  EXPECT_EQ(icon_path(longest + "a"), std::nullopt);
}

TEST(Icons, ArchiveLookups) {
  for (std::string_view name :
       {"material-account", "simple-github", "octicons-alert-16", "octicons-alert-24",
        "fontawesome-solid-house", "fontawesome-brands-github", "fontawesome-regular-bell"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(is_icon(name));
    std::optional<std::string> svg = icon_svg(name);
    ASSERT_TRUE(svg);
    EXPECT_TRUE(svg->starts_with("<svg "));
    EXPECT_TRUE(svg->ends_with("</svg>"));
    EXPECT_NE(svg->find("xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    EXPECT_NE(svg->find("viewBox="), std::string::npos);
  }
  // Font Awesome's attribution stays inside each of its icons.
  EXPECT_NE(icon_svg("fontawesome-solid-house")->find("<!--! Font Awesome Free"),
            std::string::npos);
  EXPECT_NE(icon_svg("material-account")->find("viewBox=\"0 0 24 24\""), std::string::npos);

  // Misses of different kinds: a well-formed name without an entry, a size that is not taken, a
  // brand icon asked for in the solid style, and an empty stem.
  for (std::string_view name :
       {"material-no-such-icon-here", "octicons-alert-12", "fontawesome-solid-github", "simple-"})
    EXPECT_FALSE(is_icon(name)) << name;
  // entry takes archive paths, and a folder is not an entry, with or without its slash.
  EXPECT_FALSE(entry("material"));
  EXPECT_FALSE(entry("material/"));
  EXPECT_FALSE(entry(""));
  EXPECT_FALSE(icon_svg("bad_name"));
}

TEST(Icons, EmojiTable) {
  EXPECT_EQ(emoji("+1"), "\U0001F44D");
  // The tone is a second code point after the thumb, so the value is two characters long.
  EXPECT_EQ(emoji("+1_tone3"), "\U0001F44D\U0001F3FD");
  EXPECT_EQ(emoji("thumbsup"), "\U0001F44D");
  EXPECT_EQ(emoji("us"), "\U0001F1FA\U0001F1F8");
  // A character shown as text by default keeps its emoji selector.
  EXPECT_EQ(emoji("heart"), "\u2764\uFE0F");
  EXPECT_EQ(emoji("smile"), "\U0001F604");
  // Lookup is case-sensitive, and the tones stop before 6.
  for (std::string_view missing : {"", "no_such_emoji", "Smile", "+1_tone6"})
    EXPECT_FALSE(emoji(missing)) << missing;

  // Every name and value has the table's form.
  std::optional<std::string> table = entry("emoji.json");
  ASSERT_TRUE(table);
  EXPECT_TRUE(table->starts_with("{\""));
}

TEST(Icons, MarkerElements) {
  EXPECT_EQ(element("material-account"), "<qnv-icon data-name=\"material-account\"></qnv-icon>");
  EXPECT_EQ(marker_name(element("material-account")), "material-account");
  // Only the form of the name counts here; "x" is no icon and is still read back.
  EXPECT_EQ(marker_name(element("x")), "x");
  // A marker must match byte for byte what element writes: a doubled space, an extra attribute, a
  // trailing space or a cut end tag each make it plain HTML. The name inside must be valid as
  // well.
  for (std::string_view bad : {
           "<qnv-icon  data-name=\"material-account\"></qnv-icon>",
           "<qnv-icon data-name=\"material-account\" class=\"x\"></qnv-icon>",
           "<qnv-icon data-name=\"\"></qnv-icon>",
           "<qnv-icon data-name=\"material_account\"></qnv-icon>",
           "<qnv-icon data-name=\"material-account\"></qnv-icon> ",
           "<qnv-icon data-name=\"\"></qnv-icon",
           "<qnv-icon data-name=\"></qnv-icon>",
       })
    EXPECT_FALSE(marker_name(bad)) << bad;
  // element writes a name of any length; the limit of 100 is applied on reading.
  EXPECT_FALSE(marker_name(element(std::string(101, 'a'))));
  EXPECT_TRUE(marker_name(element(std::string(100, 'a'))));
}

// Eight threads call the lookups together, so set-up done on first use is entered from several
// sides when the test runs alone in its process.
TEST(Icons, ConcurrentFirstUse) {
  std::vector<std::thread> threads;
  // Sized before the threads start, so each writes its own element and nothing moves; int rather
  // than bool, because vector<bool> packs neighbours into shared words.
  std::vector<int> found(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&found, t] {
      // Three lookups that succeed add up to 3.
      found[t] = is_icon("material-account") + emoji("+1").has_value() +
                 icon_svg("simple-github").has_value();
    });
  for (std::thread& t : threads) t.join();
  for (int f : found) EXPECT_EQ(f, 3);
}

// Names, lengths and forms the archive layout promises; counts depend on the release.
TEST(Icons, ArchiveLayoutAndTableForms) {
  std::optional<detail::ZipIndex> index = detail::ZipIndex::open(detail::stored_archive());
  ASSERT_TRUE(index);
  std::size_t icons = 0;
  for (std::string_view path : index->names()) {
    if (path == "emoji.json") continue;
    SCOPED_TRACE(path);
    // The last slash, because fontawesome paths have two folders: "fontawesome/solid/house.svg"
    // splits into "fontawesome/solid" and "house.svg".
    std::size_t slash = path.rfind('/');
    ASSERT_NE(slash, std::string_view::npos);
    std::string_view folder = path.substr(0, slash);
    std::string_view file = path.substr(slash + 1);
    ASSERT_TRUE(file.ends_with(".svg"));
    std::string_view stem = file.substr(0, file.size() - 4);
    std::string name;
    if (folder == "material" || folder == "simple" || folder == "octicons") {
      name = std::string(folder) + "-" + std::string(stem);
    } else if (folder.starts_with("fontawesome/")) {
      // 12 is the length of "fontawesome/", which leaves the style, such as "solid".
      name = "fontawesome-" + std::string(folder.substr(12)) + "-" + std::string(stem);
    } else {
      FAIL() << "unexpected folder";
    }
    if (folder == "octicons") {
      EXPECT_TRUE(stem.ends_with("-16") || stem.ends_with("-24"));
    }
    // Every file is reachable through its shortcode name, and only through that.
    ASSERT_TRUE(valid_icon_name(stem) && valid_icon_name(name));
    EXPECT_EQ(icon_path(name), std::string(path));
    ++icons;
  }
  // With an empty index the loop would check nothing and still pass.
  EXPECT_GT(icons, 0u);

  nlohmann::json table = nlohmann::json::parse(*entry("emoji.json"));
  ASSERT_TRUE(table.is_object());
  for (auto& [name, value] : table.items()) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(name.size() >= 1 && name.size() <= 76);
    for (char c : name)
      ASSERT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
                  c == '_');
    ASSERT_TRUE(value.is_string());
    std::size_t points = 0;
    // Counts code points by skipping UTF-8 continuation bytes (10xxxxxx): the heart with its
    // selector has 6 bytes and counts as 2.
    for (unsigned char c : value.get<std::string>()) points += (c & 0xC0) != 0x80;
    ASSERT_TRUE(points >= 1 && points <= 10);
    // The JSON library's reading of the table is the reference for what emoji returns.
    ASSERT_EQ(emoji(name), value.get<std::string>());
  }
}

using detail::ZipIndex;

// The span borrows the string's bytes, so the string must outlive its use.
std::span<const unsigned char> bytes_of(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

TEST(ZipIndex, RefusesWhatIsNoArchive) {
  std::span<const unsigned char> stored = detail::stored_archive();
  std::string whole(reinterpret_cast<const char*>(stored.data()), stored.size());
  // In turn: nothing, 21 bytes where a ZIP end record needs at least 22, a bare end signature, a
  // missing tail, and a missing head that leaves the recorded offsets 1000 too high.
  for (const std::string& bad : {std::string(), std::string(21, '\0'), std::string("PK\5\6"),
                                 whole.substr(0, whole.size() / 2), whole.substr(1000)}) {
    std::optional<ZipIndex> index = ZipIndex::open(bytes_of(bad));
    // A cut archive may still find an end record; whatever it finds must read safely.
    if (index) {
      EXPECT_FALSE(index->read("emoji.json", 1 << 20));
    }
  }
  std::optional<ZipIndex> index = ZipIndex::open(stored);
  ASSERT_TRUE(index);
  EXPECT_GT(index->size(), 0u);
  EXPECT_FALSE(index->read("emoji.json", 100));  // over the limit
}

TEST(ZipIndex, DamagedEntryDataFailsItsCheck) {
  std::span<const unsigned char> stored = detail::stored_archive();
  std::string copy(reinterpret_cast<const char*>(stored.data()), stored.size());
  std::optional<ZipIndex> pristine = ZipIndex::open(bytes_of(copy));
  // Shows that the entry reads well before the change, so the failure below comes from the flipped
  // bytes.
  ASSERT_TRUE(pristine && pristine->read("emoji.json", 1 << 20));
  // emoji.json comes first: flip bytes inside its compressed data.
  for (std::size_t i = 200; i < 400; ++i) copy[i] = static_cast<char>(copy[i] ^ 0x5a);
  std::optional<ZipIndex> damaged = ZipIndex::open(bytes_of(copy));
  // The directory of a ZIP lies at its end, so the index still opens and only reading the entry
  // fails.
  ASSERT_TRUE(damaged);
  EXPECT_FALSE(damaged->read("emoji.json", 1 << 20));
}

}  // namespace
}  // namespace quarnel::extras
