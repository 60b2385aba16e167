// The saved choices, the names offered, the runner's formats, the atomic write and the
// preset store, over a scripted core and a settings file in a fresh folder.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/export_choices.hpp"
#include "quarnel/app/export_runner.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/preset_draft.hpp"
#include "quarnel/app/preset_store.hpp"
#include "quarnel/app/stub_core.hpp"

using namespace quarnel::app;
using namespace quarnel::app::core_api;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A fresh folder for one test, removed with its contents when the test ends, also after a failed
// ASSERT, which returns early.
struct Folder {
  fs::path path;
  Folder() {
    std::string tmpl = (fs::temp_directory_path() / "exports-test-XXXXXX").string();
    // mkdtemp replaces the six X in place, so it needs a writable buffer and not c_str().
    path = ::mkdtemp(tmpl.data());
  }
  ~Folder() {
    std::error_code ec;
    // A test may have taken away write permission, and without it the folder's entries could not
    // be removed.
    fs::permissions(path, fs::perms::owner_all, ec);
    fs::remove_all(path, ec);
  }
};

// Binary, so the bytes are compared unchanged. A file that can't be opened reads as an empty
// string.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A core whose presets file is "name=key:value,key:value" a line; "!" anywhere fails.
class PresetCore : public StubCore {
 public:
  // The text last handed over by the store; none when the store had no readable file.
  std::optional<std::string> config;
  int config_calls = 0;
  CoreResult<std::vector<UserPreset>> parse_user_presets(const std::string& text) override {
    // Stands in for a syntax error: the whole text is rejected, not just the line with the mark.
    if (text.find('!') != std::string::npos)
      return std::unexpected(CoreError{CoreErrorKind::format, "line 1: expected a table"});
    std::vector<UserPreset> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line.empty()) continue;
      // Without "=" the position is npos, so the whole line becomes the name and the values stay
      // empty.
      const auto eq = line.find('=');
      UserPreset p{line.substr(0, eq), {}};
      std::istringstream values(eq == std::string::npos ? "" : line.substr(eq + 1));
      // The first colon splits key from value, so a value may hold colons but no comma. A piece
      // without a colon is skipped.
      for (std::string kv; std::getline(values, kv, ',');)
        if (auto c = kv.find(':'); c != std::string::npos)
          p.values.push_back({kv.substr(0, c), kv.substr(c + 1)});
      out.push_back(std::move(p));
    }
    return out;
  }
  // The inverse of the parser for names and values free of its separators. The "=" is written even
  // without values, so a bare preset reads "Fresh=".
  std::string write_user_presets(const std::vector<UserPreset>& presets) override {
    std::string out;
    for (const auto& p : presets) {
      out += p.name + "=";
      for (std::size_t i = 0; i < p.values.size(); ++i)
        out += (i ? "," : "") + p.values[i].key + ":" + p.values[i].value;
      out += "\n";
    }
    return out;
  }
  // Folds ASCII case, so "CLIENT" counts as built in, whereas the store compares its own names
  // exactly.
  bool is_builtin_preset(const std::string& name) override {
    std::string folded;
    for (char c : name) folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded == "client" || folded == "draft" || folded == "confidential";
  }
  // Keeps the text itself, so a test can compare what the core was given with what the file holds.
  void set_user_config(const std::optional<std::string>& text) override {
    ++config_calls;
    config = text;
  }
};

// In the store's order, so comparing the result checks the sorting as well.
std::vector<std::string> names(const exports::PresetStore& store) {
  std::vector<std::string> out;
  for (const auto& p : store.presets()) out.push_back(p.name);
  return out;
}

}  // namespace

