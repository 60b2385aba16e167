// quarnel-forge's remote-copy commands over the copies' folder of the run's own
// $XDG_DATA_HOME.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "https_server.hpp"
#include "shell_run.hpp"
#include <nlohmann/json.hpp>
#include "quarnel/app/mirror_records.hpp"
#include "quarnel/app/mirror_rules.hpp"

namespace quarnel::app::mirrors {
namespace {

namespace fs = std::filesystem;
using testing::shell;

// The folder where the program keeps its copies, one subfolder for each id. Without $XDG_DATA_HOME
// it points below /nonexistent, so the remove_all calls in the tests don't reach a real user's
// copies.
fs::path base() {
  const char* data = std::getenv("XDG_DATA_HOME");
  return fs::path(data ? data : "/nonexistent") / "quarnel-studio" / "Remote";
}

// Creates missing parent folders first, since an ofstream doesn't. Binary mode keeps the bytes
// exactly as given.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(MirrorProgram, lists_the_copies_on_disk_newest_first) {
  const std::string program = "env QUARNEL_STUDIO_TEST=1 " + std::string(QUARNEL_FORGE_PROGRAM);
  fs::remove_all(base());
  EXPECT_EQ(shell(program + " mirror list").out, "");
  // Writes a copy as the program would leave it: a record next to a tree folder. The folder's name
  // is the id computed from the record's own link, so the two refs v1 and main get separate
  // folders.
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
  // Both copies have the same fetch date and differ in when they were opened, 2 March and 3 March.
  // The newer must come first although it is written second, so the order follows the opening
  // date.
  const std::string older = copy("v1", "2025-03-02T00:00:00Z");
  const std::string newer = copy("main", "2025-03-03T00:00:00Z");
  write(base() / "0123456789abcdef" / "qnstudio-remote.json", "{\"version\": 0}");
  const auto listed = shell(program + " mirror list");
  ASSERT_EQ(listed.status, 0) << listed.out;
  const std::string root = base().string() + "/";
  const auto lines = listed.out.find('\n');
  ASSERT_NE(lines, std::string::npos);
  // The first line is compared as a whole, which fixes the order of the keys as well. Here
  // open_url ends in tree/docs/, because the copy is of the folder docs.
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
  // One newline left after the first line means two copies in total, so the version-0 folder added
  // no line.
  EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 1);
  EXPECT_EQ(shell(program + " mirror").status, 2);
}

