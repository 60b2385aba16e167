/*
 * Exercises DevWorld against real files in temporary folders, through create, file_id, source and
 * file. The parse counter shows when a cached source was reused, and error messages are compared
 * word for word, so rewording one breaks tests here. Ids come from the world's main file, from
 * file_id, or from a RootedPath built by hand when a package is involved.
 */
#include "morvane/devworld/dev_world.hpp"

#include <gtest/gtest.h>

#include "morvane/library/foundations/module.hpp"
#include "morvane/syntax/rooted_path.hpp"
#include "temp_tree.hpp"

namespace morvane::devworld {
namespace {

using testing::TempTree;
namespace fs = std::filesystem;

// A failed create becomes null and its message is lost, so the test that checks the message calls
// create itself.
std::unique_ptr<DevWorld> make_world(const TempTree& t, std::string main,
                                     std::optional<fs::path> packages = {}) {
  DevWorldOptions o;
  o.root = t.root();
  o.main = std::move(main);
  o.packages = std::move(packages);
  auto w = DevWorld::create(std::move(o));
  return w ? std::move(*w) : nullptr;
}

// parses() counts texts parsed, not calls to source: four calls here end at 2.
TEST(DevWorld, TheMainFileIsParsedOnceWhileItIsUnchanged) {
  TempTree t;
  TempTree::write(t.root() / "main.mrv", "= Title\nSome text.");
  auto w = make_world(t, "main.mrv");
  ASSERT_NE(w, nullptr);
  auto first = w->source(w->main());
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->text(), "= Title\nSome text.");
  auto again = w->source(w->main());
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(w->parses(), 1u);
  EXPECT_EQ(again->hash128(), first->hash128());

  // Written again with the same text: a new stamp, the same parse.
  TempTree::write(t.root() / "main.mrv", "= Title\nSome text.");
  auto rewritten = w->source(w->main());
  ASSERT_TRUE(rewritten.has_value());
  EXPECT_EQ(w->parses(), 1u);
  EXPECT_EQ(rewritten->hash128(), first->hash128());

  // The new length changes the size in the stamp, so the edit is noticed even if the clock has not
  // visibly moved since the last write.
  TempTree::write(t.root() / "main.mrv", "Changed, and longer than before.");
  auto changed = w->source(w->main());
  ASSERT_TRUE(changed.has_value());
  EXPECT_EQ(changed->text(), "Changed, and longer than before.");
  EXPECT_EQ(w->parses(), 2u);
}

// The cases are a lone Latin-1 byte, an overlong form, an encoded surrogate and a sequence cut
// short by the end of the file.
TEST(DevWorld, AMainFileThatIsNotUtf8IsRefused) {
  TempTree t;
  const struct {
    const char* name;
    std::string_view bytes;
  } cases[] = {
      {"latin1.mrv", "caf\xe9"},
      {"overlong.mrv", "\xc0\xaf"},
      {"surrogate.mrv", "\xed\xa0\x80"},
      {"cut.mrv", "ok \xe2\x82"},
  };
  for (const auto& c : cases) {
    TempTree::write(t.root() / c.name, c.bytes);
    // Creation succeeds for each of them, because create only turns the main path into an id; the
    // encoding is checked once source reads the bytes.
    auto w = make_world(t, c.name);
    ASSERT_NE(w, nullptr);
    auto src = w->source(w->main());
    ASSERT_FALSE(src.has_value()) << c.name;
    EXPECT_EQ(src.error().message(), "file is not valid UTF-8") << c.name;
    // The same bytes are still readable as a file.
    EXPECT_TRUE(w->file(w->main()).has_value()) << c.name;
  }
}

// Covers two ways out of the root, stopped at different stages: a link is refused when the path is
// resolved on disk, a climbing ".." already when the id is made.
TEST(DevWorld, FilesOutsideTheRootAreNotRead) {
  TempTree t;
  TempTree::write(t.root() / "main.mrv", "x");
  TempTree::write(t.outside() / "secret.txt", "outside");
  fs::create_symlink(t.outside() / "secret.txt", t.root() / "secret.txt");
  auto w = make_world(t, "main.mrv");
  ASSERT_NE(w, nullptr);
  // The name itself lies inside the root, so it gets an id; only resolving the link shows that its
  // target is outside.
  auto id = DevWorld::file_id("secret.txt");
  ASSERT_TRUE(id.has_value());
  auto bytes = w->file(*id);
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error().message(), "failed to load file (access denied)");
  auto src = w->source(*id);
  ASSERT_FALSE(src.has_value());
  EXPECT_EQ(src.error().message(), "failed to load file (access denied)");
  auto escape = DevWorld::file_id("../outside/secret.txt");
  ASSERT_FALSE(escape.has_value());
  EXPECT_EQ(escape.error().message(), "failed to load file (access denied)");
}