TEST(ExportChoices, OverridesAndSavedChoices) {
  Folder dir;
  runtime::ManualExecutor main;
  // The file does not exist yet in the fresh folder, so nothing is stored at the start.
  settings::DefaultsStore defaults(dir.path / "defaults.json", main);
  // Nothing stored: no preset, nothing overridden, PDF.
  EXPECT_EQ(exports::saved(defaults), exports::SavedChoices{});
  EXPECT_EQ(exports::saved_format(defaults), exports::ExportFormat::pdf);
  // An empty stored preset reads back as no preset, not as one with an empty name.
  defaults.set_string(exports::kPresetKey, "");
  EXPECT_EQ(exports::saved(defaults).preset, std::nullopt);
  // The policy counts as an override even when no preset, theme or paper is chosen.
  defaults.set_string(exports::kDirtyKey, "refuse");
  EXPECT_EQ(exports::saved(defaults).overrides,
            (std::vector<SettingOverride>{{"dirty", "refuse"}}));
  defaults.set_string(exports::kPresetKey, "Report");
  defaults.set_string(exports::kThemeKey, "serif");
  defaults.set_string(exports::kPaperKey, "a5");
  // All four are stored now. The preset stays apart from the overrides, whose order is dirty,
  // theme, paper whatever order they were stored in.
  const auto s = exports::saved(defaults);
  EXPECT_EQ(s.preset, "Report");
  EXPECT_EQ(s.overrides, (std::vector<SettingOverride>{
                             {"dirty", "refuse"}, {"theme", "serif"}, {"paper", "a5"}}));
  // An empty dirty policy adds nothing.
  defaults.set_string(exports::kDirtyKey, "");
  // Theme "serif" and paper "a5" are still stored, yet only "letter" comes back: overrides takes
  // these two from its arguments and reads just the policy from the settings.
  EXPECT_EQ(exports::overrides("", "letter", defaults),
            (std::vector<SettingOverride>{{"paper", "letter"}}));
}

// Covers the pure helpers, which need neither a core nor a settings file.
TEST(ExportChoices, FormatsNamesAndTitles) {
  struct Case {
    const char* stored;
    exports::ExportFormat format;
    const char* ext;
  };
  // The last three are no known ids: a foreign format, nothing at all, and capitals with a
  // trailing blank. Each falls back to PDF.
  for (const Case& c :
       {Case{"pdf", exports::ExportFormat::pdf, "pdf"},
        Case{"docx", exports::ExportFormat::docx, "docx"},
        Case{"html", exports::ExportFormat::html, "html"},
        Case{"epub", exports::ExportFormat::epub, "epub"},
        Case{"rtf", exports::ExportFormat::pdf, "pdf"}, Case{"", exports::ExportFormat::pdf, "pdf"},
        Case{"PDF ", exports::ExportFormat::pdf, "pdf"}}) {
    EXPECT_EQ(exports::format_of(c.stored), c.format) << c.stored;
    EXPECT_EQ(exports::extension(exports::format_of(c.stored)), c.ext) << c.stored;
  }
  // The note mark goes between the stem and the new extension.
  EXPECT_EQ(exports::proposed_name("/d/guide.md", true, exports::ExportFormat::pdf),
            "guide (notes).pdf");
  EXPECT_EQ(exports::proposed_name("/d/guide.md", false, exports::ExportFormat::epub),
            "guide.epub");
  // Only ".adoc" is taken off; the earlier dot belongs to the name.
  EXPECT_EQ(exports::proposed_name("/d/my.notes.adoc", false, exports::ExportFormat::docx),
            "my.notes.docx");

  const std::vector<ExportChoice> papers{{"a4", "A4"}, {"letter", "US Letter"}};
  // The title is looked up by id. An unknown id, no id and an empty list all give the ellipsis.
  EXPECT_EQ(exports::choice_title("letter", papers), "US Letter");
  EXPECT_EQ(exports::choice_title("a3", papers), "…");
  EXPECT_EQ(exports::choice_title(std::nullopt, papers), "…");
  EXPECT_EQ(exports::choice_title("a4", {}), "…");

  ExportPreview preview;
  // "version" appears twice, first empty; the lookup must stop at the empty one and not go on to
  // "2".
  preview.values = {{"version", ""}, {"git.describe", "v1.2"}, {"version", "2"}};
  EXPECT_EQ(exports::preview_value(preview, "version"), std::nullopt);  // the first one counts
  EXPECT_EQ(exports::preview_value(preview, "git.describe"), "v1.2");
  EXPECT_EQ(exports::preview_value(preview, "git.dirty"), std::nullopt);
}

