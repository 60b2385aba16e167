// The interpreter from the command line: a module's exports, one call, or a script of
// commands (as wast2json writes them) with the outcome each must have.

#include "wasm_command.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "morvane/wasm/wasm.hpp"

namespace morvane::dev {

namespace {

namespace w = morvane::wasm;
using json = nlohmann::json;

// A file that cannot be opened gives nullopt, while an empty one gives an empty vector. Binary
// mode keeps the platform from translating line ends inside the module.
std::optional<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Limits with a maximum print as "1..2", those without one as just "1".
std::string limits_text(const w::Limits& l) {
  std::string s = std::to_string(l.min);
  if (l.max) s += ".." + std::to_string(*l.max);
  return s;
}

int list(std::ostream& out, const w::Module& m) {
  for (const w::Export& e : m.exports()) {
    out << w::name(e.kind) << ' ' << e.name;
    switch (e.kind) {
      case w::ExternKind::Func:
        out << ' ' << w::describe(m.func_type(e.index));
        break;
      case w::ExternKind::Table: {
        // The lookups here and below are dereferenced unchecked: the index comes from the module's
        // own export list, and the kind picks the matching lookup.
        const auto t = *m.table_type(e.index);
        out << ' ' << w::name(t.elem) << ' ' << limits_text(t.limits);
        break;
      }
      case w::ExternKind::Memory:
        out << ' ' << limits_text(*m.memory_limits(e.index));
        break;
      case w::ExternKind::Global: {
        const auto g = *m.global_type(e.index);
        out << ' ' << (g.mut ? "mut " : "") << w::name(g.type);
        break;
      }
    }
    out << '\n';
  }
  return 0;
}

// "i32:7", "i64:-1", "f32:0.5", "f64:nan", "f64:0x1p-3" and the like.
std::optional<w::Value> parse_arg(std::string_view text) {
  // The type is mandatory: a bare "7" has no colon and is refused.
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view type = text.substr(0, colon);
  // The strto functions read up to a terminating zero, which a string_view does not promise, hence
  // the copy.
  const std::string v(text.substr(colon + 1));
  char* end = nullptr;
  // The integer parsers report overflow only through errno and do not clear it on success, so an
  // old value would reject a good number below.
  errno = 0;
  if (type == "i32" || type == "i64") {
    const bool neg = !v.empty() && v[0] == '-';
    std::uint64_t bits;
    // Negative and other numbers are parsed apart to cover both the signed and the unsigned range:
    // i64:-1 and i64:18446744073709551615 give the same bits. Base 0 takes 0x for hexadecimal and
    // a leading 0 for octal, so 010 is 8.
    if (neg) {
      const long long x = std::strtoll(v.c_str(), &end, 0);
      bits = static_cast<std::uint64_t>(x);
    } else {
      bits = std::strtoull(v.c_str(), &end, 0);
    }
    // Refuses an empty number, leftover characters as in "7x", and a value outside 64 bits.
    if (v.empty() || *end || errno) return std::nullopt;
    if (type == "i32") {
      // An i32 may be written signed or unsigned, from -2147483648 to 4294967295. The cast then
      // keeps the low half, so -1 becomes 0xFFFFFFFF.
      const auto sbits = static_cast<std::int64_t>(bits);
      if (neg ? sbits < INT32_MIN : bits > UINT32_MAX) return std::nullopt;
      return w::Value{w::ValType::I32, static_cast<std::uint32_t>(bits)};
    }
    return w::Value{w::ValType::I64, bits};
  }
  if (type == "f32") {
    // Parsed as a float directly; going through double would round twice and could end on a
    // neighbouring value.
    const float f = std::strtof(v.c_str(), &end);
    if (v.empty() || *end) return std::nullopt;
    return w::Value::f32(f);
  }
  if (type == "f64") {
    const double d = std::strtod(v.c_str(), &end);
    if (v.empty() || *end) return std::nullopt;
    return w::Value::f64(d);
  }
  return std::nullopt;
}

// Returns 2 for an argument that does not parse, 1 when the module does not instantiate, the
// function is missing or the call traps, and 0 otherwise. The linker stays empty, so the module
// gets no imports.
int invoke(std::ostream& out, std::ostream& err, std::shared_ptr<const w::Module> m, int argc,
           char** argv, int first) {
  const std::string name = argv[first];
  std::vector<w::Value> args;
  // All arguments are parsed before the module is instantiated, so a mistyped one ends the command
  // before any module code runs.
  for (int i = first + 1; i < argc; ++i) {
    auto v = parse_arg(argv[i]);
    if (!v) {
      err << "morvane-dev: not a typed value (i32:7, f64:0.5): " << argv[i] << '\n';
      return 2;
    }
    args.push_back(*v);
  }
  w::Store store;
  w::Linker linker;
  auto inst = store.instantiate(m, linker);
  if (!inst) {
    err << "morvane-dev: " << inst.error() << '\n';
    return 1;
  }
  w::FuncInst* f = (*inst)->func(name);
  if (!f) {
    err << "morvane-dev: no exported function named " << name << '\n';
    return 1;
  }
  auto r = store.call(*f, args);
  if (!r) {
    // A trap is an outcome of the call and goes to the normal output; the failures above go to the
    // error stream.
    out << "trap: " << r.error() << '\n';
    return 1;
  }
  // Results are separated by spaces; a function without results still prints an empty line.
  for (std::size_t i = 0; i < r->size(); ++i) out << (i ? " " : "") << w::describe((*r)[i]);
  out << '\n';
  return 0;
}

// Every exported function called in order with zero arguments, in one instance whose
// "fuzzing-support" imports log their argument, printed the way wasm-opt --fuzz-exec
// prints its run, so the two can be compared line by line.
std::string fuzz_value(const w::Value& v) {
  switch (v.type) {
    case w::ValType::I32:
      return std::to_string(v.as_i32());
    case w::ValType::I64:
      return std::to_string(v.as_i64());
    case w::ValType::F32:
    case w::ValType::F64: {
      // Widening an f32 is exact, but its digits are then those of the double: 0.1f prints as
      // 0.10000000149011612.
      const double d = v.type == w::ValType::F32 ? double(v.as_f32()) : v.as_f64();
      if (std::isnan(d)) return w::describe(v).substr(4);
      char buf[64];
      // Gives the shortest digits that read back as the same double, at most 24 characters. No
      // terminator is written, so the string is built from the end pointer.
      auto r = std::to_chars(buf, buf + sizeof buf, d);
      return std::string(buf, r.ptr);
    }
    default:
      // A reference has no printable value of its own; zero bits mean null.
      return v.bits ? "ref" : "null";
  }
}

// Traps in the exports are part of the report and leave the exit code at 0. It is 1 when the
// module does not instantiate or the reset call fails.
int run_exports(std::ostream& out, std::ostream& err, std::shared_ptr<const w::Module> m) {
  w::Linker linker;
  using V = w::ValType;
  for (const auto& [field, type] : {std::pair{"log-i32", V::I32}, std::pair{"log-i64", V::I64},
                                    std::pair{"log-f32", V::F32}, std::pair{"log-f64", V::F64}}) {
    linker.define_host("fuzzing-support", field, w::FuncType{{type}, {}},
                       [&out](w::Caller&, std::span<const w::Value> args, std::span<w::Value>) {
                         // Present in each call, as all four functions are declared with exactly
                         // one parameter.
                         const w::Value& v = args[0];
                         out << "[LoggingExternalInterface logging ";
                         // An i64 is logged as two signed 32-bit halves, the low one first:
                         // 4294967298 prints as "2 1", and -1 as "-1 -1".
                         if (v.type == V::I64) {
                           out << static_cast<std::int32_t>(v.bits) << ' '
                               << static_cast<std::int32_t>(v.bits >> 32);
                         } else {
                           out << fuzz_value(v);
                         }
                         out << "]\n";
                         return std::expected<void, std::string>();
                       });
  }
  w::Store store;
  auto inst = store.instantiate(m, linker);
  if (!inst) {
    err << "morvane-dev: " << inst.error() << '\n';
    return 1;
  }
  // Generated modules bound their loops and recursion by a global that this export resets,
  // before every call.
  w::FuncInst* reset = (*inst)->func("hangLimitInitializer");
  // Export order decides the call order, and calls share the instance's state, so a different
  // order could change later results. The reset function is itself an export and also gets its
  // turn here.
  for (const w::Export& e : m->exports()) {
    if (e.kind != w::ExternKind::Func) continue;
    out << "[fuzz-exec] calling " << e.name << '\n';
    if (reset && !store.call(*reset, {})) return 1;
    w::FuncInst* f = (*inst)->func(e.name);
    std::vector<w::Value> args;
    // Zero bits serve for each type: the number 0, or a null reference.
    for (w::ValType t : w::func_type(*f).params) args.push_back(w::Value{t, 0});
    auto r = store.call(*f, args);
    if (!r) {
      out << "[trap " << r.error() << "]\n";
      // The run goes on after a trap, with whatever state the trapped call left in the instance.
      continue;
    }
    if (r->empty()) continue;
    out << "[fuzz-exec] note result: " << e.name << " => ";
    // One result is printed bare, several in parentheses: "5" against "(5, 6)".
    if (r->size() == 1) {
      out << fuzz_value((*r)[0]) << '\n';
      continue;
    }
    for (std::size_t i = 0; i < r->size(); ++i) out << (i ? ", " : "(") << fuzz_value((*r)[i]);
    out << ")\n";
  }
  return 0;
}

// The script runner.
class ScriptRunner {
 public:
  // The folder is where the script's module file names are looked up. The host module is defined
  // before any command runs, since instantiation finds imports through linker_.
  ScriptRunner(std::ostream& out, std::filesystem::path dir) : out_(out), dir_(std::move(dir)) {
    define_spectest();
  }

