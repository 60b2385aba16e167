// The evaluator's entries over an in-memory world: memoisation, work limits, the stack
// guard, cancellation and hostile documents.

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <map>
#include <string>

#include "morvane/library/introspection/introspector.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/module.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/foundations/target.hpp"
#include "morvane/library/generated/target.hpp"
#include "morvane/library/generated/text.hpp"
#include "small_stack.hpp"
#include "test_world.hpp"

namespace morvane::eval {
namespace {

// The outcome of one file evaluation, with the warnings kept apart from the result because a
// failed file can have them too. `repr` and `first_error` turn either outcome into a string, so a
// test can compare it without unpacking the module first.
struct FileRun {
  library::SourceResult<library::Module> module;
  library::Diagnostics warnings;
  std::string repr() const {
    return module ? library::repr(Value(library::module_content(*module))) : "error";
  }
  // Empty on success, so comparing it with "" checks that the file evaluated and prints the
  // message when it did not.
  std::string first_error() const {
    return module ? "" : std::string(module.error()[0].message.view());
  }
};

// The sink, trace and route are new for each run. A second run over the same world can therefore
// get its warnings only from evaluating again or from a memoised result that replays them.
FileRun run_file(const TestWorld& world, const syntax::Source& source) {
  library::Sink sink;
  memo::TrackedMut<library::Sink> tracked_sink(sink);
  const library::Traced traced;
  const library::Route route;
  auto m = eval(memo::Tracked<library::World>(world), test_library(),
                memo::Tracked<library::Traced>(traced), tracked_sink,
                memo::Tracked<library::Route>(route), source);
  // The warnings are moved out only after `eval` has returned, since it writes to this sink
  // through the tracked handle.
  return FileRun{std::move(m), std::move(sink).warnings()};
}

// Binding `is` gives exactly one warning, which makes the replay visible: the second run evaluates
// no body, yet its own new sink must receive the same warning.
TEST(Memo, SameFileTwiceIsAHitWithTheSameWarnings) {
  TestWorld world;
  const auto src = world.put("/memo-a.mrv", "#let is = 1\n#is");
  // The counter is global to the process and is not reset between tests, so the tests compare
  // differences and not absolute values.
  const auto before = body_evaluations();
  const FileRun first = run_file(world, src);
  const auto after_first = body_evaluations();
  const FileRun second = run_file(world, src);
  EXPECT_EQ(after_first - before, 1u);
  EXPECT_EQ(body_evaluations(), after_first);
  EXPECT_EQ(first.repr(), second.repr());
  ASSERT_EQ(first.warnings.size(), 1u);
  EXPECT_EQ(first.warnings, second.warnings);
}

TEST(Memo, AFileImportedTwiceIsEvaluatedOnce) {
  TestWorld world;
  world.put("/memo-lib.mrv", "#let x = 1");
  // The two imports differ in form, one naming an item and one the whole module, so only the file
  // they share can make the second one a hit.
  const auto main = world.put(
      "/memo-main.mrv", "#import \"memo-lib.mrv\": x\n#import \"memo-lib.mrv\" as l\n#(x + l.x)");
  const auto before = body_evaluations();
  const FileRun r = run_file(world, main);
  EXPECT_EQ(r.first_error(), "");
  EXPECT_EQ(body_evaluations() - before, 2u);  // the main file and the library, once
}

// Tooling that inspects a letter, a number or a space of an equation sees its value,
// the content it displays as, and nothing else.
TEST(Trace, TheLeavesOfAnEquationAreTracedWhenInspected) {
  TestWorld world;
  const auto src = world.put("/trace-math.mrv", "$x + 12$");
  std::vector<const syntax::SyntaxNode*> leaves;
  // The lambda receives itself as a parameter in order to recurse. It visits a node before its
  // children and the children in order, so the leaves are listed as they stand in the source.
  const auto collect = [&](const auto& self, const syntax::SyntaxNode& n) -> void {
    if (n.kind() == syntax::SyntaxKind::MathText || n.kind() == syntax::SyntaxKind::Space)
      leaves.push_back(&n);
    for (const auto& child : n.children()) self(self, child);
  };
  collect(collect, src.root());
  struct Case {
    std::size_t leaf;
    const char* value;
  };
  // The leaves of `$x + 12$` are x, space, +, space and 12, so index 4 is the number and the
  // operator at index 2 is left out.
  const Case cases[] = {{0, "[x]"}, {1, "[ ]"}, {3, "[ ]"}, {4, "[12]"}};
  // Checked before the loop because the cases index into this list.
  ASSERT_EQ(leaves.size(), 5u);
  for (const Case& c : cases) {
    library::Sink sink;
    memo::TrackedMut<library::Sink> tracked_sink(sink);
    // Only this leaf's span is inspected; exactly one value in the sink shows that neither its
    // neighbours nor the enclosing equation were traced with it.
    const library::Traced traced{leaves[c.leaf]->span()};
    const library::Route route;
    auto m = eval(memo::Tracked<library::World>(world), test_library(),
                  memo::Tracked<library::Traced>(traced), tracked_sink,
                  memo::Tracked<library::Route>(route), src);
    ASSERT_TRUE(m) << c.leaf;
    ASSERT_EQ(sink.values().size(), 1u) << c.leaf;
    EXPECT_EQ(library::repr(sink.values()[0].value), c.value) << c.leaf;
  }
}

TEST(File, TextOutsideAnyFileCannotImportPaths) {
  TestWorld world;
  world.put("/a.mrv", "#let x = 1");
  // This code belongs to no file, so a relative path has nothing to be resolved against, even
  // though the world holds `/a.mrv`. The import from `calc` below needs no path and goes through.
  auto r = run_code(world, "import \"a.mrv\": x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error()[0].message.view(), "cannot access file system from here");
  r = run_code(world, "import calc: pow\npow(2, 3)");
  ASSERT_TRUE(r);
  EXPECT_EQ(library::repr(*r), "8");
}

TEST(File, ModuleIsNamedByTheFileStem) {
  TestWorld world;
  struct Case {
    const char* path;
    const char* name;
  };
  // Only the last extension is dropped, so `notes.draft.mrv` keeps its inner dot. The root path
  // has no stem and gives a name that is present but empty.
  for (const Case c : {Case{"/chapters/chapter.mrv", "chapter"},
                       Case{"/notes.draft.mrv", "notes.draft"}, Case{"/", ""}}) {
    const auto src = world.put(c.path, "#let x = 1");
    const FileRun r = run_file(world, src);
    ASSERT_TRUE(r.module) << c.path;
    ASSERT_TRUE(r.module->name) << c.path;
    EXPECT_EQ(r.module->name->view(), c.name) << c.path;
  }
}

// Markup text is the string the syntax tree holds, not a copy: a word too long to be held
// inline is not allocated again at every evaluation.
TEST(File, MarkupTextSharesTheBufferOfItsSyntaxLeaf) {
  TestWorld world;
  const auto src = world.put("/shared.mrv", "Incomprehensibilities");
  const FileRun r = run_file(world, src);
  ASSERT_TRUE(r.module);
  std::vector<utils::SharedString> texts;
  (void)library::traverse(library::module_content(*r.module), [&](const library::Content& c) {
    if (c.is<library::TextElem>()) texts.push_back(c.elem_data<library::TextElem>().text.text);
    return false;
  });
  // The tree is walked with an explicit stack, which does not keep source order. That is enough
  // here, as the source has a single text leaf.
  std::vector<utils::SharedString> leaves;
  std::vector<const syntax::SyntaxNode*> open{&src.root()};
  while (!open.empty()) {
    const syntax::SyntaxNode* n = open.back();
    open.pop_back();
    if (n->kind() == syntax::SyntaxKind::Text) leaves.push_back(n->leaf_string());
    for (const syntax::SyntaxNode& k : n->children()) open.push_back(&k);
  }
  ASSERT_EQ(texts.size(), 1u);
  ASSERT_EQ(leaves.size(), 1u);
  EXPECT_EQ(texts[0].view(), "Incomprehensibilities");
  // Equal text would also hold for a copy; only the shared buffer shows that evaluation allocated
  // nothing for the word.
  EXPECT_TRUE(texts[0].shares_buffer_with(leaves[0]));
}

TEST(File, SyntaxErrorsEndItAndItsWarningsStillReachTheSink) {
  TestWorld world;
  // The empty `**` causes the warning and the unclosed parenthesis the error, so one source
  // exercises both paths.
  const auto src = world.put("/syntax.mrv", "** and\n#let x = (1");
  const FileRun r = run_file(world, src);
  ASSERT_FALSE(r.module);
  EXPECT_FALSE(r.module.error().empty());
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].message.view(), "no text within stars");
}

TEST(Memo, ChangedFileIsEvaluatedAgain) {
  TestWorld world;
  const auto a = world.put("/memo-b.mrv", "#(1 + 1)");
  EXPECT_EQ(run_file(world, a).repr(), "[2]");
  const auto before = body_evaluations();
  // Same path, new text: a result cached by path alone would answer [2] again. The count is taken
  // after the first run, so the expected difference of 1 is the changed file only.
  const auto b = world.put("/memo-b.mrv", "#(1 + 2)");
  EXPECT_EQ(run_file(world, b).repr(), "[3]");
  EXPECT_EQ(body_evaluations() - before, 1u);
}

TEST(Memo, ClosureCalledTwiceWithEqualArgumentsRunsOnce) {
  TestWorld world;
  // One call site in a loop: the same function, the same arguments and spans.
  const auto src = world.put("/memo-c.mrv", "#let f(x) = str(x + 1)\n#for i in range(2) { f(1) }");
  const auto before = body_evaluations();
  EXPECT_EQ(run_file(world, src).repr(), "sequence([], [22])");
  EXPECT_EQ(body_evaluations() - before, 2u);  // the file and one body
}

// A function called without a cache entry runs its body at every call, its warning
// reaching the caller's sink; through the cache the second equal call is a hit. The
// answers are the same.
TEST(Memo, AnUncachedCallRunsTheBodyEachTime) {
  TestWorld world;
  const auto src = world.put("/memo-u.mrv", "#let f(x) = { let is = x; is * 2 }");
  const FileRun file = run_file(world, src);
  ASSERT_TRUE(file.module);
  // `b` and `f` point into the module held by `file`, which has to stay alive through both rounds
  // of calls below.
  const library::Binding* b = library::module_scope(*file.module).get("f");
  ASSERT_NE(b, nullptr);
  const library::Func* f = b->value.get_if<library::Func>();
  ASSERT_NE(f, nullptr);
  // The cached round runs its body once for two calls and the uncached round twice. Had the
  // uncached calls looked in the cache, they would have found the entry from the first round and
  // counted 0.
  for (const bool cached : {true, false}) {
    library::Sink sink;
    memo::TrackedMut<library::Sink> tracked_sink(sink);
    const library::Traced traced;
    const library::EmptyIntrospector none;
    library::Engine engine(memo::Tracked<library::World>(world), &test_library(),
                           memo::Tracked<library::Introspector>(none),
                           memo::Tracked<library::Traced>(traced), tracked_sink, library::Route());
    const auto before = body_evaluations();
    for (int i = 0; i < 2; ++i) {
      // The arguments are moved into the call, so they are built again each time, with the same
      // value and spans. A different span could make the second call a miss.
      library::Args args(f->span,
                         {library::Arg{f->span, std::nullopt, Value(std::int64_t{21}), f->span}});
      auto r = cached
                   ? library::call_impl(engine, library::empty_context(), *f, std::move(args))
                   : library::call_uncached(engine, library::empty_context(), *f, std::move(args));
      ASSERT_TRUE(r) << cached;
      EXPECT_EQ(library::repr(*r), "42") << cached;
    }
    EXPECT_EQ(body_evaluations() - before, cached ? 1u : 2u) << cached;
    const library::Diagnostics warnings = std::move(sink).warnings();
    // Both uncached runs warn at the same place, and still one warning is expected: the sink has
    // to hold equal warnings once.
    ASSERT_EQ(warnings.size(), 1u) << cached;
  }
}

// What a closure captures after imports in its own body: names an import binds there
// shadow the outer ones, except those of a wildcard whose names cannot be known.
TEST(Captures, NamesBoundByImportsInTheBodyAreNotCaptured) {
  TestWorld world;
  world.put("/capa.mrv", "#let x = 1\n#import \"capb.mrv\" as sub");
  world.put("/capb.mrv", "#let w = 2");
  struct Case {
    const char* body;
    const char* captured;
  };
  // `m` is captured wherever the body reads the outer module. Its names are known, so `import m:
  // *` binds `x` but leaves `q` to be captured. A wildcard over a path, or over an `m` rebound by
  // `let`, tells nothing about its names, so `x` is captured as a precaution. The last case shows
  // that a name bound in an inner block is gone after it.
  const Case cases[] = {
      {"{ import \"capa.mrv\": x; x }", ""},
      {"{ import \"capa.mrv\" as x; x }", ""},
      {"{ import \"capa.mrv\": x as y; y }", ""},
      {"{ import \"capa.mrv\" as q: x; (q, x) }", ""},
      {"{ import \"capa.mrv\"; capa }", ""},
      {"{ import m; m }", "m"},
      {"{ import m.sub; sub }", "m"},
      {"{ import m: *; (x, sub) }", "m"},
      {"{ import m.sub: *; w }", "m"},
      {"{ import m: *; q }", "m q"},
      {"{ import \"capa.mrv\": *; x }", "x"},
      {"{ import \"capa.mrv\": *; import m: *; x }", "m x"},
      {"{ let m = 0; import m: *; x }", "x"},
      {"{ { import \"capa.mrv\" as x }; x }", "x"},
  };
  for (const Case& c : cases) {
    // Every name the bodies read also exists outside, `m` through the import, so a name missing
    // from the captured list was left out on account of the body's own bindings and not for want
    // of an outer one.
    const std::string text = std::string("#let (x, y, q, w, capa, sub) = (0, 0, 0, 0, 0, 0)\n") +
                             "#import \"capa.mrv\" as m\n#let f() = " + c.body + "\n";
    const FileRun r = run_file(world, world.put("/cap-main.mrv", text));
    ASSERT_TRUE(r.module) << c.body;
    const library::Binding* f = r.module->inner->scope.get("f");
    ASSERT_NE(f, nullptr) << c.body;
    std::string names;
    // The names are joined in the order the closure holds them, so a case with two names also
    // fixes that order.
    for (const auto& [name, binding] : f->value.get_if<library::Func>()->closure()->captured) {
      names += (names.empty() ? "" : " ") + name;
    }
    EXPECT_EQ(names, c.captured) << c.body;
  }
}

TEST(Limits, CallDepth) {
  TestWorld world;
  struct Case {
    int depth;
    const char* result;
  };
  // The file's own level counts: the 81st call in a row fails.
  for (const Case c :
       {Case{80, "sequence([], [ok])"}, Case{81, "maximum function call depth exceeded"}}) {
    // Counting starts at `f(1)`, so `f(n)` is the nth nested call and the case's depth is the
    // number of calls made. Each depth gets its own path.
    const auto src = world.put(
        "/depth-" + std::to_string(c.depth) + ".mrv",
        "#let f(n) = if n == " + std::to_string(c.depth) + " { \"ok\" } else { f(n + 1) }\n#f(1)");
    const FileRun r = run_file(world, src);
    EXPECT_EQ(r.module ? r.repr() : r.first_error(), c.result) << c.depth;
  }
}

TEST(Limits, WhileRunsItsBodyTenThousandTimes) {
  TestWorld world;
  g_ticks = 0;
  // `n` is never changed, so the condition stays true and only the loop's own limit can end it.
  // The exact tick count shows that the body ran 10000 times before the error.
  auto r = run_code(world, "let n = 0\nwhile n >= 0 { tick() }");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error()[0].message.view(), "loop seems to be infinite");
  EXPECT_EQ(g_ticks.load(), 10000);
}