TEST(ExportRunner, EachFormatReachesItsCall) {
  FakeCore core;
  runtime::BackgroundPool pool(2);
  runtime::ManualExecutor main;
  // Shared by docx, epub and html. The answer repeats the format, document, preset and number of
  // overrides, so an argument lost or swapped on the way would show.
  core.on_export = [](const std::string& format, const std::string& document,
                      const std::optional<std::string>& preset,
                      const std::vector<SettingOverride>& overrides) -> CoreResult<std::string> {
    return format + " " + document + " " + preset.value_or("-") + " " +
           std::to_string(overrides.size());
  };
  // PDF has its own hook because it alone takes notes. The answer changes only if the notes arrive
  // with their flag set.
  core.on_export_pdf = [](const std::string&, const std::string&, const std::optional<std::string>&,
                          const std::vector<SettingOverride>&, const std::vector<RenderedDiagram>&,
                          const std::optional<PdfNotes>& notes) -> CoreResult<std::string> {
    return notes && notes->open_only ? "pdf open notes" : "pdf";
  };
  struct Case {
    exports::ExportFormat format;
    const char* expected;
  };
  // One override is sent, hence the 1 at the end of three of the answers.
  for (const Case& c : {Case{exports::ExportFormat::docx, "docx /d/a.md P 1"},
                        Case{exports::ExportFormat::epub, "epub /d/a.md P 1"},
                        Case{exports::ExportFormat::html, "html /d/a.md P 1"},
                        Case{exports::ExportFormat::pdf, "pdf open notes"}}) {
    std::optional<CoreResult<std::string>> got;
    exports::ExportRequest request;
    request.format = c.format;
    request.document = "/d/a.md";
    request.markdown = "# A";
    request.preset = "P";
    request.overrides = {{"theme", "t"}};
    // Set for each format on purpose: the three other exports must ignore it, and their answers
    // stay the same.
    request.notes = PdfNotes{std::nullopt, std::nullopt, true};
    // Braces build the services from the core, the pool and the main executor; all three outlive
    // the call.
    exports::run({core, pool, main}, std::move(request),
                 [&](CoreResult<std::string> r) { got = std::move(r); });
    // The result is delivered by a task on `main`, which runs only while this loop turns. `got` is
    // new in each round, so an old result can't end the wait.
    ASSERT_TRUE(main.run_until([&] { return got.has_value(); }, 10s));
    ASSERT_TRUE(*got);
    // The first star opens the optional, the second the result inside it.
    EXPECT_EQ(**got, c.expected);
  }
  // The core's refusal arrives as it is.
  core.on_export_preview = [](const std::string&, const std::optional<std::string>&,
                              const std::vector<SettingOverride>&) -> CoreResult<ExportPreview> {
    return std::unexpected(CoreError{CoreErrorKind::export_refused, "No."});
  };
  std::optional<CoreResult<ExportPreview>> preview;
  // No preset and no overrides: an empty choice is valid input for a preview.
  exports::preview({core, pool, main}, "/d/a.md", "# A", std::nullopt, {},
                   [&](CoreResult<ExportPreview> r) { preview = std::move(r); });
  ASSERT_TRUE(main.run_until([&] { return preview.has_value(); }, 10s));
  ASSERT_FALSE(*preview);
  // The text is unchanged; turning a refusal into a sentence is left to the caller.
  EXPECT_EQ(preview->error().message, "No.");
}

TEST(ExportRunner, WriteIsWholeOrNothing) {
  Folder dir;
  const fs::path target = dir.path / "guide.pdf";
  // The first write creates the file; the one after it has to replace the content, not add to it.
  ASSERT_TRUE(exports::write_export(target.string(), "new bytes"));
  EXPECT_EQ(read(target), "new bytes");
  ASSERT_TRUE(exports::write_export(target.string(), "newer"));
  EXPECT_EQ(read(target), "newer");
  // A folder the reader cannot write to: the old file stays and the reason is a sentence.
  if (::geteuid() != 0) {
    // Reading and entering stay allowed but creating entries does not, so the new file can't be
    // put in place. Root is not held back by these bits, hence the condition around this block.
    fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec);
    auto refused = exports::write_export(target.string(), "lost");
    // Given back before the assertions, so the old file can be read and the folder removed
    // whatever they find.
    fs::permissions(dir.path, fs::perms::owner_all);
    ASSERT_FALSE(refused);
    // Only the start of the sentence is compared, as the folder's name is random.
    EXPECT_NE(refused.error().find("permission to save the file \u201cguide.pdf\u201d"),
              std::string::npos)
        << refused.error();
    EXPECT_EQ(read(target), "newer");
  }
  // The missing folder "no" is not a matter of rights, so the general sentence is expected and not
  // the one about permission.
  auto missing = exports::write_export((dir.path / "no" / "x.pdf").string(), "x");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("couldn't be saved"), std::string::npos) << missing.error();
}