// Returns the file's bytes unchanged. A missing file gives an empty string, so a comparison with
// real content fails instead of throwing.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A small GitLab repository on the local server, opened as a copy and read back by the
// core's provenance reader and by Git's blob ids.
TEST(MirrorProgram, opens_a_gitlab_folder_as_a_copy) {
  using json = nlohmann::json;
  net::testing::HttpsServer server("127.0.0.1", 1);
  ASSERT_TRUE(server.running());
  const std::string host = "127.0.0.1:" + std::to_string(server.port(0));
  const std::string program = "env QUARNEL_STUDIO_TEST=1 " + std::string(QUARNEL_FORGE_PROGRAM);
  const std::string ca = " --ca-file " + server.ca_file();
  // The slash in g/p is encoded because GitLab's API takes the whole project path as a single
  // segment.
  const std::string base_path = "/api/v4/projects/g%2Fp";
  auto ok = [](const std::string& body) { return json{{"status", 200}, {"body", body}}; };
  auto item = [](const std::string& path, const std::string& type, const std::string& id) {
    return json{{"id", id}, {"name", path}, {"type", type}, {"path", path}, {"mode", "100644"}};
  };
  const std::string a = "# A\n", b = "# B b\n";
  // Two files are wanted and two must be left out: ../x.md would leave the tree, and
  // qnstudio-remote.json has the name of the copy's own record.
  const json tree = json::array({item("docs", "tree", "t1"), item("docs/a.md", "blob", ""),
                                 item("docs/b b.md", "blob", ""), item("../x.md", "blob", "e1"),
                                 item("qnstudio-remote.json", "blob", "e2")});
  // These answers follow the order of the download: the default branch, its commit, the file list
  // at that commit, then each file. List and files are asked for by commit id and not by branch,
  // so they belong to one state even if the branch moves.
  ASSERT_TRUE(server.serve(json{
      {base_path, ok(R"({"default_branch":"main"})")},
      {base_path + "/repository/commits/main",
       ok(R"({"id":"0123456789abcdef0123456789abcdef01234567","committed_date":"2024-05-01T12:00:00Z"})")},
      {base_path + "/repository/tree?recursive=true&ref=0123456789abcdef0123456789abcdef01234567&"
                   "per_page=100&page=1",
       ok(tree.dump())},
      {base_path + "/repository/files/docs%2Fa.md/raw?ref=0123456789abcdef0123456789abcdef01234567",
       ok(a)},
      {base_path +
           "/repository/files/docs%2Fb%20b.md/raw?ref=0123456789abcdef0123456789abcdef01234567",
       ok(b)}}));
  fs::remove_all(base());
  const auto added = shell("printf 'tok' | " + program + " accounts add " + host +
                           " --forge gitlab --login ann --unchecked --token-stdin");
  ASSERT_EQ(added.status, 0) << added.out;
  const auto opened = shell(program + " mirror open https://" + host + "/g/p" + ca);
  ASSERT_EQ(opened.status, 0) << opened.out;
  // ordered_json keeps the keys as printed, so the first and last can be checked. With exceptions
  // turned off, bad output gives a value that is no object, and the next line reports it with the
  // text.
  const auto record = nlohmann::ordered_json::parse(opened.out, nullptr, false);
  ASSERT_TRUE(record.is_object()) << opened.out;
  EXPECT_EQ(record.items().begin().key(), "id");
  std::string last;
  for (const auto& [k, v] : record.items()) last = k;
  EXPECT_EQ(last, "open_url");
  const fs::path root = base() / record["id"].get<std::string>();
  // The whole project was opened, so the address ends at tree/ with no folder behind it.
  EXPECT_EQ(record["open_url"], (root / "tree").string() + "/");
  EXPECT_EQ(read(root / "tree/docs/a.md"), a);
  EXPECT_EQ(read(root / "tree/docs/b b.md"), b);
  EXPECT_FALSE(fs::exists(base() / "x.md"));
  EXPECT_FALSE(fs::exists(root / "tree/qnstudio-remote.json"));
  // A finished download must leave no .partial- folder beside the copies.
  for (const auto& e : fs::directory_iterator(base()))
    EXPECT_FALSE(e.path().filename().string().starts_with(".partial-"));

  // Sorted keys, version 1, whole-second UTC dates; blob ids as Git computes them.
  const std::string meta_text = read(root / "qnstudio-remote.json");
  const json meta = json::parse(meta_text);
  EXPECT_EQ(meta["version"], 1);
  EXPECT_EQ(meta["committed"], "2024-05-01T12:00:00Z");
  // Fields without a value are left out of the record and not written as null.
  EXPECT_EQ(meta_text.find("null"), std::string::npos);
  EXPECT_LT(meta_text.find("\"capped\""), meta_text.find("\"version\""));
  const json blobs = json::parse(read(root / "qnstudio-blobs.json"));
  for (const char* path : {"docs/a.md", "docs/b b.md"}) {
    // git prints the id with a newline, hence the one added to the recorded id. The file name with
    // a space needs the quotes.
    const auto git = shell("git hash-object '" + (root / "tree" / path).string() + "'");
    EXPECT_EQ(blobs["files"][path]["blob"].get<std::string>() + "\n", git.out) << path;
  }
  // Without the core's command-line program the test ends here, so the reuse, refresh, fetch, pin
  // and removal steps below don't run either.
  if (std::string(QUARNEL_CLI).empty()) return;
  const auto provenance =
      shell(std::string(QUARNEL_CLI) + " mirror '" + (root / "tree").string() + "' --json");
  ASSERT_EQ(provenance.status, 0) << provenance.out;
  const json p = json::parse(provenance.out, nullptr, false);
  ASSERT_TRUE(p.is_object()) << provenance.out;
  const std::string text = p["provenance"].dump();
  // The core names the remote by host (without its port) and project.
  for (const std::string& want :
       {std::string("\"remote\":\"127.0.0.1/g/p\""), std::string("\"branch\":\"main\""),
        std::string("0123456789abcdef0123456789abcdef01234567")})
    EXPECT_NE(text.find(want), std::string::npos) << want << " in " << text;

  // Opened again at the same commit: reused, nothing downloaded.
  server.reset();
  // Only the branch and the commit are answered now. The commit is the one already on disk, so
  // those two requests are enough and neither the list nor a file is asked for again.
  ASSERT_TRUE(server.serve(json{{base_path, ok(R"({"default_branch":"main"})")},
                                {base_path + "/repository/commits/main",
                                 ok(R"({"id":"0123456789abcdef0123456789abcdef01234567"})")}}));
  const auto again = shell(program + " mirror open https://" + host + "/g/p" + ca);
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(server.stats()["paths"].size(), 2u);

  // Refreshed, pinned and unpinned by id; an unknown id is no copy.
  const std::string id = record["id"].get<std::string>();
  server.reset();
  ASSERT_TRUE(server.serve(json{
      {base_path, ok(R"({"default_branch":"main"})")},
      {base_path + "/repository/commits/main",
       ok(R"({"id":"0123456789abcdef0123456789abcdef01234567"})")},
      {base_path + "/repository/tree?recursive=true&ref=0123456789abcdef0123456789abcdef01234567&"
                   "per_page=100&page=1",
       ok(tree.dump())}}));
  EXPECT_EQ(shell(program + " mirror refresh " + id + ca).out, "up to date\n");
  // A file the copy lacks, fetched on demand; a path out of the tree is refused.
  ASSERT_TRUE(server.serve(json{
      {base_path +
           "/repository/files/docs%2Fimg%2Flogo.png/raw?ref=0123456789abcdef0123456789abcdef01234567",
       ok("PNG")}}));
  // The image wasn't in the list, so the copy lacks it. It is fetched at the copy's recorded
  // commit, saved under tree, and its local path is printed.
  const auto fetched = shell(program + " mirror fetch " + id + " docs/img/logo.png" + ca);
  EXPECT_EQ(fetched.out, (root / "tree/docs/img/logo.png").string() + "\n");
  EXPECT_EQ(read(root / "tree/docs/img/logo.png"), "PNG");
  // From the tree folder this path climbs two levels and would end beside the copies. It is
  // refused with status 1 and a message.
  const auto outside = shell(program + " mirror fetch " + id + " ../../x.md" + ca);
  EXPECT_EQ(outside.status, 1);
  EXPECT_EQ(outside.out,
            "The repository named a file outside the folder; it was not downloaded.\n");
  const auto pinned = shell(program + " mirror pin " + id + ca);
  ASSERT_EQ(pinned.status, 0) << pinned.out;
  EXPECT_NE(pinned.out.find("\"pinned\":true"), std::string::npos) << pinned.out;
  // Unpinned again before pruning, so that the copy survives below because it was opened recently
  // and not because of a pin.
  EXPECT_NE(shell(program + " mirror unpin " + id).out.find("\"pinned\":false"), std::string::npos);
  const auto unknown = shell(program + " mirror pin 0123456789abcdef");
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "The downloaded copy is gone. Open the location again to download it.\n");

  // Just opened: pruning keeps it. Removing the host's last account removes it.
  EXPECT_EQ(shell(program + " mirror prune --days 7").status, 0);
  EXPECT_TRUE(fs::exists(root));
  // ann is the host's only account, so removing it also deletes the copies downloaded from that
  // host.
  EXPECT_EQ(shell(program + " accounts remove '" + host + " ann'").status, 0);
  EXPECT_FALSE(fs::exists(root));
}

}  // namespace
}  // namespace quarnel::app::mirrors