TEST(StackGuard, NativeCallbacksNestedDeepFinishOnASmallStack) {
  TestWorld world;
  std::string out;
  on_small_stack([&] {
    // Each level goes from a closure into the native `map` and back into a closure. From `f(79)`
    // down to `f(0)` there are 80 calls of `f`, the number the depth test still accepts, so the
    // stack is what gets strained here. Every level but the last adds 1, which makes 79.
    auto r =
        run_code(world, "let f(n) = if n == 0 { 0 } else { (n - 1,).map(f).first() + 1 }\nf(79)");
    out = r ? library::repr(*r) : std::string(r.error()[0].message.view());
  });
  EXPECT_EQ(out, "79");
}

TEST(Cancel, StopsWithinABoundedNumberOfSteps) {
  struct Case {
    const char* name;
    const char* code;
  };
  // In the loop, ten turns tick before the one that cancels; in the recursion, the calls for 0 to
  // 4 do. The bound of 12 leaves room for a tick already under way but is far below the million
  // turns of the loop.
  for (const Case c :
       {Case{"loop", "for i in range(1000000) { if i == 10 { cancel() }; tick() }"},
        Case{"recursion", "let f(n) = { if n == 5 { cancel() }; tick(); f(n + 1) }\nf(0)"}}) {
    TestWorld world;
    // Points the native `cancel` at this case's world. It is reset after the run because the world
    // is destroyed at the end of each turn.
    g_flag = &world.cancelled;
    g_ticks = 0;
    auto r = run_code(world, c.code);
    g_flag = nullptr;
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error()[0].message.view(), "compilation was cancelled") << c.name;
    EXPECT_LE(g_ticks.load(), 12) << c.name;
  }
}