TEST(PresetStore, NoFileThenFirstSaveCreatesIt) {
  Folder dir;
  PresetCore core;
  // The subfolder "data" does not exist either; the first save has to create it.
  const fs::path file = dir.path / "data" / "presets.toml";
  exports::PresetStore store(core, file);
  // A missing file is the normal start: an empty list, no error and no configuration for the core.
  EXPECT_TRUE(store.presets().empty());
  EXPECT_FALSE(store.error());
  EXPECT_EQ(core.config, std::nullopt);
  store.save({"Report", {{"company", "Acme"}}});
  // The file is read directly, so this checks what was written and not just what the store
  // remembers.
  EXPECT_EQ(read(file), "Report=company:Acme\n");
  EXPECT_EQ(core.config, "Report=company:Acme\n");  // the core reads what the file holds
  EXPECT_EQ(names(store), std::vector<std::string>{"Report"});
}

TEST(PresetStore, SortReplaceDeleteAndFreeNames) {
  Folder dir;
  PresetCore core;
  exports::PresetStore store(core, dir.path / "presets.toml");
  // Saved out of order. Numbers compare by value and case is ignored, so 2, 9, 10 is expected
  // where plain text order would put "Preset 10" first and "preset 9" last.
  store.save({"Preset 10", {}});
  store.save({"preset 9", {}});
  store.save({"Preset 2", {}});
  EXPECT_EQ(names(store), (std::vector<std::string>{"Preset 2", "preset 9", "Preset 10"}));
  // Sets up a rename onto a name already in use: both presets exist before the next save.
  store.save({"Summary", {{"watermark", "old"}}});
  store.save({"Report", {}});
  // Editing Report into Summary replaces both.
  store.save({"Summary", {{"watermark", "new"}}}, "Report");
  // Five presets became four: "Report" went as the one being replaced and the old "Summary" as the
  // one with the same name.
  EXPECT_EQ(names(store),
            (std::vector<std::string>{"Preset 2", "preset 9", "Preset 10", "Summary"}));
  // "Summary" sorts last, and its value shows that the new preset was kept and not the old.
  EXPECT_EQ(store.presets().back().values, (std::vector<SettingOverride>{{"watermark", "new"}}));
  store.save({"Report", {}});
  store.save({"Report copy", {}});
  // "Report copy" is taken, so counting goes on with 2; there is no "copy 1".
  EXPECT_EQ(store.free_name("Report"), "Report copy 2");
  // "draft" itself is built in, but the name tested is "draft copy", which is not.
  EXPECT_EQ(store.free_name("draft"),
            "draft copy");  // only the exact candidates are built-in tests
  EXPECT_EQ(store.free_name("Summary"), "Summary copy");
  // Deleting a name no preset has rewrites the same list.
  const auto before = names(store);
  // Removing still writes and reloads the file, so this also checks that the list survives the
  // round trip.
  store.remove("Nobody");
  EXPECT_EQ(names(store), before);
  store.remove("Report copy");
  // The name became free with the removal, so the search finds it again at its first step.
  EXPECT_EQ(store.free_name("Report"), "Report copy");
  // Checks the scripted core itself: names are folded before they are compared.
  EXPECT_TRUE(core.is_builtin_preset("CLIENT"));
}

// The unreadable text must survive a save that starts from an empty list.
TEST(PresetStore, AnUnparsableFileIsSetAsideBeforeASave) {
  Folder dir;
  PresetCore core;
  const fs::path file = dir.path / "presets.toml";
  { std::ofstream(file) << "Report!broken"; }
  exports::PresetStore store(core, file);
  EXPECT_TRUE(store.presets().empty());
  // The file is there but can't be parsed: the list is empty as for a missing file, and only the
  // error tells the two apart.
  ASSERT_TRUE(store.error());
  EXPECT_EQ(*store.error(), "line 1: expected a table");
  EXPECT_EQ(core.config, "Report!broken");  // the core still gets the text
  EXPECT_EQ(read(file), "Report!broken");   // reading never changes the file
  // The list was empty, so the new file holds this preset alone; the old text is not merged in.
  store.save({"Fresh", {}});
  // Moved by a rename before the write, so it is the original text byte for byte.
  EXPECT_EQ(read(dir.path / "presets.toml.unreadable"), "Report!broken");
  EXPECT_EQ(read(file), "Fresh=\n");
  // The store reloads after each write, and the new file parses, which clears the message.
  EXPECT_FALSE(store.error());
}

