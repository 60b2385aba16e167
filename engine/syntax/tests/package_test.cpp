// Package references, versions, bounds and manifests, messages word for word.

#include <gtest/gtest.h>

#include "morvane/syntax/package.hpp"
#include "morvane/utils/version.hpp"

namespace morvane::syntax {
namespace {

// Folds success and failure into one string so that a table can list both. The "ok " prefix keeps
// a printed value from being mistaken for an error message.
template <class T>
std::string outcome(const std::expected<T, std::string>& r) {
  if (r) return "ok " + r->str();
  return r.error();
}

// The parts are checked from left to right and the first bad one is reported. The name is
// everything between the first slash and the colon, hence `a/b`. An empty version after the colon
// counts as missing, and an error from the version itself is passed on unchanged.
TEST(Package, References) {
  const struct {
    std::string_view text, result;
  } cases[] = {
      {"@preview/thing:1.2.3", "ok @preview/thing:1.2.3"},
      {"preview/thing:1.2.3", "package specification must start with '@'"},
      {"@/thing:1.2.3", "package specification is missing namespace"},
      {"@pre view/thing:1.2.3", "`pre view` is not a valid package namespace"},
      {"@preview/:1.2.3", "package specification is missing name"},
      {"@preview/a/b:1.2.3", "`a/b` is not a valid package name"},
      {"@preview/thing", "package specification is missing version"},
      {"@preview/thing:", "package specification is missing version"},
      {"@preview/thing:1.2", "version number is missing patch version"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(PackageRef::from_str(c.text)), c.result) << c.text;
}

// A leading plus and leading zeros are accepted and vanish when the version is printed. An empty
// component counts as missing, but anything after a third dot is a fourth component, even when it
// is empty. The number 4294967296 is 2^32, one more than an unsigned 32-bit value can hold.
TEST(Package, Versions) {
  const struct {
    std::string_view text, result;
  } cases[] = {
      {"1.2.3", "ok 1.2.3"},
      {"+1.2.3", "ok 1.2.3"},
      {"01.02.03", "ok 1.2.3"},
      {"1.2", "version number is missing patch version"},
      {"1..3", "version number is missing minor version"},
      {"", "version number is missing major version"},
      {"1.2.3.4.5", "version number has unexpected fourth component: `4`"},
      {"1.2.3.", "version number has unexpected fourth component: ``"},
      {"1.-2.3", "`-2` is not a valid minor version"},
      {"1.2.4294967296", "`4294967296` is not a valid patch version"},
      {"1.2. 3", "` 3` is not a valid patch version"},
      {"+.2.3", "`+` is not a valid major version"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outcome(PackageVersion::from_str(c.text)), c.result) << c.text;
}

// A bound may stop after the major or minor part, so a shorter text is valid here where a version
// would be incomplete. An empty part that is present, as in "1.", is invalid and not missing.
TEST(Package, Bounds) {
  const struct {
    std::string_view text, result;
  } cases[] = {
      {"1", "ok 1"},
      {"1.2", "ok 1.2"},
      {"1.2.3", "ok 1.2.3"},
      {"1.", "`` is not a valid minor version bound"},
      {"", "`` is not a valid major version bound"},
      {"1.2.x", "`x` is not a valid patch version bound"},
      {"1.2.3.4", "version bound has unexpected fourth component: `4`"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outcome(VersionBound::from_str(c.text)), c.result) << c.text;
  // Dereferences the result without a check, so the bounds passed in must be well formed.
  const auto meets = [](std::string_view b) {
    return version_meets(0, 15, 1, *VersionBound::from_str(b));
  };
  // Parts that a bound leaves out are not compared: 0.15 accepts 0.15.1, and 0 accepts it as well.
  // For 0.14.9 the minor part already decides, so the larger patch number does not matter.
  for (const auto b : {"0.15", "0.15.1", "0.14.9", "0"}) EXPECT_TRUE(meets(b)) << b;
  for (const auto b : {"0.15.2", "0.16", "1"}) EXPECT_FALSE(meets(b)) << b;
}

TEST(Package, Manifests) {
  const auto m = PackageManifest::parse(R"(
zeta = 1
alpha = "x"
[package]
name = "thing"
version = "1.2.3"
entrypoint = "lib.mrv"
authors = ["A", "B"]
compiler = "0.1"
custom = { a = 1 }
[template]
path = "t"
entrypoint = "main.mrv"
[tool.mine]
key = "value"
)");
  ASSERT_TRUE(m.has_value()) << m.error();
  EXPECT_EQ(m->package.name, "thing");
  EXPECT_EQ(m->package.authors, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(m->package.unknown_fields, (std::vector<std::string>{"custom"}));
  // Unknown keys come back sorted, not in file order: zeta stands first in the text. Those inside
  // a table are kept with that table, so "custom" is listed under the package.
  EXPECT_EQ(m->unknown_fields, (std::vector<std::string>{"alpha", "zeta"}));
  ASSERT_TRUE(m->template_.has_value());
  EXPECT_EQ(m->template_->entrypoint, "main.mrv");
  EXPECT_EQ(m->tool.sections.at("mine").at("key"), "value");

  const auto ref = [](std::string_view s) { return *PackageRef::from_str(s); };
  // The manifest has no namespace to compare, so any namespace passes. Name and version must both
  // match.
  EXPECT_TRUE(m->validate(ref("@any/thing:1.2.3")).has_value());
  EXPECT_EQ(m->validate(ref("@any/other:1.2.3")).error(),
            "package manifest contains mismatched name `thing`");
  EXPECT_EQ(m->validate(ref("@any/thing:1.2.4")).error(),
            "package manifest contains mismatched version 1.2.3");

  PackageManifest future = *m;
  // Name and version still match, so only the compiler bound can make the validation fail.
  future.package.compiler = VersionBound{999, std::nullopt, std::nullopt};
  EXPECT_EQ(
      future.validate(ref("@any/thing:1.2.3")).error(),
      "package requires Morvane 999 or newer (current version is " + utils::version().str() + ")");

  // A value of the wrong type in template or tool is reported even though the package table is
  // missing too, so those errors come before the missing field.
  const struct {
    std::string_view toml, error;
  } errors[] = {
      {"", "missing field `package`"},
      {"[package]\nname = \"a\"\nversion = \"1.0.0\"", "missing field `entrypoint`"},
      {"[package]\nname = 1\nversion = \"1.0.0\"\nentrypoint = \"x\"",
       "invalid type: integer, expected a string"},
      {"package = 1", "invalid type: integer, expected struct PackageInfo"},
      {"[package]\nname = \"a\"\nversion = \"1.0\"\nentrypoint = \"x\"",
       "version number is missing patch version"},
      {"[package]\nname = \"a\"\nversion = \"1.0.0\"\nentrypoint = \"x\"\ncompiler = \"x\"",
       "`x` is not a valid major version bound"},
      {"template = 1", "invalid type: integer, expected struct TemplateInfo"},
      {"[template]\npath = 1", "invalid type: integer, expected a string"},
      {"tool = 1", "invalid type: integer, expected struct ToolInfo"},
  };
  for (const auto& e : errors) {
    const auto r = PackageManifest::parse(e.toml);
    // Must stop the test on success, because calling error() on a result that holds a value is
    // undefined.
    ASSERT_FALSE(r.has_value()) << e.toml;
    EXPECT_EQ(r.error(), e.error) << e.toml;
  }
}

// Only failure is required, not a particular message. The long runs of brackets, braces and dots
// must come back as an ordinary error without exhausting the stack.
TEST(Package, HostileManifestsAreErrors) {
  for (const std::string& text :
       {std::string("[[["), std::string(100'000, '['), "a = " + std::string(100'000, '['),
        "a = " + std::string(10'000, '{'), std::string(10'000, 'a') + "." + std::string(5000, '.'),
        std::string("[package]\nname = \"a\nversion = 1"),
        // Characters the reader's white-space table mishandled (undefined behaviour).
        std::string("a = 1 \u00e9"), std::string("a = 1 \u3000x")}) {
    EXPECT_FALSE(PackageManifest::parse(text).has_value());
  }
}

}  // namespace
}  // namespace morvane::syntax
