// A burst of changed files in an open folder reaching the shared workspace's published
// tree, against the core's update call for the same paths alone, in one run:
//   quarnel-folder-model-bench [DOCUMENTS] [CHANGED]     (default 5000 and 1000)
// Generates the folder in a temporary directory, opens it with the core, then for each
// run rewrites CHANGED files and times (a) the update call alone and (b) from the last
// write until the tree is published, through the real recursive watcher, the 0.25 s
// settle and the background pool. Prints medians and the ratio b / (a + 0.25 s).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quarnel/app/directory_watcher.hpp"
#include "quarnel/app/shared_workspace.hpp"
#include "quarnel/app/stub_core.hpp"
#include "quarnel/folder/tree.hpp"
#include "quarnel/folder/update.hpp"
#include "quarnel/folder/workspace.hpp"

namespace fs = std::filesystem;
using namespace quarnel;
using Clock = std::chrono::steady_clock;

namespace {

// The core's folder object behind the front end's handle, its nested tree flattened into
// rows with parent indices as the core interface hands them over.
class CoreFolder final : public app::core_api::Workspace {
 public:
  explicit CoreFolder(folder::Workspace w) : w_(std::move(w)) {}
  app::core_api::WorkspaceTree tree() override { return flat(w_.tree(), w_.newest()); }
  std::vector<std::string> poll_changes() override { return {}; }
  app::core_api::WorkspaceTree update(const std::vector<std::string>& paths) override {
    auto updated = w_.update(paths);
    return flat(updated.tree, updated.newest);
  }
  std::vector<app::core_api::QuickOpenHit> quick_open(const std::string&,
                                                      const std::optional<std::string>&,
                                                      const std::vector<std::string>&) override {
    return {};
  }
  app::core_api::CoreResult<app::core_api::SearchResults> search(const std::string&, bool, bool,
                                                                 bool) override {
    return app::core_api::SearchResults{};
  }
  std::vector<app::core_api::FileIssues> check_all() override { return {}; }
  std::vector<app::core_api::DiagramSource> book_diagram_sources() override { return {}; }
  std::string book_title() override { return {}; }
  app::core_api::CoreResult<std::string> export_epub_book(
      const std::optional<std::string>&, const std::vector<app::core_api::SettingOverride>&,
      const std::vector<app::core_api::RenderedDiagram>&) override {
    return std::string();
  }

 private:
  static void add(const folder::tree::Node& node, std::optional<std::uint32_t> parent,
                  std::uint32_t depth, std::vector<app::core_api::TreeItem>& out) {
    app::core_api::TreeItem item;
    item.parent = parent;
    item.depth = depth;
    item.title = node.title;
    item.missing = node.missing;
    using K = folder::tree::Node::Kind;
    item.kind = node.kind == K::Section ? app::core_api::TreeItemKind::section
                : node.kind == K::Link  ? app::core_api::TreeItemKind::link
                                        : app::core_api::TreeItemKind::page;
    if (node.kind == K::Page) item.path = node.path.string();
    const auto index = static_cast<std::uint32_t>(out.size());
    out.push_back(std::move(item));
    for (const auto& child : node.children) add(child, index, depth + 1, out);
  }
  static app::core_api::WorkspaceTree flat(const folder::tree::Tree& t,
                                           const std::optional<fs::path>& newest) {
    app::core_api::WorkspaceTree out;
    out.root = t.root.string();
    out.truncated = t.truncated;
    out.warnings = t.warnings;
    if (t.config) out.config = t.config->string();
    if (newest) out.newest = newest->string();
    for (const auto& node : t.nodes) add(node, std::nullopt, 0, out.items);
    return out;
  }
  folder::Workspace w_;
};

class BenchCore final : public app::core_api::StubCore {
 public:
  std::shared_ptr<app::core_api::Workspace> folder;
  app::core_api::CoreResult<std::shared_ptr<app::core_api::Workspace>> open_workspace(
      const std::string&) override {
    return folder;
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void rewrite(const std::vector<std::string>& paths, int round) {
  for (const auto& p : paths)
    std::ofstream(p) << "# Changed " << round << "\n\nA paragraph of the document.\n";
}

}  // namespace

int main(int argc, char** argv) {
  const int documents = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
  const int changed = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, documents) : 1000;
  const char* env = std::getenv("QUARNEL_RUNS");
  const int runs = env ? std::max(1, std::atoi(env)) : 5;

  char tmpl[] = "/tmp/quarnel-folder-model-XXXXXX";
  const fs::path root = fs::canonical(::mkdtemp(tmpl));
  std::vector<std::string> paths;
  for (int i = 0; i < documents; ++i) {
    const fs::path p =
        root / ("part" + std::to_string(i / 100)) / ("doc" + std::to_string(i) + ".md");
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "# Document " << i << "\n\nSome text.\n";
    if (i % (documents / changed) == 0 && static_cast<int>(paths.size()) < changed)
      paths.push_back(p.string());
  }

  auto opened = folder::Workspace::open(root);
  if (!opened) {
    std::fprintf(stderr, "%s\n", opened.error().message().c_str());
    return 1;
  }
  auto core_folder = std::make_shared<CoreFolder>(std::move(*opened));
  // The direct calls use a second handle over the same folder, so both see the same work.
  auto direct = folder::Workspace::open(root);
  CoreFolder alone(std::move(*direct));
  (void)alone.tree();

  BenchCore core;
  core.folder = core_folder;
  app::runtime::MainLoopExecutor main;
  app::runtime::BackgroundPool pool(2);
  app::docfiles::WorkspaceServices services(main, pool, core);
  services.fallback_interval = std::chrono::hours(1);
  auto shared =
      app::docfiles::SharedWorkspace::open(app::files::Url::directory(root.string()), services);
  bool scanned = false;
  shared->reload([&] { scanned = true; });
  main.run_until([&] { return scanned; }, std::chrono::seconds(60));

  std::vector<double> update_alone, published;
  for (int round = 0; round < runs; ++round) {
    rewrite(paths, 2 * round);
    auto t0 = Clock::now();
    (void)alone.update(paths);
    update_alone.push_back(std::chrono::duration<double>(Clock::now() - t0).count());

    // Let the first handle's watcher go quiet, then the measured burst.
    main.run_until([] { return false; }, std::chrono::milliseconds(700));
    const auto revision = shared->revision().peek();
    rewrite(paths, 2 * round + 1);
    const auto last_write = Clock::now();
    main.run_until([&] { return shared->revision().peek() > revision; }, std::chrono::seconds(60));
    published.push_back(std::chrono::duration<double>(Clock::now() - last_write).count());
  }

  const double a = median(update_alone), b = median(published);
  std::printf("documents %d, changed %d, runs %d\n", documents, changed, runs);
  std::printf("update alone      %.3f s\n", a);
  std::printf("published         %.3f s (from the last write)\n", b);
  std::printf("ratio             %.2f (b / (a + 0.25 s))\n", b / (a + 0.25));
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
