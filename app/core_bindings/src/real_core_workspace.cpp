// RealCore's folder windows: the workspace handle, stepping through a folder's documents and
// what Git says changed in a folder.

#include "convert.hpp"
#include "quarnel/app/core_workspace.hpp"
#include "quarnel/app/real_core.hpp"

namespace quarnel::app {

namespace b = bindings;
using namespace convert;

namespace {

// The app's view of one open folder. The bindings' object owns the core's reference and
// the core serialises calls on it, so this adds no lock of its own.
class CoreWorkspace final : public Workspace {
 public:
  explicit CoreWorkspace(b::Workspace workspace) : workspace_(std::move(workspace)) {}

  WorkspaceTree tree() override { return from(workspace_.tree()); }
  std::vector<std::string> poll_changes() override { return workspace_.poll_changes(); }
  WorkspaceTree update(const std::vector<std::string>& paths) override {
    return from(workspace_.update(paths));
  }
  std::vector<QuickOpenHit> quick_open(const std::string& query,
                                       const std::optional<std::string>& current,
                                       const std::vector<std::string>& recent) override {
    return from(workspace_.quick_open(query, current, recent));
  }
  CoreResult<SearchResults> search(const std::string& query, bool case_sensitive, bool whole_word,
                                   bool regex) override {
    auto r = workspace_.search(query, case_sensitive, whole_word, regex);
    if (!r) return failed<SearchResults>(r.error());
    return from(std::move(*r));
  }
  std::vector<FileIssues> check_all() override { return from(workspace_.check_all()); }
  std::vector<DiagramSource> book_diagram_sources() override {
    return from(workspace_.book_diagram_sources());
  }
  std::string book_title() override { return workspace_.book_title(); }
  CoreResult<std::string> export_epub_book(const std::optional<std::string>& preset,
                                           const std::vector<SettingOverride>& overrides,
                                           const std::vector<RenderedDiagram>& diagrams) override {
    auto r = workspace_.export_epub_book(preset, to(overrides), to(diagrams));
    if (!r) return failed<std::string>(r.error());
    return std::string(r->begin(), r->end());
  }

 private:
  b::Workspace workspace_;
};

}  // namespace

CoreResult<std::shared_ptr<Workspace>> RealCore::open_workspace(const std::string& folder) {
  if (b::entries().ctor_workspace_new == nullptr) return StubCore::open_workspace(folder);
  auto made = b::Workspace::create(folder);
  if (!made) return failed<std::shared_ptr<Workspace>>(made.error());
  return std::make_shared<CoreWorkspace>(std::move(*made));
}

CoreResult<DocumentStep> RealCore::neighbour_document(const std::string& document,
                                                      std::int32_t step,
                                                      const WorkspaceOptions& options) {
  if (b::entries().func_neighbour_document == nullptr)
    return StubCore::neighbour_document(document, step, options);
  auto r = b::neighbour_document(document, step, to(options));
  if (!r) return failed<DocumentStep>(r.error());
  return from(std::move(*r));
}

std::optional<FolderChanges> RealCore::git_changed_since(const std::string& folder,
                                                         const std::string& since,
                                                         std::int64_t since_time,
                                                         std::uint32_t limit) {
  if (b::entries().func_git_changed_since == nullptr)
    return StubCore::git_changed_since(folder, since, since_time, limit);
  return from(b::git_changed_since(folder, since, since_time, limit));
}

std::vector<std::uint32_t> RealCore::rank_headings(const std::vector<std::string>& titles,
                                                   const std::string& query) {
  if (b::entries().func_rank_headings == nullptr) return StubCore::rank_headings(titles, query);
  return b::rank_headings(titles, query);
}

}  // namespace quarnel::app
