// quarnel-forge's remote-copy commands over the copies' folder of the run's own
// $XDG_DATA_HOME.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "shell_run.hpp"
#include "quarnel/app/mirror_records.hpp"
#include "quarnel/app/mirror_rules.hpp"

namespace quarnel::app::mirrors {
namespace {

namespace fs = std::filesystem;
using testing::shell;

fs::path base() {
  const char* data = std::getenv("XDG_DATA_HOME");
  return fs::path(data ? data : "/nonexistent") / "quarnel-studio" / "Remote";
}

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(MirrorProgram, lists_the_copies_on_disk_newest_first) {
  const std::string program = "env QUARNEL_STUDIO_TEST=1 " + std::string(QUARNEL_FORGE_PROGRAM);
  fs::remove_all(base());
  EXPECT_EQ(shell(program + " mirror list").out, "");
  auto copy = [](const std::string& ref, const char* opened) {
    MirrorMetadata m;
    m.forge = "gitlab";
    m.host = "git.example.org";
    m.project = "g/p";
    m.ref = ref;
    m.commit = "c-" + ref;
    m.path = "docs";
    m.kind = "tree";
    m.ref_and_path = {ref, "docs"};
    m.fetched = *MirrorJson::parse_date("2025-03-01T00:00:00Z");
    m.opened = *MirrorJson::parse_date(opened);
    m.files = 1;
    core_api::RemoteLinkRecord link = m.link();
    const std::string id = MirrorRules::id(link);
    write(base() / id / "qnstudio-remote.json", *MirrorJson::encode(m));
    write(base() / id / "tree/docs/a.md", "# A\n");
    return id;
  };
  const std::string older = copy("v1", "2025-03-02T00:00:00Z");
  const std::string newer = copy("main", "2025-03-03T00:00:00Z");
  write(base() / "0123456789abcdef" / "qnstudio-remote.json", "{\"version\": 0}");
  const auto listed = shell(program + " mirror list");
  ASSERT_EQ(listed.status, 0) << listed.out;
  const std::string root = base().string() + "/";
  const auto lines = listed.out.find('\n');
  ASSERT_NE(lines, std::string::npos);
  EXPECT_EQ(listed.out.substr(0, lines),
            "{\"id\":\"" + newer + "\",\"root\":\"" + root + newer +
                "/\",\"forge\":\"gitlab\",\"host\":\"git.example.org\",\"project\":\"g/p\","
                "\"kind\":\"tree\",\"ref\":\"main\",\"commit\":\"c-main\",\"path\":\"docs\","
                "\"fetched\":\"2025-03-01T00:00:00Z\",\"pinned\":false,\"capped\":false,"
                "\"files\":1,\"offline\":true,\"open_url\":\"" +
                root + newer + "/tree/docs/\"}");
  // The older copy second; the version-0 folder is no copy.
  const std::string second = listed.out.substr(lines + 1);
  EXPECT_TRUE(second.starts_with("{\"id\":\"" + older + "\"")) << second;
  EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 1);
  EXPECT_EQ(shell(program + " mirror").status, 2);
}

}  // namespace
}  // namespace quarnel::app::mirrors