  // Commands run in order against one store and linker, so each sees the state left by those
  // before it. A missing key throws a json exception, which ends the run and is caught by
  // wasm_command.
  void run(const json& script) {
    for (const json& c : script.at("commands")) command(c);
    out_ << passed_ << " passed, " << failed_ << " failed";
    if (skipped_) out_ << ", " << skipped_ << " skipped";
    out_ << '\n';
  }

  int failed() const { return failed_; }

 private:
  // Counts and prints a failure, and the script goes on. It returns void so that command() can
  // report and leave in one statement.
  void fail(const json& c, const std::string& what) {
    ++failed_;
    out_ << source_ << ':' << c.value("line", 0) << ": " << c.value("type", std::string()) << ": "
         << what << '\n';
  }

  std::expected<std::shared_ptr<const w::Module>, std::string> load(const json& c) {
    auto bytes = read_file(dir_ / c.at("filename").get<std::string>());
    if (!bytes)
      return std::unexpected(std::string("cannot read ") + c.at("filename").get<std::string>());
    return engine_.compile(*bytes);
  }

  w::Instance* instance(const json& action) {
    if (action.contains("module")) {
      // Looked up with find, so that asking for an unknown name adds no entry to the map.
      auto it = named_.find(action.at("module").get<std::string>());
      return it == named_.end() ? nullptr : it->second;
    }
    return current_;
  }

