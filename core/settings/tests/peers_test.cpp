// Independent readers (Python's tomllib and plistlib) checked against ours.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "quarnel/settings/project.hpp"
#include "quarnel/settings/settings.hpp"
#include "scratch.hpp"

namespace quarnel::settings {
namespace {

// Python's own TOML reader reads the written file to the same presets.
TEST(UserPresets, PythonTomllibAgrees) {
  // Probes for the module first, so a machine without it skips the test instead of failing it.
  if (std::system("python3 -c 'import tomllib' 2>/dev/null") != 0)
    GTEST_SKIP() << "no python3 tomllib";
  settings_tests::Scratch s;
  // The values cover what a TOML string must escape: line ends, tab, quotes, backslash, ESC and
  // DEL, plus characters beyond ASCII. One key also needs quoting for its space.
  const std::vector<UserPreset> presets = {
      {"client", {{"footer.left", "{company}"}, {"watermark", ""}}},
      {"odd name",
       {{"x y.z", "line\nfeed\ttab \"quote\" back\\slash cr\r esc\x1b del\x7f \u00e9\u0085"}}}};
  const auto file = s.write("presets.toml", write_user_presets(presets));
  const auto out = s.dir() / "out.txt";
  // The script joins nested tables back into dotted keys, so the table footer holding left prints
  // as footer.left. repr spells control characters as escapes, which keeps one triple on one line.
  const std::string cmd =
      "python3 -c \"import tomllib,sys\n"
      "d=tomllib.load(open(sys.argv[1],'rb'))['presets']\n"
      "def flat(t,p=''):\n"
      "  for k,v in t.items():\n"
      "    key=p+'.'+k if p else k\n"
      "    yield from flat(v,key) if isinstance(v,dict) else [(key,v)]\n"
      "w=open(sys.argv[2],'w',newline='')\n"
      "for n in sorted(d):\n"
      "  for k,v in sorted(flat(d[n])):\n"
      "    w.write(repr((n,k,v))+chr(10))\" " +
      file.string() + " " + out.string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::stringstream got;
  got << std::ifstream(out).rdbuf();
  // The same triples, printed by Python from our own reading.
  const auto ours = parse_user_presets(write_user_presets(presets));
  ASSERT_TRUE(ours);
  const auto file2 = s.dir() / "ours.txt";
  {
    // Bytes 0x1f and 0x1e separate fields and records because no test value contains them. The
    // inner scope closes the stream, so the data is on disk before Python opens the file.
    std::ofstream w(file2, std::ios::binary);
    for (const auto& p : *ours)
      for (const auto& [k, v] : p.values) w << p.name << '\x1f' << k << '\x1f' << v << '\x1e';
  }
  const auto out2 = s.dir() / "ours-repr.txt";
  // Each record ends in chr(30), so the split leaves an empty last piece, which [:-1] drops.
  // newline='' keeps a bare carriage return from being translated.
  const std::string cmd2 =
      "python3 -c \"import sys\n"
      "w=open(sys.argv[2],'w',newline='')\n"
      "for r in open(sys.argv[1],encoding='utf-8',newline='').read().split(chr(30))[:-1]:\n"
      "  w.write(repr(tuple(r.split(chr(31))))+chr(10))\" " +
      file2.string() + " " + out2.string();
  ASSERT_EQ(std::system(cmd2.c_str()), 0);
  std::stringstream want;
  want << std::ifstream(out2).rdbuf();
  EXPECT_EQ(got.str(), want.str());
  // Two empty outputs would also be equal; this shows that the control characters really came
  // through.
  EXPECT_NE(got.str().find("\\r esc\\x1b"), std::string::npos) << got.str();
}

}  // namespace
}  // namespace quarnel::settings

namespace quarnel::settings {
namespace {

TEST(ProjectPeers, BinaryInfoPlistFromPlistlib) {
  settings_tests::Scratch s;
  namespace fs = std::filesystem;
  const auto bin = s.dir() / "b" / "Info.plist";
  // Python's open creates the file but not its folder.
  fs::create_directories(bin.parent_path());
  const std::string cmd =
      "python3 -c \"import plistlib,sys; open(sys.argv[1],'wb').write(plistlib.dumps("
      "{'CFBundleName':'Bin','CFBundleShortVersionString':'3.2'}, fmt=plistlib.FMT_BINARY))\" " +
      bin.string();
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "no python3 plistlib";
  {
    const auto got = read_file(bin);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->name, "Bin");
    EXPECT_EQ(got->version, "3.2");
  }
}

}  // namespace
}  // namespace quarnel::settings
