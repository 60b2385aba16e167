// The generator as a program: the committed lock file stays what the declaration gives,
// bad declarations are refused naming the entry, and checksums follow the signature only.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Reads the file byte for byte. One that can't be opened gives an empty string and no error.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test its own temporary folder and runs the generator there as a separate process. A
// test calls generate() with a complete declaration and then looks at the exit code, the error
// text or the checksums of the lock file just written.
class Generator : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/quarnel-ffi-gen-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  struct Result {
    int status;
    std::string err;
  };
  // Runs the generator on a declaration text; its output lands in dir_/out.
  Result generate(const std::string& toml) {
    { std::ofstream(dir_ / "decl.toml") << toml; }
    // Paths are put in single quotes for the shell, and stderr goes to a file so that the messages
    // can be read back.
    const std::string cmd = std::string("'") + QUARNEL_PYTHON + "' '" + QUARNEL_FFI_GENERATOR +
                            "' '" + (dir_ / "decl.toml").string() + "' --out '" +
                            (dir_ / "out").string() + "' 2>'" + (dir_ / "err").string() + "'";
    const int rc = std::system(cmd.c_str());
    // system() returns a wait status, not the exit code. A process that didn't exit normally
    // becomes -1, which no exit code can equal.
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read_file(dir_ / "err")};
  }
  // op name -> checksum, from the lock file of the last generation.
  std::map<std::string, std::string> checksums() {
    std::map<std::string, std::string> out;
    std::istringstream in(read_file(dir_ / "out" / "interface.lock"));
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      // The name stands between the first dot and the first parenthesis, and the checksum is the
      // first four characters. A line such as "abcd f.first(" would give first -> abcd.
      const auto dot = line.find('.');
      out[line.substr(dot + 1, line.find('(') - dot - 1)] = line.substr(0, 4);
    }
    return out;
  }

  fs::path dir_;
};

// Runs no generator itself: it compares the lock file in the generated folder with the committed
// one, byte for byte.
TEST_F(Generator, CommittedLockFileIsWhatTheDeclarationGives) {
  // A change of the interface shows in review: regenerate and commit interface.lock.
  EXPECT_EQ(read_file(QUARNEL_FFI_GENERATED "/interface.lock"),
            read_file(QUARNEL_SOURCE_DIR "/core-interface/interface.lock"));
}

// Valid declaration text that the tests extend or edit. Item is used only by the operation first
// and Err only by second, so a change to either type should reach exactly one operation.
const char* const base = R"TOML(
contract_version = 30
[families]
f = true
[types.Item]
kind = "record"
fields = ["name: string", "size: u64"]
[types.Err]
kind = "error"
cases = ["Bad(message: string)"]
)TOML";

const char* const ops = R"TOML(
[[op]]
sig = "first(items: [Item]) -> u32"
body = "m::first"
family = "f"
[[op]]
sig = "second(name: string) -> string ! Err"
body = "m::second"
family = "f"
)TOML";

TEST_F(Generator, RefusesBadDeclarationsNamingTheEntry) {
  struct Row {
    const char* what;
    std::string toml;
    const char* message;
  };
  const std::string b = base, o = ops;
  // Each row adds one mistake to the valid text. The unknown field type sits inside a list inside
  // an optional, so the check has to look through both. The duplicate has other parameters than
  // the existing first, so the name alone decides. The cycle A -> B -> A is refused although it
  // runs through an optional and a list.
  const std::vector<Row> rows = {
      {"unknown type",
       b + o + "[[op]]\nsig = \"third(x: Itm)\"\nbody = \"m::third\"\nfamily = \"f\"\n",
       "operation 'third' parameter 'x': unknown type 'Itm'"},
      {"unknown field type",
       b + "[types.Other]\nkind = \"record\"\nfields = [\"a: [Missing]?\"]\n" + o,
       "type 'Other' field 'a': unknown type 'Missing'"},
      {"duplicate operation",
       b + o + "[[op]]\nsig = \"first() -> u32\"\nbody = \"m::x\"\nfamily = \"f\"\n",
       "operation 'first': duplicate operation"},
      {"recursion",
       b + "[types.A]\nkind = \"record\"\nfields = [\"b: B?\"]\n[types.B]\nkind = \"record\"\nfields = [\"a: [A]\"]\n" +
           o,
       "recursive (A -> B -> A)"},
      {"wrong counts", b + o + "[counts]\nfunc = 3\n", "counts: 3 functions declared, 2 found"},
      {"bare keyword",
       b + o + "[[op]]\nsig = \"third(new: string)\"\nbody = \"m::third\"\nfamily = \"f\"\n",
       "operation 'third' parameter 'new': a C++ keyword needs a cxx name"},
      {"no body", b + o + "[[op]]\nsig = \"third()\"\nfamily = \"f\"\n",
       "operation 'third': neither a body nor a fixed value"},
      {"unknown family", b + o + "[[op]]\nsig = \"third()\"\nbody = \"m::t\"\nfamily = \"g\"\n",
       "operation 'third': unknown family 'g'"},
      {"not an error",
       b + o + "[[op]]\nsig = \"third() ! Item\"\nbody = \"m::t\"\nfamily = \"f\"\n",
       "operation 'third': 'Item' is not an error type"},
      {"malformed toml", b + o + "[[op\n", "not a valid declaration"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const Result r = generate(row.toml);
    EXPECT_EQ(r.status, 1);
    // The message only has to occur somewhere in the error output, so text around it, such as a
    // file name, doesn't matter.
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
  }
  // The unspoiled text must pass; otherwise the rows above could fail for a reason they share.
  EXPECT_EQ(generate(b + o).status, 0);
}

TEST_F(Generator, ChecksumsFollowTheSignatureAndNothingElse) {
  const std::string b = base, o = ops;
  ASSERT_EQ(generate(b + o).status, 0);
  const auto original = checksums();
  ASSERT_EQ(original.size(), 2u);

  struct Row {
    const char* what;
    std::string from, to;
    bool first_changes, second_changes;
  };
  // Each row replaces one piece of text and says whose checksum moves. Names and order count as
  // much as types, for fields, parameters and error cases alike. The body and the family switch
  // don't count, and an operation of a family that is off still has its line in the lock file.
  const std::vector<Row> rows = {
      {"field type", "\"size: u64\"", "\"size: u32\"", true, false},
      {"field name", "\"size: u64\"", "\"bytes: u64\"", true, false},
      {"field order", "\"name: string\", \"size: u64\"", "\"size: u64\", \"name: string\"", true,
       false},
      {"parameter type", "second(name: string)", "second(name: string?)", false, true},
      {"parameter name", "second(name: string)", "second(title: string)", false, true},
      {"result", "-> u32", "-> u64", true, false},
      {"error case", "Bad(message: string)", "Worse(message: string)", false, true},
      {"error dropped", " ! Err", "", false, true},
      {"body", "m::first", "n::first", false, false},
      {"family off", "f = true", "f = false", false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::string toml = b + o;
    const auto at = toml.find(row.from);
    // Catches a row whose text no longer occurs in the declaration; without it the replacement
    // would have no valid position.
    ASSERT_NE(at, std::string::npos);
    toml.replace(at, row.from.size(), row.to);
    ASSERT_EQ(generate(toml).status, 0);
    const auto now = checksums();
    // Tests both directions: a checksum that moves without reason fails just like one that stays
    // when it should move. at() throws if the operation is missing from the lock file.
    EXPECT_EQ(now.at("first") != original.at("first"), row.first_changes);
    EXPECT_EQ(now.at("second") != original.at("second"), row.second_changes);
  }
}

}  // namespace
