/*
 * Builds the standard library with LibraryBuilder and checks the scopes it produces: names, order,
 * categories and the contents of sys.inputs. The helpers global_of and sys_inputs return
 * references to data the library holds, so a library must outlive what they give back. The later
 * tests also place a library beneath a document's own scopes and compare the hashes of libraries
 * built separately.
 */
#include "morvane/library/library.hpp"

#include <gtest/gtest.h>

#include <set>

#include "morvane/library/foundations/module.hpp"
#include "morvane/library/foundations/ops.hpp"
#include "morvane/library/foundations/sys.hpp"
#include "morvane/library/foundations/version.hpp"

namespace morvane::library {
namespace {

const Scope& global_of(const Library& lib) { return module_scope(lib.global); }

// Reaches the dictionary through the global scope, then the sys module, then its inputs binding. A
// temporary library passed here must be used up within the same expression, as the emptiness check
// below does.
const Dict& sys_inputs(const Library& lib) {
  const Binding* sys = global_of(lib).get("sys");
  EXPECT_NE(sys, nullptr);
  const Binding* inputs = module_scope(*sys->value.get_if<Module>()).get("inputs");
  EXPECT_NE(inputs, nullptr);
  return *inputs->value.get_if<Dict>();
}

// Writes an absent category as "-", so the tables and the plan comparison can treat it as ordinary
// text.
std::string category_of(const Binding& b) {
  return b.category ? std::string(category_name(*b.category)) : "-";
}

TEST(Library, BindsWhatExistsInTheOrderOfTheOneList) {
  const Library lib = LibraryBuilder().build();
  for (const auto& [scope, plan] : {std::pair{&global_of(lib), planned_global_bindings()},
                                    std::pair{&module_scope(lib.math), planned_math_bindings()}}) {
    // A table bound in its place adds names the plan does not list one by one.
    std::set<std::string_view> planned_names;
    // Vectors rather than sets make the order part of the check. An entry joins name and category,
    // for example "sys foundations", so a wrong category shows up as well as a wrong position.
    std::vector<std::string> bound, expected;
    for (const PlannedBinding& p : plan) {
      if (!p.present || p.table) continue;
      planned_names.insert(p.name);
      expected.push_back(std::string(p.name) + " " +
                         (p.category ? std::string(category_name(*p.category)) : "-"));
    }
    for (const auto& [name, b] : *scope) {
      if (planned_names.contains(name)) bound.push_back(name + " " + category_of(b));
    }
    EXPECT_EQ(bound, expected);
  }
}

TEST(Library, EachGroupCarriesItsCategory) {
  const Library lib = LibraryBuilder().build();
  const struct {
    const char* name;
    const char* category;
    const char* kind;
  } cases[] = {
      {"bool", "foundations", "type"},
      {"repr", "foundations", "function"},
      {"calc", "foundations", "module"},
      {"sys", "foundations", "module"},
      {"text", "text", "element"},
      {"raw", "text", "element"},
      {"length", "layout", "type"},
      {"alignment", "layout", "type"},
      {"align", "layout", "element"},
      {"color", "visualize", "type"},
      {"math", "-", "module"},
      {"pdf", "-", "module"},
      {"red", "-", "color"},
      {"rgb", "-", "function"},
      {"range", "-", "function"},
      {"ltr", "-", "direction"},
      {"horizon", "-", "alignment"},
  };
  // The kind is compared next to the category because they vary independently: text and length
  // differ in both, while red, rgb and ltr share "-" but have three kinds.
  for (const auto& c : cases) {
    const Binding* b = global_of(lib).get(c.name);
    ASSERT_NE(b, nullptr) << c.name;
    EXPECT_EQ(category_of(*b), c.category) << c.name;
    EXPECT_EQ(binding_kind(b->value), c.kind) << c.name;
    EXPECT_TRUE(b->span.is_detached()) << c.name;
    EXPECT_FALSE(b->deprecation.has_value()) << c.name;
  }
  // The name text is bound in both scopes with different categories: "text" in the global scope
  // and "math" in the math scope.
  const Binding* math_text = module_scope(lib.math).get("text");
  ASSERT_NE(math_text, nullptr);
  EXPECT_EQ(category_of(*math_text), "math");
  EXPECT_EQ(lib.math.name->view(), "math");
  EXPECT_EQ(lib.global.name->view(), "global");
}

TEST(Library, SysInputsAreEmptyOrExactlyTheGivenDictionary) {
  EXPECT_EQ(sys_inputs(LibraryBuilder().build()).size(), 0u);

  Dict given;
  given.make_mut().entries.insert("b", Value(std::int64_t{2}));
  given.make_mut().entries.insert("a", Value(Str{SharedString("one")}));
  Dict replaced;
  replaced.make_mut().entries.insert("dropped", Value(true));
  // The second call replaces the first dictionary instead of merging with it, so the key "dropped"
  // must not appear in the result.
  const Library lib = LibraryBuilder().with_inputs(replaced).with_inputs(given).build();
  EXPECT_TRUE(ops::equal(Value(sys_inputs(lib)), Value(given)));
  // Dictionary equality ignores key order, so the order is compared separately: "b" was inserted
  // first and must come first, not sorted after "a".
  std::vector<std::string> keys;
  for (const auto& [k, v] : sys_inputs(lib).p->entries) keys.push_back(k.str());
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a"}));

  const Binding* sys = global_of(lib).get("sys");
  for (const auto& [name, b] : module_scope(*sys->value.get_if<Module>())) {
    EXPECT_FALSE(b.category.has_value()) << name;
  }
  const Binding* version = module_scope(*sys->value.get_if<Module>()).get("version");
  ASSERT_NE(version, nullptr);
  EXPECT_TRUE(version_equal(*version->value.get_if<Version>(), version_from({0, 15, 1})));
}

TEST(Library, OptionalPartsStayOut) {
  const Library lib = LibraryBuilder().build();
  for (const char* name : {"html", "asset"}) EXPECT_EQ(global_of(lib).get(name), nullptr) << name;
  const Binding* pdf = global_of(lib).get("pdf");
  ASSERT_NE(pdf, nullptr);
  // The loop limits what pdf may contain; it does not demand that both names are there.
  for (const auto& [name, b] : module_scope(*pdf->value.get_if<Module>())) {
    EXPECT_TRUE(name == "attach" || name == "artifact") << name;
  }
  // Both names must be absent from the plan altogether, not listed there and marked as not
  // present.
  for (const PlannedBinding& p : planned_global_bindings()) {
    EXPECT_NE(p.name, "html");
    EXPECT_NE(p.name, "asset");
  }
}

TEST(Library, StdStillReachesTheLibraryAfterADocumentRebindsGlobalNames) {
  const Library lib = LibraryBuilder().build();
  const ScopesBase base = lib.scopes_base();
  // Scopes takes the address of base, so base has to stay alive as long as scopes does.
  Scopes scopes(&base);
  // One name is rebound in the outermost document scope and the other in an entered one, so
  // lookups are tried against shadowing at both depths.
  scopes.top().bind("text", Binding(Value(std::int64_t{1}), Span::detached()));
  scopes.enter();
  scopes.top().bind("red", Binding(Value(Str{SharedString("mine")}), Span::detached()));
  EXPECT_TRUE(scopes.check_std_shadowed("text"));
  EXPECT_EQ(scopes.get("text").value()->value.kind(), Value::Kind::Int);
  EXPECT_EQ(scopes.get("red").value()->value.kind(), Value::Kind::Str);

  auto std_binding = scopes.get("std");
  ASSERT_TRUE(std_binding.has_value());
  const Module* global = (*std_binding)->value.get_if<Module>();
  ASSERT_NE(global, nullptr);
  // Comparing the inner records shows that std is the very module held by the library, not a
  // second one with equal contents.
  EXPECT_EQ(global->inner, lib.global.inner);
  EXPECT_EQ(binding_kind(module_scope(*global).get("text")->value), "element");
  EXPECT_EQ(module_scope(*global).get("red")->value.kind(), Value::Kind::Color);
  EXPECT_FALSE((*std_binding)->category.has_value());
  EXPECT_TRUE(scopes.get_in_math("std").has_value());
}

TEST(Library, TheSameDefinitionsHashTheSame) {
  const Library a = LibraryBuilder().build();
  const Library b = LibraryBuilder().build();
  Dict inputs;
  inputs.make_mut().entries.insert("k", Value(true));
  const Library c = LibraryBuilder().with_inputs(inputs).build();
  // The first two libraries are built separately, so equal hashes mean the hash follows the
  // definitions and not the objects' addresses. The third differs by one entry in its inputs,
  // which is enough to change it.
  EXPECT_EQ(a.hash128(), b.hash128());
  EXPECT_NE(a.hash128(), c.hash128());
}

}  // namespace
}  // namespace morvane::library