TEST(PresetStore, AnOversizedFileIsNotReadAndNotLost) {
  Folder dir;
  PresetCore core;
  const fs::path file = dir.path / "presets.toml";
  // 10 MiB, or 10485760 bytes, is ten times the store's limit of 1048576.
  const std::string big(10 * 1024 * 1024, '\0');
  { std::ofstream(file, std::ios::binary) << big; }
  exports::PresetStore store(core, file);
  EXPECT_TRUE(store.presets().empty());
  // Unlike a parse failure, too large a file sets no message. The store only remembers that
  // something unread is there.
  EXPECT_FALSE(store.error());
  EXPECT_EQ(core.config, std::nullopt);
  // That memory is what makes this save move the large file aside before writing.
  store.save({"Fresh", {}});
  // Comparing sizes is enough to show that the file was moved whole and not cut at the limit.
  EXPECT_EQ(fs::file_size(dir.path / "presets.toml.unreadable"), big.size());
  EXPECT_EQ(read(file), "Fresh=\n");
}

TEST(PresetDraft, NamesTrimTakenAndFieldHints) {
  Folder dir;
  PresetCore core;
  exports::PresetStore store(core, dir.path / "presets.toml");
  // Two presets, so that a rename of "A" can meet another one's name.
  store.save({"A", {}});
  store.save({"B", {}});
  struct Case {
    const char* name;
    std::optional<std::string> original;
    // `taken` and `can_save` are listed apart because a name can be free and still not be
    // saveable, as the blank one is.
    bool taken;
    bool can_save;
  };
  // " Client " shows that trimming comes before the built-in check, and "CLIENT" that the core's
  // own folding applies.
  for (const Case& c :
       {Case{"B", "A", true, false},     // renaming onto another preset
        Case{"A", "A", false, true},     // keeping its own name
        Case{" A\t", "A", false, true},  // the same, once trimmed
        Case{" Client ", std::nullopt, true, false}, Case{"CLIENT", std::nullopt, true, false},
        Case{"  ", std::nullopt, false, false}, Case{"Fresh", std::nullopt, false, true}}) {
    // Built field by field, without values: only the name and the original matter to these checks.
    exports::PresetDraft d;
    d.name = c.name;
    d.original = c.original;
    EXPECT_EQ(d.name_taken(store, core), c.taken) << c.name;
    EXPECT_EQ(d.can_save(store, core), c.can_save) << c.name;
  }
  // Two kinds of space in front, a no-break space and a plain one, and U+2003 behind, which lies
  // in the range U+2000 to U+200A.
  EXPECT_EQ(exports::trimmed_name("\u00a0 Mine\u2003"), "Mine");
  EXPECT_EQ(exports::trimmed_name("Mine\n"), "Mine\n");  // line breaks are not trimmed
  // Trimming from the front uses up the whole name, and the walk from the back then has nothing to
  // do.
  EXPECT_EQ(exports::trimmed_name("  "), "");

  // None, one and three ids: no separator, none again, then a comma followed by "or".
  EXPECT_EQ(exports::ids_list({}), "");
  EXPECT_EQ(exports::ids_list({{"a", "A"}}), "a");
  EXPECT_EQ(exports::ids_list({{"first", ""}, {"second", ""}, {"third", ""}}),
            "first, second or third");
}

TEST(PresetDraft, SaveKeepsClearedAndUnknownKeysDropsEmptiedFields) {
  PresetCore core;
  // Has a known key stored empty, an unknown key stored empty, and "company" twice with different
  // values.
  const UserPreset stored{"Report",
                          {{"watermark", ""},
                           {"x.custom", ""},
                           {"company", "Acme"},
                           {"theme", "serif"},
                           {"company", "Acme Ltd"}}};
  auto d = exports::PresetDraft::of(stored, "Report");
  EXPECT_EQ(d.values["company"], "Acme Ltd");  // the later value wins
  d.values["theme"] = "";                      // emptied by the reader: left to the project
  // The draft keeps the blanks while it is edited; they are cut only when the preset is built.
  d.name = "  Report 2 ";
  const auto built = d.build(core);
  EXPECT_EQ(built.name, "Report 2");
  // Sorted by key, not in stored order. "theme" is missing because it was emptied during editing,
  // while "watermark" and "x.custom" were empty from the start and stay.
  EXPECT_EQ(built.values, (std::vector<SettingOverride>{
                              {"company", "Acme Ltd"}, {"watermark", ""}, {"x.custom", ""}}));
  // Two empty drafts without a save between them get the same free name.
  Folder dir;
  exports::PresetStore store(core, dir.path / "presets.toml");
  // free_name only looks and reserves nothing, so the answer changes only once a preset of that
  // name is saved.
  EXPECT_EQ(store.free_name("preset"), "preset copy");
  EXPECT_EQ(store.free_name("preset"), "preset copy");
}