  static std::optional<w::Value> value(const json& v) {
    const std::string type = v.at("type");
    const std::string text = v.contains("value") ? v.at("value").get<std::string>() : "";
    w::Value out;
    if (type == "i32")
      out.type = w::ValType::I32;
    else if (type == "i64")
      out.type = w::ValType::I64;
    else if (type == "f32")
      out.type = w::ValType::F32;
    else if (type == "f64")
      out.type = w::ValType::F64;
    else if (type == "funcref")
      out.type = w::ValType::FuncRef;
    else if (type == "externref")
      out.type = w::ValType::ExternRef;
    else
      return std::nullopt;
    if (text == "null") return out;
    // A NaN expectation names a class of bit patterns, not one value, so only a marker is stored.
    if (text.starts_with("nan:")) {
      // Marks the class; matched by expect().
      out.bits = text == "nan:canonical" ? 1 : 2;
      return out;
    }
    // Numbers are written as the decimal form of their bits, floats included: f32 1.0 is
    // "1065353216" and i32 -1 is "4294967295".
    std::uint64_t bits = 0;
    std::from_chars(text.data(), text.data() + text.size(), bits);
    // A host reference n is held as n + 1, so that 0 stays null.
    out.bits = out.type == w::ValType::ExternRef ? bits + 1 : bits;
    return out;
  }