TEST(Cancel, ACancelledResultIsNotKept) {
  TestWorld world;
  const auto src = world.put("/cancel.mrv", "#for i in range(3) { str(i) }");
  world.cancelled = true;
  // The source and the world stay the same for both runs, so a stored failure would be found again
  // by the second. `Vm::step` throws instead of returning an error, which leaves nothing to store.
  EXPECT_EQ(run_file(world, src).first_error(), "compilation was cancelled");
  world.cancelled = false;
  EXPECT_EQ(run_file(world, src).repr(), "[012]");
}

TEST(Budget, EndsRunawayCode) {
  TestWorld world;
  // Constructing the budget is what puts it in force on this thread, so it has to exist before the
  // run and outlive it, although it is never passed in.
  StepBudget budget(1000);
  auto r = run_code(world, "for i in range(100000) { }");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error()[0].message.view(), "evaluation exceeded its step budget");
  // The step that goes over the limit is counted as well, hence one more than the budget.
  EXPECT_LE(budget.taken(), 1001u);
}

// Native functions that read the context get the calling code's: `target()` sees the
// styles of a known context and fails in an unknown one.
TEST(Context, NativeFunctionsReadTheCallersContext) {
  TestWorld world;
  const library::Styles styles(library::Style(
      library::Element(library::TargetElem::table()), 0,
      library::Cast<library::Target>::into(library::Target::Html), library::Span::detached()));
  // The chain points to `styles` and the context to the chain, so these locals have to be declared
  // in this order and live until the last case has run.
  const library::StyleChain chain(styles);
  const library::Context known(std::nullopt, &chain, utils::Hash128{1, 2});
  struct Case {
    const library::Context* context;
    const char* code;
    const char* result;
  };
  const library::Context unknown;
  // The second case puts a closure between the caller and the native function, so the context has
  // to be handed on through that call too. The default context knows no styles, which turns the
  // same call into an error.
  for (const Case c :
       {Case{&known, "target()", "\"html\""}, Case{&known, "let f() = target()\nf()", "\"html\""},
        Case{&unknown, "target()", "can only be used when context is known"}}) {
    library::Sink sink;
    memo::TrackedMut<library::Sink> tracked_sink(sink);
    const library::EmptyIntrospector none;
    auto r = eval_string(memo::Tracked<library::World>(world), test_library(), tracked_sink,
                         memo::Tracked<library::Introspector>(none),
                         memo::Tracked<library::Context>(*c.context), c.code,
                         library::Span::detached(), syntax::SyntaxMode::Code, library::Scope());
    EXPECT_EQ(r ? library::repr(*r) : std::string(r.error()[0].message.view()), c.result) << c.code;
  }
}