// Needs the layout namespace/name/version below the packages folder. The two ids differ only in
// their namespace, so the folder lookup alone decides which is found.
TEST(DevWorld, PackagesComeOnlyFromTheLocalFolder) {
  TempTree t;
  TempTree::write(t.root() / "main.mrv", "x");
  TempTree::write(t.outside() / "pkgs" / "local" / "tools" / "1.2.0" / "lib.mrv", "#let x = 1");
  const auto package = syntax::PackageRef::from_str("@local/tools:1.2.0");
  const auto other = syntax::PackageRef::from_str("@preview/tools:1.2.0");
  ASSERT_TRUE(package && other);
  auto lib = syntax::RootedPath(*package, *syntax::VirtualPath().join("lib.mrv")).intern();
  auto missing = syntax::RootedPath(*other, *syntax::VirtualPath().join("lib.mrv")).intern();
  ASSERT_TRUE(lib && missing);

  auto with = make_world(t, "main.mrv", t.outside() / "pkgs");
  ASSERT_NE(with, nullptr);
  auto found = with->file(*lib);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->view(), "#let x = 1");
  // No "preview" folder exists; package_root turns the plain not-found of check_path into an error
  // that names the package.
  auto not_there = with->file(*missing);
  ASSERT_FALSE(not_there.has_value());
  EXPECT_EQ(not_there.error().message(), "package not found (searched for @preview/tools:1.2.0)");

  // The same id that was found above now fails, as package_root answers before any lookup when no
  // packages folder is set.
  auto without = make_world(t, "main.mrv");
  ASSERT_NE(without, nullptr);
  auto none = without->source(*lib);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(), "package not found (searched for @local/tools:1.2.0)");
}

TEST(DevWorld, TheLibraryCarriesTheInputsAndTheDateIsFixed) {
  TempTree t;
  TempTree::write(t.root() / "main.mrv", "x");
  DevWorldOptions o;
  o.root = t.root();
  o.main = "main.mrv";
  ASSERT_TRUE(add_input(o.inputs, "mode=draft"));
  // A leap day, accepted because 2024 divides by 4 and not by 100; value() would throw if parsing
  // failed.
  o.today = parse_today("2024-02-29").value();
  auto w = DevWorld::create(std::move(o));
  ASSERT_TRUE(w.has_value());
  // The first call to library() builds it, moving in the inputs kept since create. The document
  // reaches them as `inputs` inside the `sys` module.
  const auto& global = library::module_scope((*w)->library().global);
  const auto* sys = global.get("sys");
  ASSERT_NE(sys, nullptr);
  const auto* inputs = library::module_scope(sys->value.get_if<library::Module>()
                                                 ? *sys->value.get_if<library::Module>()
                                                 : library::Module{})
                           .get("inputs");
  ASSERT_NE(inputs, nullptr);
  const auto* dict = inputs->value.get_if<library::Dict>();
  ASSERT_NE(dict, nullptr);
  ASSERT_EQ(dict->size(), 1u);
  EXPECT_EQ(dict->get("mode")->get_if<library::Str>()->text.view(), "draft");
  // A fixed date is not shifted: an offset of -5 gives the same day as no offset.
  for (auto offset : {std::optional<std::int64_t>(), std::optional<std::int64_t>(-5)}) {
    auto d = (*w)->today(offset);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->year, 2024);
    EXPECT_EQ(d->month, 2);
    EXPECT_EQ(d->day, 29);
  }
}

// create opens the root before it looks at the main path, so the root's error is the one returned.
TEST(DevWorld, AMissingRootIsReported) {
  TempTree t;
  DevWorldOptions o;
  o.root = t.root() / "nope";
  o.main = "main.mrv";
  auto w = DevWorld::create(std::move(o));
  ASSERT_FALSE(w.has_value());
  EXPECT_EQ(w.error(), "file not found (searched at " + (t.root() / "nope").string() + ")");
}

// Three files lie in the folder but one face is expected: "broken.otf" passes the extension filter
// and yields no face, while "notes.txt" is never listed.
TEST(DevWorld, FontsComeFromTheFontFolders) {
  TempTree t;
  TempTree::write(t.root() / "main.mrv", "Text");
  // A font folder with one real face, a file that is no font and one of another kind.
  const fs::path fonts = t.root() / "fonts";
  fs::create_directories(fonts / "sub");
  // The subfolder and the upper-case extension check the recursive walk and the lower-casing
  // together. The font must be installed at this path, or copy_file throws.
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                fonts / "sub" / "DejaVuSans.TTF");
  TempTree::write(fonts / "broken.otf", "not a font");
  TempTree::write(fonts / "notes.txt", "not read");
  DevWorldOptions o;
  o.root = t.root();
  o.main = "main.mrv";
  o.fonts = {fonts};
  auto w = DevWorld::create(std::move(o));
  ASSERT_TRUE(w.has_value());
  const library::World& world = **w;
  ASSERT_EQ(world.book().infos().size(), 1u);
  // "broken.otf" sorts before "sub", yet the real face has index 0, so a file that fails to parse
  // takes up no index. The lower-case name also shows that case is ignored.
  EXPECT_EQ(world.book().select("dejavu sans", {}), 0u);
  ASSERT_TRUE(world.font(0));
  EXPECT_EQ(world.font(0)->info().family, "DejaVu Sans");
  // One past the last face gives an empty result, not an error.
  EXPECT_FALSE(world.font(1));

  // Without font folders the book is empty, so even index 0 has no font; nothing is taken from the
  // system.
  auto plain = make_world(t, "main.mrv");
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->book().infos().empty());
  EXPECT_FALSE(plain->font(0));
}

}  // namespace
}  // namespace morvane::devworld