  // The error is either a trap's text or a failed lookup's, and callers can tell them apart by the
  // text alone.
  std::expected<std::vector<w::Value>, std::string> perform(const json& action) {
    w::Instance* inst = instance(action);
    if (!inst) return std::unexpected(std::string("no such module"));
    const std::string field = action.at("field");
    if (action.at("type") == "get") {
      auto x = inst->find_export(field);
      if (!x || x->kind != w::ExternKind::Global) return std::unexpected("no global " + field);
      // A global's value is wrapped as a single result, so assert_return compares it just like a
      // call's.
      return std::vector<w::Value>{w::Value{x->global->type.type, x->global->bits}};
    }
    w::FuncInst* f = inst->func(field);
    if (!f) return std::unexpected("no function " + field);
    std::vector<w::Value> args;
    for (const json& a : action.at("args")) {
      auto v = value(a);
      if (!v) return std::unexpected(std::string("unsupported argument type"));
      args.push_back(*v);
    }
    return store_.call(*f, args);
  }

  static bool matches(const json& expected, const w::Value& got) {
    const std::string type = expected.at("type");
    const std::string text =
        expected.contains("value") ? expected.at("value").get<std::string>() : "";
    // A NaN has all exponent bits set and a nonzero fraction. Canonical means that only the top
    // fraction bit is set, with either sign: 0x7FC00000 and 0xFFC00000 match. Otherwise that bit
    // must be set and the rest is free, so 0x7FC00001 matches too.
    if (type == "f32" && text.starts_with("nan:")) {
      const std::uint32_t b = static_cast<std::uint32_t>(got.bits);
      if ((b & 0x7F800000u) != 0x7F800000u || !(b & 0x7FFFFFu)) return false;
      return text == "nan:canonical" ? (b & 0x7FFFFFu) == 0x400000u : (b & 0x400000u) != 0;
    }
    // The same test in 64 bits, where the canonical pattern is 0x7FF8000000000000, again with
    // either sign.
    if (type == "f64" && text.starts_with("nan:")) {
      const std::uint64_t b = got.bits;
      constexpr std::uint64_t exp = 0x7FF0000000000000ull, frac = 0xFFFFFFFFFFFFFull;
      if ((b & exp) != exp || !(b & frac)) return false;
      return text == "nan:canonical" ? (b & frac) == 0x8000000000000ull
                                     : (b & 0x8000000000000ull) != 0;
    }
    // A script cannot know how a function reference is represented, so being non-null is enough.
    if (type == "funcref" && text != "null") return got.bits != 0;
    auto v = value(expected);
    if (!v || v->type != got.type) return false;
    // Values of 32 bits are compared by their low half only, so the upper half of the slot cannot
    // cause a mismatch.
    const std::uint64_t mask =
        (got.type == w::ValType::I32 || got.type == w::ValType::F32) ? 0xFFFFFFFFull : ~0ull;
    return (v->bits & mask) == (got.bits & mask);
  }

  static std::string show(const std::vector<w::Value>& vs) {
    std::string s;
    for (const w::Value& v : vs) s += (s.empty() ? "" : " ") + w::describe(v);
    return s.empty() ? "nothing" : s;
  }

