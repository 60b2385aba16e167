// RealCore's folder windows: the workspace handle, stepping through a folder's documents and
// what Git says changed in a folder.

#include "convert.hpp"
#include "quarnel/app/core_workspace.hpp"
#include "quarnel/app/real_core.hpp"

namespace quarnel::app::core_bindings {

namespace b = bindings;
using namespace convert;

namespace {

// The app's view of one open folder. The bindings' object owns the core's reference and
// the core serialises calls on it, so this adds no lock of its own.
class CoreWorkspace final : public core_api::Workspace {
 public:
  // Takes the handle by value and moves it into the member, so the wrapper becomes its owner.
  explicit CoreWorkspace(b::Workspace workspace) : workspace_(std::move(workspace)) {}

  core_api::WorkspaceTree tree() override { return from(workspace_.tree()); }
  // Returns strings only and does not refresh any tree. update() takes a list of the same type and
  // is the call that returns a new tree.
  std::vector<std::string> poll_changes() override { return workspace_.poll_changes(); }
  core_api::WorkspaceTree update(const std::vector<std::string>& paths) override {
    return from(workspace_.update(paths));
  }
  std::vector<core_api::QuickOpenHit> quick_open(const std::string& query,
                                                 const std::optional<std::string>& current,
                                                 const std::vector<std::string>& recent) override {
    return from(workspace_.quick_open(query, current, recent));
  }
  // This and export_epub_book are the two methods of the class that can report an error. The
  // others return their value directly.
  core_api::CoreResult<core_api::SearchResults> search(const std::string& query,
                                                       bool case_sensitive, bool whole_word,
                                                       bool regex) override {
    auto r = workspace_.search(query, case_sensitive, whole_word, regex);
    if (!r) return failed<core_api::SearchResults>(r.error());
    return from(std::move(*r));
  }
  std::vector<core_api::FileIssues> check_all() override { return from(workspace_.check_all()); }
  std::vector<core_api::DiagramSource> book_diagram_sources() override {
    return from(workspace_.book_diagram_sources());
  }
  std::string book_title() override { return workspace_.book_title(); }
  // The diagrams arrive already rendered from the caller, and this method does not render any.
  // book_diagram_sources is the call that lists their sources.
  core_api::CoreResult<std::string> export_epub_book(
      const std::optional<std::string>& preset,
      const std::vector<core_api::SettingOverride>& overrides,
      const std::vector<core_api::RenderedDiagram>& diagrams) override {
    auto r = workspace_.export_epub_book(preset, to(overrides), to(diagrams));
    if (!r) return failed<std::string>(r.error());
    // The string serves as a byte container here, not as text. An EPUB is a ZIP archive and
    // contains zero bytes, so it is built from the iterator range; callers must use its size() and
    // not treat it as a C string.
    return std::string(r->begin(), r->end());
  }

 private:
  // Held by value, so the handle lives exactly as long as this object, which open_workspace hands
  // out through a shared_ptr. It goes when the last holder lets go.
  b::Workspace workspace_;
};

}  // namespace

core_api::CoreResult<std::shared_ptr<core_api::Workspace>> RealCore::open_workspace(
    const std::string& folder) {
  // The entry tested is the constructor's, hence the ctor_ prefix where the other guards test a
  // func_ entry. With a null entry the caller gets StubCore's workspace and no CoreWorkspace is
  // made.
  if (b::entries().ctor_workspace_new == nullptr) return core_api::StubCore::open_workspace(folder);
  auto made = b::Workspace::create(folder);
  if (!made) return failed<std::shared_ptr<core_api::Workspace>>(made.error());
  // Wrapping happens only after creation succeeded, so a CoreWorkspace never starts from a failed
  // handle. The pointer converts to the Workspace interface, and callers do not see the class
  // itself.
  return std::make_shared<CoreWorkspace>(std::move(*made));
}

core_api::CoreResult<core_api::DocumentStep> RealCore::neighbour_document(
    const std::string& document, std::int32_t step, const core_api::WorkspaceOptions& options) {
  if (b::entries().func_neighbour_document == nullptr)
    return core_api::StubCore::neighbour_document(document, step, options);
  // step is signed and passed on as it is, negative values and zero included.
  auto r = b::neighbour_document(document, step, to(options));
  if (!r) return failed<core_api::DocumentStep>(r.error());
  return from(std::move(*r));
}

std::optional<core_api::FolderChanges> RealCore::git_changed_since(const std::string& folder,
                                                                   const std::string& since,
                                                                   std::int64_t since_time,
                                                                   std::uint32_t limit) {
  if (b::entries().func_git_changed_since == nullptr)
    return core_api::StubCore::git_changed_since(folder, since, since_time, limit);
  // since is a string and since_time a number, and both are forwarded every time; this layer does
  // not choose between them.
  return from(b::git_changed_since(folder, since, since_time, limit));
}

std::vector<std::uint32_t> RealCore::rank_headings(const std::vector<std::string>& titles,
                                                   const std::string& query) {
  if (b::entries().func_rank_headings == nullptr)
    return core_api::StubCore::rank_headings(titles, query);
  // The answer is a list of numbers and not of titles, and it is returned in the order the
  // bindings gave.
  return b::rank_headings(titles, query);
}

std::string RealCore::document_title(const std::string& markdown, const std::string& file_name) {
  if (b::entries().func_document_title == nullptr)
    return core_api::StubCore::document_title(markdown, file_name);
  return b::document_title(markdown, file_name);
}

std::string RealCore::spoken_title(const std::string& title) {
  if (b::entries().func_spoken_title == nullptr) return core_api::StubCore::spoken_title(title);
  return b::spoken_title(title);
}

bool RealCore::is_scanned_document(const std::string& folder, const std::string& path) {
  if (b::entries().func_is_scanned_document == nullptr)
    return core_api::StubCore::is_scanned_document(folder, path);
  // folder and path are both strings, so the types do not guard their order.
  return b::is_scanned_document(folder, path);
}

std::vector<core_api::NewestDocument> RealCore::newest_documents(
    const std::vector<std::string>& folders, std::uint32_t limit) {
  if (b::entries().func_newest_documents == nullptr)
    return core_api::StubCore::newest_documents(folders, limit);
  std::vector<core_api::NewestDocument> out;
  // The strings are moved out of a temporary list that lives until the loop ends. Path comes
  // before root in the positional list, and a swap of these two strings would compile.
  for (auto& d : b::newest_documents(folders, limit))
    out.push_back({std::move(d.path), std::move(d.root), d.modified});
  return out;
}

}  // namespace quarnel::app::core_bindings
