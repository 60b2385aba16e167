// Dictionary values: order rules, messages of missing and unexpected keys, `+`, the
// constructor and the nine methods; random changes checked against Python's dict.

#include "morvane/library/foundations/dict.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "method_support.hpp"

namespace morvane::library {
namespace {

using namespace testing;

Value abc() { return DictOf({{"a", I(1)}, {"b", I(2)}, {"c", I(3)}}); }
// The reference points into `v`, which must hold a dictionary and outlive the use. With a
// temporary, as in `dict(abc())`, the result has to be copied or used up within the same
// statement.
const Dict& dict(const Value& v) { return *v.get_if<Dict>(); }

TEST(Dict, OrderRules) {
  Dict d = dict(abc());
  // Inserting an existing key replaces its value and leaves it in its place.
  dict_insert(d, "b", I(9));
  EXPECT_EQ(repr(Value(d)), "(a: 1, b: 9, c: 3)");
  Value held = abc();
  Dict copy = dict(held);
  // Taking a key out must keep the order of the others, so the gap can't be filled with the last
  // pair. `held` shared its map with `copy` and must not see the change.
  EXPECT_EQ(repr(*dict_take(copy, "b")), "2");
  EXPECT_EQ(repr(Value(copy)), "(a: 1, c: 3)");
  EXPECT_EQ(repr(held), "(a: 1, b: 2, c: 3)");
  Value l = DictOf({{"a", I(1)}, {"b", I(2)}}), r = DictOf({{"b", I(3)}, {"c", I(4)}});
  // The left side sets the order and the right side wins on shared keys: `b` stays second but
  // becomes 3, and the new `c` goes to the end.
  EXPECT_EQ(repr(Value(dict_add(dict(l), dict(r)))), "(a: 1, b: 3, c: 4)");
  EXPECT_EQ(repr(l), "(a: 1, b: 2)");
  EXPECT_EQ(repr(r), "(b: 3, c: 4)");
}

TEST(Dict, Representation) {
  // The colon tells an empty dictionary from an empty array.
  EXPECT_EQ(repr(DictOf({})), "(:)");
  EXPECT_EQ(repr(DictOf({{"a b", I(1)}})), "(\"a b\": 1)");
  EXPECT_EQ(repr(DictOf({{"a-b", I(1)}})), "(a-b: 1)");
  EXPECT_EQ(repr(DictOf({{"1a", I(1)}})), "(\"1a\": 1)");
  std::vector<std::pair<std::string, Value>> many;
  // 41 pairs are one more than the 40 that are printed, so k39 is the last one shown and k40 is
  // only counted.
  for (int i = 0; i < 41; ++i) many.emplace_back("k" + std::to_string(i), I(i));
  const std::string text = repr(DictOf(many));
  EXPECT_NE(text.find("  k39: 39,\n  .. (1 pairs omitted),\n)"), std::string::npos) << text;
  EXPECT_EQ(text.find("k40"), std::string::npos);
}

TEST(Dict, Messages) {
  Dict d = dict(DictOf({{"colour", I(1)}}));
  EXPECT_EQ(std::string(dict_finish(d, {"paint", "thickness"}).error().view()),
            "unexpected key \"colour\", valid keys are \"paint\" and \"thickness\"");
  // With a null list of valid keys, the message ends after the unexpected ones. Two keys are
  // joined by `and` alone; from three on there are commas as well.
  EXPECT_EQ(std::string(dict_unexpected_keys({"a", "b"}, nullptr).view()),
            "unexpected keys \"a\" and \"b\"");
  EXPECT_EQ(std::string(dict_unexpected_keys({"a", "b", "c"}, nullptr).view()),
            "unexpected keys \"a\", \"b\", and \"c\"");
  EXPECT_TRUE(dict_finish(dict(DictOf({})), {"a"}));
  EXPECT_EQ(std::string(dict_get(d, "x").error().view()), "dictionary does not contain key \"x\"");
  auto mut = dict_at_mut(d, "x");
  ASSERT_FALSE(mut);
  // Unlike `dict_get`, the mutable access adds a hint, since a script gets here by assigning to a
  // key that does not exist.
  EXPECT_EQ(mut.error().debug(),
            HintedString("dictionary does not contain key \"x\"")
                .with_hint(SharedString("use `insert` to add or update values"))
                .debug());
  **dict_at_mut(d, "colour") = I(5);
  EXPECT_EQ(repr(Value(d)), "(colour: 5)");
}

TEST(Dict, Constructor) {
  EngineFx fx;
  // Goes through the native function behind the dictionary type, so argument parsing and its
  // errors are tested too.
  auto call = [&](Value v) {
    Args args(call_span(), {Arg{node(1, 5), std::nullopt, std::move(v), node(1, 5)}});
    return type_constructor(type_of(DictOf({})))
        .value()
        .get_if<Func>()
        ->native()
        ->call(fx.engine, args);
  };
  EXPECT_EQ(show(call(DictOf({}))), "error: expected module, found dictionary");
  auto repr_ = std::make_shared<ModuleRepr>();
  // `z` is defined before `a` to show that the result follows the order of definition and is not
  // sorted.
  repr_->scope.define("z", I(1));
  repr_->scope.define("a", I(2));
  Module m;
  m.inner = repr_;
  EXPECT_EQ(show(call(Value(m))), "(z: 1, a: 2)");
}

TEST(Dict, Methods) {
  EngineFx fx;
  const Value d = abc();
  struct Case {
    Value self;
    const char* method;
    std::vector<Value> positional;
    std::vector<Named> named;
    const char* want;
  };
  // The default is accepted only by name: a second positional argument to `at` is an error.
  // `remove` returns the default just for a missing key, so `b` still gives 2. An array's `len`
  // and the integer's missing `keys` show that the method is looked up by the type of the value.
  const std::vector<Case> cases = {
      {DictOf({}), "len", {}, {}, "0"},
      {d, "len", {}, {}, "3"},
      {d, "at", {S("b")}, {}, "2"},
      {d, "at", {S("x")}, {{"default", Value()}}, "none"},
      {d,
       "at",
       {S("x")},
       {},
       "error: dictionary does not contain key \"x\" and no default value was specified"},
      {d, "at", {S("x"), I(0)}, {}, "error: unexpected argument"},
      {d, "at", {I(1)}, {}, "error: expected string, found integer"},
      {d, "remove", {S("b")}, {}, "2"},
      {d, "remove", {S("x")}, {{"default", I(7)}}, "7"},
      {d, "remove", {S("b")}, {{"default", I(7)}}, "2"},
      {d, "remove", {S("x")}, {}, "error: dictionary does not contain key \"x\""},
      {d, "insert", {S("b"), I(9)}, {}, "none"},
      {DictOf({{"b", I(1)}, {"a", I(2)}}), "keys", {}, {}, "(\"b\", \"a\")"},
      {DictOf({{"b", I(1)}, {"a", I(2)}}), "values", {}, {}, "(1, 2)"},
      {DictOf({{"a", I(1)}}), "pairs", {}, {}, "((\"a\", 1),)"},
      {Arr({}), "len", {}, {}, "0"},
      {I(1), "keys", {}, {}, "error: no method keys"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(call_method(fx.engine, c.self, c.method, c.positional, c.named)), c.want)
        << c.method;
  }
  EXPECT_EQ(repr(d), "(a: 1, b: 2, c: 3)");  // the records change their own copy only

  std::vector<std::string> seen;
  auto doubled = script_fn([&](std::vector<Value> a) -> SourceResult<Value> {
    seen.push_back(repr(a[0]));
    return I(*a[0].get_if<std::int64_t>() * 2);
  });
  EXPECT_EQ(show(call_method(fx.engine, d, "map", {doubled})), "(a: 2, b: 4, c: 6)");
  // The function gets the values without their keys, once each and in dictionary order.
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3"}));
  auto odd = script_fn([](std::vector<Value> a) -> SourceResult<Value> {
    return Value(*a[0].get_if<std::int64_t>() % 2 == 1);
  });
  EXPECT_EQ(show(call_method(fx.engine, d, "filter", {odd})), "(a: 1, c: 3)");
  auto one = script_fn([](std::vector<Value>) -> SourceResult<Value> { return I(1); });
  auto bad = call_method(fx.engine, d, "filter", {one});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error()[0].message.view(), "expected boolean, found integer");
  // A result that is not a boolean is reported at the function argument, as the function itself
  // did not fail.
  EXPECT_EQ(bad.error()[0].span.span(), node(1, 11));
  int calls = 0;
  auto second_fails = script_fn([&](std::vector<Value>) -> SourceResult<Value> {
    if (++calls == 2) return fail_at(node(2, 2), "no");
    return Value(true);
  });
  EXPECT_EQ(show(call_method(fx.engine, d, "filter", {second_fails})), "error: no");
  // The first failure ends the loop: the third pair is never tried.
  EXPECT_EQ(calls, 2);
}

// Random inserts, removals, takes and `+` on a dictionary and on a Python dict end with
// the same pairs in the same order.
TEST(Dict, RandomChangesAgreeWithPython) {
  // The fixed seed makes a failing sequence come up again on the next run.
  std::mt19937 rng(5);
  // Just 12 different keys for 60 steps, so most sequences replace, remove and insert the same key
  // again, which is where the order could go wrong.
  std::uniform_int_distribution<int> op(0, 3), key(0, 11), val(0, 999), len(0, 4);
  std::ostringstream script;
  std::vector<std::string> ours;
  for (int seq = 0; seq < 50; ++seq) {
    Dict d;
    // Gives `d` a map at once, so that `shared` has one to share and the final read through `d.p`
    // has one to walk.
    d.make_mut();
    Dict shared = d;  // keeps the map shared now and then, so changes must unshare it
    script << "d={}\n";
    for (int step = 0; step < 60; ++step) {
      const std::string k = "k" + std::to_string(key(rng));
      switch (op(rng)) {
        case 0: {
          const int v = val(rng);
          dict_insert(d, k, I(v));
          script << "d['" << k << "']=" << v << "\n";
          break;
        }
        case 1:
          (void)dict_remove(d, k, I(0));
          script << "d.pop('" << k << "',0)\n";
          break;
        case 2:
          (void)dict_take(d, k);
          script << "d.pop('" << k << "',None)\n";
          break;
        default: {
          Dict other;
          other.make_mut();
          script << "o={}\n";
          for (int i = len(rng); i > 0; --i) {
            const std::string ok = "k" + std::to_string(key(rng));
            const int v = val(rng);
            dict_insert(other, ok, I(v));
            script << "o['" << ok << "']=" << v << "\n";
          }
          // Sharing again on even steps means that `dict_add` receives a moved handle whose map
          // still has a second owner and must not be changed in place.
          if (step % 2 == 0) shared = d;
          d = dict_add(std::move(d), other);
          // Python's merge follows the same rule as `dict_add`: order from the left, values from
          // the right, new keys last.
          script << "d={**d,**o}\n";
        }
      }
    }
    // Prints one line per sequence, in the same format as the line built below, so the two can be
    // compared as text.
    script << "print(' '.join(k+'='+str(v) for k,v in d.items()))\n";
    std::string line;
    for (const auto& [k, v] : d.p->entries)
      line += (line.empty() ? "" : " ") + k.str() + "=" + repr(v);
    ours.push_back(line);
  }
  const auto dir =
      std::filesystem::temp_directory_path() / ("morvane-dict-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before Python starts.
  std::ofstream(dir / "oracle.py") << script.str();
  // The interpreter must be Python 3.7 or later, where a dict is guaranteed to keep insertion
  // order.
  const std::string cmd = std::string(MORVANE_PYTHON) + " " + (dir / "oracle.py").string() + " > " +
                          (dir / "out.txt").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream out(dir / "out.txt");
  for (const auto& want : ours) {
    // A new string for each line: if the output ends early, an empty text is compared and not the
    // line before it.
    std::string got;
    std::getline(out, got);
    EXPECT_EQ(want, got);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace morvane::library