  // A module or register command that succeeds adds to no count; only its failure does. The other
  // commands each end as passed, failed or skipped.
  void command(const json& c) {
    const std::string type = c.at("type");
    if (type == "module") {
      auto m = load(c);
      if (!m) {
        // Without this, the following actions would run against the previous module; now they fail
        // with "no such module".
        current_ = nullptr;
        return fail(c, "module did not compile: " + m.error());
      }
      auto inst = store_.instantiate(*m, linker_);
      if (!inst) {
        current_ = nullptr;
        return fail(c, "module did not instantiate: " + inst.error());
      }
      current_ = *inst;
      if (c.contains("name")) named_[c.at("name")] = current_;
      return;
    }
    if (type == "register") {
      // An unknown name creates a null entry, which is reported just below and which perform()
      // also takes for a missing module.
      w::Instance* inst = c.contains("name") ? named_[c.at("name")] : current_;
      if (!inst) return fail(c, "no module to register");
      // From here on, later modules can import this instance's exports under the given name.
      linker_.define_instance(c.at("as"), *inst);
      return;
    }
    if (type == "action") {
      auto r = perform(c.at("action"));
      if (!r) return fail(c, r.error());
      ++passed_;
      return;
    }
    if (type == "assert_return") {
      auto r = perform(c.at("action"));
      if (!r) return fail(c, "unexpected trap: " + r.error());
      const json& expected = c.at("expected");
      // The count is compared first and the loop stops once ok is false, so expected[i] stays
      // within the array.
      bool ok = expected.size() == r->size();
      for (std::size_t i = 0; ok && i < r->size(); ++i) ok = matches(expected[i], (*r)[i]);
      if (!ok) return fail(c, "got " + show(*r) + ", expected " + expected.dump());
      ++passed_;
      return;
    }
    if (type == "assert_trap" || type == "assert_exhaustion") {
      auto r = perform(c.at("action"));
      if (r) return fail(c, "got " + show(*r) + ", expected a trap");
      const std::string text = c.at("text");
      // Only the beginning must agree: the expected "out of bounds" accepts a trap saying "out of
      // bounds memory access".
      if (!r.error().starts_with(text))
        return fail(c, "trapped with \"" + r.error() + "\", expected \"" + text + "\"");
      ++passed_;
      return;
    }
    if (type == "assert_invalid" || type == "assert_malformed") {
      // Modules given as text are skipped, since load() hands the file to the compiler as a
      // binary. A command that names no module type counts as binary.
      if (c.value("module_type", std::string("binary")) != "binary") {
        ++skipped_;
        return;
      }
      auto m = load(c);
      if (m) return fail(c, "module compiled, expected \"" + c.value("text", std::string()) + "\"");
      ++passed_;
      return;
    }
    // The module must compile; the failure has to come from instantiating it. The message is
    // compared only for assert_uninstantiable.
    if (type == "assert_unlinkable" || type == "assert_uninstantiable") {
      auto m = load(c);
      if (!m) return fail(c, "module did not compile: " + m.error());
      auto inst = store_.instantiate(*m, linker_);
      if (inst)
        return fail(c, "module instantiated, expected \"" + c.value("text", std::string()) + "\"");
      if (type == "assert_uninstantiable" &&
          !inst.error().starts_with(c.value("text", std::string())))
        return fail(c, "failed with \"" + inst.error() + "\"");
      ++passed_;
      return;
    }
    // Command types not handled above are counted, so the summary shows that they were not run.
    ++skipped_;
  }

