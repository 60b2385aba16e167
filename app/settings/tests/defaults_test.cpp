/*
 * Tests the settings store and the helpers that read settings from it. Each store works on a file
 * in a temporary folder of its own, and a ManualExecutor stands in for the clock, so delayed
 * writes happen only when a test advances time. Stores are closed by leaving an inner scope, which
 * writes what is pending, and a second store on the same file then shows what reached the disk.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/manual_executor.hpp"

using namespace quarnel::app;
using namespace quarnel::app::settings;
namespace fs = std::filesystem;
namespace key = quarnel::app::settings::defaults::key;

namespace {

// Declare it before the store: locals are destroyed in reverse order, so the store's last write
// happens while the folder still exists.
struct Folder {
  fs::path dir;
  Folder() {
    static std::atomic<int> n{0};
    // The process id keeps parallel test runs apart, the counter the folders within one run.
    dir = fs::temp_directory_path() /
          ("qnv-defaults-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    fs::create_directories(dir);
  }
  ~Folder() { fs::remove_all(dir); }
  fs::path file() const { return dir / "quarnel-studio" / "defaults.json"; }
  // Places a file before any store has been opened, so the parent folder has to be made here.
  void put(const std::string& bytes) const {
    fs::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << bytes;
  }
};

// A missing file reads as an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(DefaultsStore, ValuesOfAnotherKindReadAsAbsent) {
  Folder f;
  runtime::ManualExecutor ex;
  DefaultsStore d(f.file(), ex);
  d.set_string("s", "text");
  d.set_bool("b", false);
  d.set_number("n", 1.5);
  // The length is given because the text starts with a NUL, which would otherwise end it at once.
  d.set_data("d", std::string("\0\xff bytes", 8));
  const std::vector<std::string> list{"a", "b"};
  d.set_strings("l", list);
  // Strings and data lists get the same content, so the checks below show that the kind is kept
  // apart from the value.
  d.set_data_list("dl", list);
  d.set_string_map("m", {{"k", "v"}});
  EXPECT_EQ(d.string("s"), "text");
  EXPECT_EQ(d.boolean("b"), false);
  EXPECT_EQ(d.number("n"), 1.5);
  EXPECT_EQ(d.data("d"), std::string("\0\xff bytes", 8));
  EXPECT_EQ(d.strings("l"), list);
  EXPECT_EQ(d.data_list("dl"), list);
  EXPECT_EQ(d.string_map("m"), (std::map<std::string, std::string>{{"k", "v"}}));
  // Each reader must find a value under exactly one of the eight names; "missing" was never set,
  // so all seven find nothing there.
  for (const char* k : {"s", "b", "n", "d", "l", "dl", "m", "missing"}) {
    const std::string name = k;
    EXPECT_EQ(d.string(k).has_value(), name == "s") << k;
    EXPECT_EQ(d.boolean(k).has_value(), name == "b") << k;
    EXPECT_EQ(d.number(k).has_value(), name == "n") << k;
    EXPECT_EQ(d.data(k).has_value(), name == "d") << k;
    EXPECT_EQ(d.strings(k).has_value(), name == "l") << k;
    EXPECT_EQ(d.data_list(k).has_value(), name == "dl") << k;
    EXPECT_EQ(d.string_map(k).has_value(), name == "m") << k;
  }
  // The reader of Booleans whose absent value is true.
  EXPECT_TRUE(d.bool_for_key(key::show_changes_since_last_read, true));
  // The text "false" is not a Boolean, so the fallback is returned; only the real Boolean below
  // turns the setting off.
  d.set_string(key::show_changes_since_last_read, "false");
  EXPECT_TRUE(d.bool_for_key(key::show_changes_since_last_read, true));
  d.set_bool(key::show_changes_since_last_read, false);
  EXPECT_FALSE(d.bool_for_key(key::show_changes_since_last_read, true));
}

TEST(DefaultsStore, WritesAreGatheredThenSurviveAReopen) {
  Folder f;
  runtime::ManualExecutor ex;
  {
    DefaultsStore d(f.file(), ex);
    EXPECT_EQ(d.opened(), DefaultsStore::Opened::fresh);
    d.set_string(key::reading_width, "wide");
    d.set_number(key::read_aloud_rate, 1.3);
    // Nothing is on disk after 0.4 seconds; the next step brings the total to 0.5, when both
    // values are written.
    ex.advance_seconds(0.4);
    EXPECT_FALSE(fs::exists(f.file()));
    ex.advance_seconds(0.1);
    EXPECT_TRUE(fs::exists(f.file()));
    d.set_bool(key::code_wrap, true);  // pending when the store goes away: written on release
  }
  DefaultsStore again(f.file(), ex);
  EXPECT_EQ(again.opened(), DefaultsStore::Opened::loaded);
  EXPECT_EQ(again.string(key::reading_width), "wide");
  EXPECT_EQ(again.number(key::read_aloud_rate), 1.3);
  EXPECT_EQ(again.boolean(key::code_wrap), true);
  // Read without the store, to check the format number in the file itself.
  auto on_disk = nlohmann::json::parse(slurp(f.file()));
  EXPECT_EQ(on_disk["version"], 1);
}

// Of six calls three are reported: the first text, the change of kind to a Boolean, and the first
// removal. Setting the same value, removing an absent key and storing NaN report nothing.
TEST(DefaultsStore, ChangeSignalFiresOnlyForRealChanges) {
  Folder f;
  runtime::ManualExecutor ex;
  DefaultsStore d(f.file(), ex);
  std::vector<std::string> changed;
  auto sub = d.on_change([&](std::string_view k) { changed.emplace_back(k); });
  d.set_string(key::tables_tint, "x");
  d.set_string(key::tables_tint, "x");
  d.set_bool(key::tables_tint, true);
  d.remove(key::tables_tint);
  d.remove(key::tables_tint);
  d.set_number("n", std::nan(""));
  EXPECT_EQ(changed, (std::vector<std::string>{"tables.tint", "tables.tint", "tables.tint"}));
  EXPECT_FALSE(d.has("n"));
}

TEST(DefaultsStore, AFileThatIsNotOursIsSetAsideNeverOverwritten) {
  // Thousands of unclosed brackets check that deep nesting is turned down like other bad input and
  // doesn't exhaust the stack.
  std::string deep(5000, '[');
  const std::string cases[] = {
      "",
      "not json",
      "[1, 2]",
      "{\"values\": 3}",
      "{\"version\": 1}",
      "{\"version\": 1, \"values\": {\"a\": \"\xff\"}}",
      deep,
      "{\"version\": \"1\", \"values\": {}}",
      std::string("\0\0\0", 3),
  };
  // Each case gets a fresh folder, so no file set aside earlier can affect the name of the next.
  for (const auto& bytes : cases) {
    Folder f;
    runtime::ManualExecutor ex;
    f.put(bytes);
    {
      DefaultsStore d(f.file(), ex);
      EXPECT_EQ(d.opened(), DefaultsStore::Opened::set_aside) << bytes.substr(0, 40);
      EXPECT_TRUE(d.is_writable());
      // The store must stay usable: this value is written on release to a new file, while the old
      // bytes are compared below.
      d.set_string("k", "v");
    }
    fs::path aside = f.file();
    // Appends to the file name without a separator, giving `defaults.json.unreadable`.
    aside += ".unreadable";
    EXPECT_EQ(slurp(aside), bytes);
    DefaultsStore again(f.file(), ex);
    EXPECT_EQ(again.string("k"), "v");
  }
  // A second broken file does not replace the first one set aside.
  Folder f;
  runtime::ManualExecutor ex;
  f.put("one");
  { DefaultsStore d(f.file(), ex); }
  // The first file has been moved away by now, so this is a second broken one and must get a name
  // with a number.
  f.put("two");
  { DefaultsStore d(f.file(), ex); }
  EXPECT_EQ(slurp(f.file().string() + ".unreadable"), "one");
  EXPECT_EQ(slurp(f.file().string() + ".unreadable-1"), "two");
}

// A file with a higher format number is kept byte for byte. Changes live in memory for this run,
// and neither an explicit flush nor the delayed write may reach the disk.
TEST(DefaultsStore, ANewerFormatIsLeftAlone) {
  Folder f;
  runtime::ManualExecutor ex;
  const std::string newer = "{\"version\": 2, \"values\": {\"reading.width\": \"wide\"}}";
  f.put(newer);
  DefaultsStore d(f.file(), ex);
  EXPECT_EQ(d.opened(), DefaultsStore::Opened::newer_format);
  EXPECT_FALSE(d.is_writable());
  EXPECT_NE(d.problem().find("newer version"), std::string::npos);
  d.set_string(key::reading_width, "narrow");
  EXPECT_EQ(d.string(key::reading_width), "narrow");  // this run still sees its own change
  EXPECT_FALSE(d.flush().has_value());
  ex.advance_seconds(5);
  EXPECT_EQ(slurp(f.file()), newer);
}

TEST(DefaultsStore, BadTextIsStoredAsValidUtf8AndLinksAreNotWrittenThrough) {
  Folder f;
  runtime::ManualExecutor ex;
  {
    DefaultsStore d(f.file(), ex);
    // Both the key and the value hold a byte that isn't valid UTF-8. After reopening, the same raw
    // key must still find the value, whose bad byte has become U+FFFD, the bytes EF BF BD.
    d.set_string(key::folder_last_page("/docs/\xff\nname"), "page\xfe.md");
    // Text that doesn't parse is refused with an error, whether it is cut short or nested too
    // deeply.
    EXPECT_FALSE(d.set_json("j", "{broken").has_value());
    EXPECT_FALSE(d.set_json("j", std::string(100000, '[')).has_value());
    EXPECT_TRUE(
        d.set_json(key::forge_account_owners, "{\"host\": {\"login\": \"ann\"}}").has_value());
    ASSERT_TRUE(d.flush().has_value());
  }
  DefaultsStore d(f.file(), ex);
  EXPECT_EQ(d.opened(), DefaultsStore::Opened::loaded);
  EXPECT_EQ(d.string(key::folder_last_page("/docs/\xff\nname")), "page\xEF\xBF\xBD.md");
  // The value comes back written out afresh, without the spaces it was given with.
  EXPECT_EQ(d.json(key::forge_account_owners), "{\"host\":{\"login\":\"ann\"}}");

  Folder g;
  fs::create_directories(g.file().parent_path());
  const std::string target = "{\"version\": 1, \"values\": {}}";
  std::ofstream(g.dir / "elsewhere.json") << target;
  // The settings file is now a link to a valid file elsewhere. The flush must fail and leave both
  // the link and its target as they were.
  fs::create_symlink(g.dir / "elsewhere.json", g.file());
  DefaultsStore linked(g.file(), ex);
  linked.set_bool("b", true);
  EXPECT_FALSE(linked.flush().has_value());
  EXPECT_EQ(slurp(g.dir / "elsewhere.json"), target);
  EXPECT_TRUE(fs::is_symlink(g.file()));
}

// A child process writes without pause until it is killed at an arbitrary moment. Whatever is then
// on disk must be one complete value, never a mixture or a cut-off file.
TEST(DefaultsStore, KillDuringAWriteLeavesTheOldOrTheNewFile) {
  Folder f;
  // The fixed seed repeats the same delays on each run, though where the kill lands still depends
  // on the machine.
  std::mt19937 rng(1);
  for (int round = 0; round < 12; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child never leaves this block: it loops until killed or ends through _exit, which skips
    // destructors, so it can't remove the folder the parent still uses.
    if (child == 0) {
      runtime::ManualExecutor ex;
      DefaultsStore d(f.file(), ex);
      for (long n = 0;; ++n) {
        // Each value is long and self-checking: "v<n>:" then n's last digit repeated.
        d.set_string("payload", std::string("v").append(std::to_string(n)) + ":" +
                                    std::string(200000, char('0' + n % 10)));
        if (!d.flush()) _exit(3);
      }
    }
    // Waits from 5 to just under 45 milliseconds, so kills land at different points of the
    // writing.
    usleep(5000 + rng() % 40000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // False if the child ended by itself with code 3, which means a flush failed.
    ASSERT_TRUE(WIFSIGNALED(status));
    if (!fs::exists(f.file())) continue;  // killed before the first write finished
    // The last argument turns exceptions off, so a damaged file shows as a discarded value and
    // fails with the round's number.
    auto j = nlohmann::json::parse(slurp(f.file()), nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << "round " << round;
    const std::string v = j["values"]["payload"].get<std::string>();
    const auto colon = v.find(':');
    ASSERT_NE(colon, std::string::npos);
    // For `v12:222...` the colon is at 3, so the two characters from 1 give 12, and the rest must
    // be 200000 times the digit 2.
    const long n = std::stol(v.substr(1, colon - 1));
    EXPECT_EQ(v.substr(colon + 1), std::string(200000, char('0' + n % 10)));
  }
  runtime::ManualExecutor ex;
  // Whatever the last kill left behind must open as a loaded file, or as a fresh one if no write
  // was ever finished.
  DefaultsStore d(f.file(), ex);
  EXPECT_NE(d.opened(), DefaultsStore::Opened::set_aside);
}

// Key names are what saved files are looked up by, so a changed spelling would lose stored values.
// The count and three positions of the live preview list are held fixed as well.
TEST(DefaultsKeys, TableLivePreviewListAndFolderKeys) {
  EXPECT_EQ(key::folder_last_page("/Users/a/Docs"), "qnv.folder.lastPage./Users/a/Docs");
  EXPECT_EQ(key::folder_last_page(""), "qnv.folder.lastPage.");
  EXPECT_EQ(key::live_preview.size(), 22u);
  EXPECT_EQ(key::live_preview.front(), "reading.width");
  EXPECT_EQ(key::live_preview[6], "reading.textSize");
  EXPECT_EQ(key::live_preview.back(), "keyboard.sequenceTimeout");
  EXPECT_EQ(key::recent_folders, "qnv.recentFolders");
  EXPECT_EQ(key::favorites_unreadable, "favorites.v1.unreadable");
  EXPECT_EQ(key::git_lab_application_ids, "forge.gitLabApplicationIDs");
}

TEST(DefaultsKeys, EnumeratedAndNumericSettingsFallBackToTheirDefaults) {
  Folder f;
  runtime::ManualExecutor ex;
  DefaultsStore d(f.file(), ex);
  struct Case {
    std::string_view key;
    std::optional<std::string> stored;
    std::string expected;
  };
  // A stored value counts only if it is one of the allowed texts, compared with case: "15" gives
  // "16", "Dark" gives "auto" and an empty text gives "agent".
  const Case cases[] = {
      {key::text_size, std::nullopt, "16"},  {key::text_size, "15", "16"},
      {key::text_size, "32", "32"},          {key::key_sequence_timeout, "never", "never"},
      {key::key_sequence_timeout, "3", "1"}, {key::appearance, "Dark", "auto"},
      {key::reading_width, "full", "full"},  {key::share_audience, "", "agent"},
  };
  for (const auto& c : cases) {
    if (c.stored)
      d.set_string(c.key, *c.stored);
    else
      d.remove(c.key);
    EXPECT_EQ(defaults::choice(d, c.key), c.expected)
        << c.key << "=" << c.stored.value_or("(absent)");
  }
  // A value of the wrong kind falls back like an absent one, and a key without a list of choices
  // gives an empty string.
  d.set_bool(key::text_size, true);
  EXPECT_EQ(defaults::choice(d, key::text_size), "16");
  EXPECT_EQ(defaults::choice(d, "not.enumerated"), "");

  struct Num {
    std::optional<double> stored;
    double rate;
    double zoom;
  };
  // The rate is held between 0.5 and 2.0 and rounded to tenths, so 1.26 becomes 1.3. The zoom is
  // held between 0.5 and 3.0 without rounding, but zero and below count as unset and give 1.0,
  // where the rate gives 0.5.
  const Num nums[] = {{std::nullopt, 1.0, 1.0},
                      {1.26, 1.3, 1.26},
                      {0.1, 0.5, 0.5},
                      {9, 2.0, 3.0},
                      {0, 0.5, 1.0},
                      {-2, 0.5, 1.0}};
  for (const auto& n : nums) {
    if (n.stored) {
      d.set_number(key::read_aloud_rate, *n.stored);
      d.set_number(key::default_zoom, *n.stored);
    } else {
      d.remove(key::read_aloud_rate);
      d.remove(key::default_zoom);
    }
    EXPECT_DOUBLE_EQ(defaults::read_aloud_rate(d), n.rate);
    EXPECT_DOUBLE_EQ(defaults::default_zoom(d), n.zoom);
  }
}

TEST(DefaultsKeys, SnapshotsOfTheLivePreviewKeysChangeOnlyWithThoseKeys) {
  Folder f;
  runtime::ManualExecutor ex;
  DefaultsStore d(f.file(), ex);
  auto first = d.snapshot(key::live_preview);
  EXPECT_TRUE(first.empty());  // keys without a value are left out
  // The reading rate isn't among the live preview keys, so the snapshot must stay equal; the table
  // tint below is one of them.
  d.set_number(key::read_aloud_rate, 1.5);
  EXPECT_EQ(d.snapshot(key::live_preview), first);
  d.set_bool(key::tables_tint, true);
  auto second = d.snapshot(key::live_preview);
  EXPECT_NE(second, first);
  d.set_bool(key::tables_tint, true);
  EXPECT_EQ(d.snapshot(key::live_preview), second);
}

TEST(DefaultsStore, LivesInTheAppsConfigFolder) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied because the pointer from getenv may no longer be valid after setenv. Below, `old` is
  // only tested for null, to tell an unset variable from an empty one when putting it back.
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(DefaultsStore::default_file(), fs::path("/cfg/quarnel-studio/defaults.json"));
  if (old)
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}