// `finish` rejects arguments that were not consumed, so a call with a stray argument fails instead
// of answering. The number returned tells which of the two functions a module really called.
library::SourceResult<Value> one(library::Engine&, library::Args& args) {
  if (auto done = library::finish(args); !done) return std::unexpected(done.error());
  return Value(std::int64_t{1});
}
library::SourceResult<Value> two(library::Engine&, library::Args& args) {
  if (auto done = library::finish(args); !done) return std::unexpected(done.error());
  return Value(std::int64_t{2});
}
// These live at namespace scope because functions are given their addresses, which must stay valid
// as long as a function made from them is in use.
const library::NativeFuncData kOne{"one", "One", "", {}, {}, nullptr, one};
const library::NativeFuncData kTwo{"two", "Two", "", {}, {}, nullptr, two};

// A module of `f` (one or two), the number `n` and a deprecated `old`.
library::Module numbers_module(bool first) {
  // `f` and `old` hold the same function, so a warning can come only from the notice attached to
  // the `old` binding.
  library::Func f;
  f.set_native(first ? &kOne : &kTwo);
  library::Scope members;
  members.define("f", Value(f));
  members.define("n", Value(std::int64_t{3}));
  members.define("old", Value(f),
                 library::Deprecation{utils::SharedString("`old` is deprecated"), std::nullopt});
  return library::module_new("m", std::move(members));
}