  void define_spectest() {
    using V = w::ValType;
    // Modules import these functions for their signatures; the calls do nothing and succeed.
    const auto print = [](w::Caller&, std::span<const w::Value>,
                          std::span<w::Value>) -> std::expected<void, std::string> { return {}; };
    const std::pair<const char*, std::vector<V>> prints[] = {
        {"print", {}},
        {"print_i32", {V::I32}},
        {"print_i64", {V::I64}},
        {"print_f32", {V::F32}},
        {"print_f64", {V::F64}},
        {"print_i32_f32", {V::I32, V::F32}},
        {"print_f64_f64", {V::F64, V::F64}},
    };
    for (const auto& [n, params] : prints)
      linker_.define_host("spectest", n, w::FuncType{params, {}}, print);
    const auto global = [this](const char* n, w::Value v) {
      w::Extern x;
      x.kind = w::ExternKind::Global;
      // Script globals are immutable, which the false says, and importing modules must declare
      // them so.
      x.global = store_.new_global(w::GlobalType{v.type, false}, v.bits);
      linker_.define("spectest", n, x);
    };
    global("global_i32", w::Value::i32(666));
    global("global_i64", w::Value::i64(666));
    global("global_f32", w::Value::f32(666.6f));
    global("global_f64", w::Value::f64(666.6));
    w::Extern table;
    table.kind = w::ExternKind::Table;
    // The test scripts are written against these limits, some checking that an import with other
    // limits is refused, so they must not change. The memory's are in pages of 64 KiB.
    table.table = store_.new_table(w::TableType{V::FuncRef, w::Limits{10, 20}});
    linker_.define("spectest", "table", table);
    w::Extern memory;
    memory.kind = w::ExternKind::Memory;
    memory.memory = store_.new_memory(w::Limits{1, 2});
    linker_.define("spectest", "memory", memory);
  }

  std::ostream& out_;
  std::filesystem::path dir_;
  std::string source_;
  w::Engine engine_;
  w::Store store_;
  w::Linker linker_;
  // Not owned here, and null when there was no module yet or the last one failed.
  w::Instance* current_ = nullptr;
  std::map<std::string, w::Instance*> named_;
  int passed_ = 0;
  int failed_ = 0;
  int skipped_ = 0;

 public:
  // Must be called before run(), because each failure line starts with this name.
  void set_source(std::string s) { source_ = std::move(s); }
};

}  // namespace

int wasm_command(std::ostream& out, std::ostream& err, int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: morvane-dev wasm FILE.wasm --list | --invoke NAME [TYPE:VALUE]... | --run-exports\n"
      "       morvane-dev wasm --script FILE.json\n";
  // Tested first, because in this form argv[2] is the option and not a module file.
  if (argc == 4 && std::string_view(argv[2]) == "--script") {
    std::ifstream in(argv[3]);
    if (!in) {
      err << "morvane-dev: cannot read " << argv[3] << '\n';
      return 1;
    }
    json script;
    try {
      script = json::parse(in);
    } catch (const json::exception& e) {
      err << "morvane-dev: " << argv[3] << ": " << e.what() << '\n';
      return 1;
    }
    const std::filesystem::path path(argv[3]);
    ScriptRunner runner(out, path.parent_path());
    runner.set_source(path.filename().string());
    // The text is valid JSON by now; this catches keys that are missing or of the wrong type,
    // found while the commands run.
    try {
      runner.run(script);
    } catch (const json::exception& e) {
      err << "morvane-dev: " << argv[3] << ": malformed script: " << e.what() << '\n';
      return 1;
    }
    // Skipped commands do not affect the exit code.
    return runner.failed() ? 1 : 0;
  }
  if (argc < 4) {
    err << kUsage;
    return 2;
  }
  auto bytes = read_file(argv[2]);
  if (!bytes) {
    err << "morvane-dev: cannot read " << argv[2] << '\n';
    return 1;
  }
  auto m = w::Engine().compile(*bytes);
  if (!m) {
    err << "morvane-dev: " << argv[2] << ": " << m.error() << '\n';
    return 1;
  }
  const std::string_view what = argv[3];
  if (what == "--list" && argc == 4) return list(out, **m);
  if (what == "--run-exports" && argc == 4) return run_exports(out, err, *m);
  // The function name is argv[4], and any typed values follow it.
  if (what == "--invoke" && argc >= 5) return invoke(out, err, *m, argc, argv, 4);
  err << kUsage;
  return 2;
}

}  // namespace morvane::dev