// Calls through a module's members: each module answers with its own members, also when
// a module made after another one is dropped gets the same name and member names, and
// a deprecated member warns at every evaluation.
TEST(ModuleCalls, EachModuleAnswersWithItsOwnMembers) {
  TestWorld world;
  struct Case {
    const char* code;
    const char* result;
    std::size_t warnings;
  };
  // `N` stands for the number of the function behind `m` in the current round. `k` always holds
  // the other function, so `m.f() + k.f()` is 1 + 2 or 2 + 1, and 3 in every round.
  const Case cases[] = {
      {"(m.f(), m.f())", "(N, N)", 0},
      {"range(3).map(_ => m.f() + k.f())", "(3, 3, 3)", 0},
      {"m.n()", "expected function, found integer", 0},
      {"m.old()", "N", 1},
      {"m.missing()", "module `m` does not contain `missing`", 0},
  };
  // Even rounds give `m` the first function and odd rounds the second. The modules of one case are
  // dropped before the next are made, so a lookup remembered by address or by name would show up
  // as the wrong number.
  for (int round = 0; round < 8; ++round) {
    const bool first = round % 2 == 0;
    for (const Case& c : cases) {
      // Built again for every case because the evaluation takes the scope over by move.
      library::Scope scope;
      scope.define("m", Value(numbers_module(first)));
      scope.define("k", Value(numbers_module(!first)));
      library::Sink sink;
      memo::TrackedMut<library::Sink> tracked_sink(sink);
      const library::EmptyIntrospector none;
      auto r =
          eval_string(memo::Tracked<library::World>(world), test_library(), tracked_sink,
                      memo::Tracked<library::Introspector>(none), library::empty_context(), c.code,
                      library::Span::detached(), syntax::SyntaxMode::Code, std::move(scope));
      std::string expected = c.result;
      // Every `N` is replaced in turn until none is found, so an expected error message must not
      // contain a capital N.
      for (auto at = expected.find('N'); at != std::string::npos; at = expected.find('N'))
        expected[at] = first ? '1' : '2';
      EXPECT_EQ(r ? library::repr(*r) : std::string(r.error()[0].message.view()), expected)
          << c.code << " round " << round;
      // `m.old()` runs the same code in all eight rounds, and each new sink must still receive its
      // warning.
      EXPECT_EQ(std::move(sink).warnings().size(), c.warnings) << c.code << " round " << round;
    }
  }
}

// Text from a range of another file: its nodes get that file's spans through the mapper,
// and a mapper shorter than the text fails at the report span.
TEST(SpanMapping, NodesTakeTheMappedFilesSpans) {
  TestWorld world;
  const auto file = world.put("/mapped.mrv", "#let y = 1\n#eval(\"1 + x\")");
  const auto report = library::Span::from_number(file.id(), 8);
  struct Case {
    std::uint64_t len;
    const char* message;
  };
  // The text `1 + x` is 5 bytes long, so a mapper of length 5 covers it and evaluation gets as far
  // as the unknown variable. With length 3 the run fails before that.
  for (const Case c : {Case{5, "unknown variable: x"},
                       Case{3, "text length (5) is greater than mapper length (3)"}}) {
    library::Sink sink;
    memo::TrackedMut<library::Sink> tracked_sink(sink);
    const library::EmptyIntrospector none;
    // Offset 0 of the text maps to offset 18 of the file, the first byte after the opening quote.
    // The `x` at offset 4 of the text therefore lands at 18 + 4 = 22.
    const SpanMapping mapping{file.id(), syntax::SpanMapper{{{0, 18}}, c.len}, report};
    auto r = eval_string(memo::Tracked<library::World>(world), test_library(), tracked_sink,
                         memo::Tracked<library::Introspector>(none), library::empty_context(),
                         "1 + x", mapping, syntax::SyntaxMode::Code, library::Scope());
    ASSERT_FALSE(r) << c.len;
    EXPECT_EQ(r.error()[0].message.view(), c.message);
    const auto at = r.error()[0].span.span();
    // Both errors must lie in the mapped file: the first at the mapped node, the second at the
    // report span, as no node can be mapped then.
    EXPECT_EQ(at.id(), file.id());
    if (c.len == 5) {
      const auto range = world.range(at);
      ASSERT_TRUE(range);
      EXPECT_EQ(range->start, 22u);  // the `x` inside the string
    } else {
      EXPECT_EQ(at, report);
    }
  }
}

}  // namespace
}  // namespace morvane::eval
