// The open folder behind a handle: one mutex around the core workspace.

#include <cstdio>
#include <utility>

#include "convert.hpp"
#include "ffi_bodies.hpp"
#include "quarnel/ffi/errors.hpp"
#include "quarnel/ffi/workspace.hpp"
#include "quarnel/export/epub_book.hpp"
#include "quarnel/export/operations.hpp"
#include "quarnel/folder/book.hpp"
#include "quarnel/folder/check.hpp"
#include "quarnel/folder/listing.hpp"
#include "quarnel/folder/tree.hpp"
#include "quarnel/folder/update.hpp"
#include "text_tools.hpp"

namespace quarnel::ffi::workspace {

namespace fs = std::filesystem;
namespace core = ::quarnel::folder;

namespace {

// The function-local static is built on first use and is shared by the whole process, not kept for
// one Workspace.
std::function<void(std::string_view)>& fault_hook() {
  static std::function<void(std::string_view)> hook;
  return hook;
}

std::function<void()>& listing_hook() {
  static std::function<void()> hook;
  return hook;
}

// Runs a method declared without errors: whatever it throws is told on standard error and
// the fallback is returned.
template <class F, class R = std::invoke_result_t<F>>
R falling_back(std::string_view method, F&& work, R fallback) {
  try {
    // The hook runs inside the try and before the work takes the mutex, so a hook that throws
    // follows the same path as a real failure, with nothing locked.
    if (fault_hook()) fault_hook()(method);
    return work();
  } catch (...) {
    // By the time this handler runs, unwinding has destroyed the lock_guard inside the work, so
    // the mutex is already free while the message is built and printed.
    const std::string text = text_form(internal(panic_text(std::current_exception())));
    // A string_view need not end in a null byte, so the method name is printed with an explicit
    // length.
    std::fprintf(stderr, "quarnel-studio-ffi: Workspace.%.*s failed: %s\n",
                 static_cast<int>(method.size()), method.data(), text.c_str());
    return fallback;
  }
}

// Shared by both ways of opening a folder, so that a core error is turned into the interface's
// error in the same manner for each.
Result<std::unique_ptr<Workspace>> opened(std::expected<core::Workspace, core::WorkspaceError> ws) {
  if (!ws) return std::unexpected(by_class(ws.error(), ws.error().message()));
  return std::make_unique<Workspace>(std::move(*ws));
}

// Walks the nodes depth first and appends one item per node, so a parent stands before its
// children and parent is an index into out. A section holding a page and a link, followed by a
// second page, gives four items: the section at 0, its page and link at 1 and 2 with parent 0 and
// depth 1, and the second page at 3 with no parent and depth 0.
void flatten_into(const std::vector<core::tree::Node>& nodes, const std::string& prefix,
                  std::optional<std::uint32_t> parent, std::uint32_t depth,
                  std::vector<TreeItem>& out) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const auto& node = nodes[i];
    // The position is the chain of child indexes from the top: the third child of the first
    // top-level section has "0/2". It changes when an earlier sibling is added or removed, and the
    // ids of sections and links change with it.
    const std::string position =
        prefix.empty() ? std::to_string(i) : prefix + "/" + std::to_string(i);
    TreeItem item;
    item.parent = parent;
    item.depth = depth;
    item.title = node.title;
    // Sections and links keep this value; a page overwrites it below with its own state.
    item.downloaded = true;
    switch (node.kind) {
      case core::tree::Node::Kind::Section: {
        item.id = "section:" + position;
        item.kind = TreeItemKind::section;
        // The size before the push is the slot this section is about to take, which its children
        // need as their parent. Taking it after the push would give an index one too high.
        const auto index = static_cast<std::uint32_t>(out.size());
        out.push_back(std::move(item));
        flatten_into(node.children, position, index, depth + 1, out);
        // The section has already been moved into out, so the push shared by the other kinds has
        // to be skipped.
        continue;
      }
      case core::tree::Node::Kind::Page:
        // A page is identified by its path, so its id stays the same when its neighbours change.
        item.id = convert::path_text(node.path);
        item.kind = TreeItemKind::page;
        item.path = item.id;
        item.warning = node.warning;
        item.missing = node.missing;
        item.downloaded = node.downloaded;
        break;
      case core::tree::Node::Kind::Link:
        item.id = "link:" + position;
        item.kind = TreeItemKind::link;
        item.url = node.url;
        break;
    }
    out.push_back(std::move(item));
  }
}

}  // namespace

// Passing an empty function switches the hook off, since the caller tests it before calling. The
// same holds for the listing hook.
void Workspace::set_fault_hook(std::function<void(std::string_view)> hook) {
  fault_hook() = std::move(hook);
}
void Workspace::set_listing_hook(std::function<void()> hook) { listing_hook() = std::move(hook); }

Result<std::unique_ptr<Workspace>> Workspace::create(std::string folder) {
  return guarded([&] { return opened(core::Workspace::open(fs::path(folder))); });
}

Result<std::unique_ptr<Workspace>> Workspace::with_options(std::string folder,
                                                           WorkspaceOptions options) {
  return guarded([&] {
    const auto placeholders =
        options.includeCloudPlaceholders ? core::Placeholders::Include : core::Placeholders::Skip;
    return opened(core::Workspace::open_with_options(fs::path(folder), placeholders));
  });
}

std::string Workspace::book_title() {
  return falling_back(
      "book_title",
      [&]() -> std::string {
        std::lock_guard lock(mutex_);
        // Trimming only decides whether the name is blank; the name itself is returned untrimmed.
        // A site name of three spaces therefore gives the folder's name, while " Guide " keeps its
        // spaces.
        if (core_.site && core_.site->name && !tools::trim(*core_.site->name).empty())
          return *core_.site->name;
        return convert::path_text(core_.root.filename());
      },
      std::string());
}

WorkspaceTree Workspace::tree() {
  return falling_back(
      "tree",
      [&]() -> WorkspaceTree {
        std::lock_guard lock(mutex_);
        // Both values are read under one lock, so no update can fall between the tree and its
        // newest page.
        return flatten(core_.tree(), core_.newest());
      },
      empty_tree());
}

std::vector<QuickOpenHit> Workspace::quick_open(std::string query,
                                                std::optional<std::string> current,
                                                std::vector<std::string> recent) {
  return falling_back(
      "quick_open",
      [&]() -> std::vector<QuickOpenHit> {
        // The paths are converted before the lock is taken, which keeps that work out of the time
        // others wait.
        std::vector<fs::path> recent_paths(recent.begin(), recent.end());
        std::lock_guard lock(mutex_);
        std::vector<QuickOpenHit> out;
        for (auto& hit : core_.quick_open(query, convert::opt_path(current), recent_paths)) {
          out.push_back({convert::path_text(hit.path), std::move(hit.anchor), std::move(hit.title),
                         std::move(hit.heading)});
        }
        return out;
      },
      std::vector<QuickOpenHit>());
}

std::vector<std::string> Workspace::poll_changes() {
  return falling_back(
      "poll_changes",
      [&]() -> std::vector<std::string> {
        core::listing::ListRequest request;
        {
          std::lock_guard lock(mutex_);
          // The request is filled in under the lock and then used without it, so listing a slow
          // folder does not hold up other methods.
          request = core_.list_request();
        }
        // The mutex is free at this point, so a hook may call other methods of the same Workspace
        // without a deadlock.
        if (listing_hook()) listing_hook()();
        const core::listing::Listing found = request.list();
        // The lock is taken anew, and another call may have changed core_ in the meantime. The
        // listing is compared with the state found now, not with the state at the time of the
        // request.
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& path : core_.changes_since(found)) out.push_back(convert::path_text(path));
        return out;
      },
      std::vector<std::string>());
}

WorkspaceTree Workspace::update(std::vector<std::string> paths) {
  return falling_back(
      "update",
      [&]() -> WorkspaceTree {
        std::lock_guard lock(mutex_);
        // The tree and its newest page come from the same result, with the mutex held until both
        // are flattened.
        const auto updated = core_.update(paths);
        return flatten(updated.tree, updated.newest);
      },
      empty_tree());
}

std::vector<FileIssues> Workspace::check_all() {
  return falling_back(
      "check_all",
      [&]() -> std::vector<FileIssues> {
        // Reading and checking every document takes long; polling and tree requests on the
        // same folder go on meanwhile.
        std::vector<core::Checkable> files;
        {
          std::lock_guard lock(mutex_);
          // The checks work on this list after the lock is gone, so the issues belong to the
          // documents known at this moment, even if an update runs meanwhile.
          files = core_.checkable();
        }
        std::vector<FileIssues> out;
        for (auto& file : core::check_files(files)) {
          FileIssues issues;
          issues.path = convert::path_text(file.path);
          issues.rel = std::move(file.rel);
          issues.issues.reserve(file.issues.size());
          for (auto& d : file.issues) issues.issues.push_back(convert::to_ffi(std::move(d)));
          out.push_back(std::move(issues));
        }
        return out;
      },
      std::vector<FileIssues>());
}

std::vector<DiagramSource> Workspace::book_diagram_sources() {
  return falling_back(
      "book_diagram_sources",
      [&]() -> std::vector<DiagramSource> {
        // core_ itself is handed to the collecting function, so the lock has to last until the
        // loop has finished.
        std::lock_guard lock(mutex_);
        std::vector<DiagramSource> out;
        for (auto& d : ::quarnel::exports::book_diagram_sources(core_))
          out.push_back({std::move(d.kind), std::move(d.hash), std::move(d.source)});
        return out;
      },
      std::vector<DiagramSource>());
}

Result<Bytes> Workspace::export_epub_book(std::optional<std::string> preset,
                                          std::vector<SettingOverride> overrides,
                                          std::vector<RenderedDiagram> diagrams) {
  namespace ops = ::quarnel::exports::ops;
  return guarded([&]() -> Result<Bytes> {
    // Settings and drawings are converted before the lock, so that only the export itself makes
    // others wait.
    std::vector<ops::SettingOverride> settings;
    for (auto& o : overrides) settings.push_back({std::move(o.key), std::move(o.value)});
    std::vector<ops::KeyedDiagram> drawings;
    for (auto& d : diagrams) {
      std::optional<std::string> png;
      // A drawing without a PNG stays without one; it is not turned into an empty image.
      if (d.png) png = std::string(d.png->begin(), d.png->end());
      drawings.push_back(
          {std::move(d.hash), {std::move(d.svg), std::move(png), d.width, d.height}});
    }
    // The book export reads every page under the lock: polling and tree requests on the
    // same folder wait for it.
    std::lock_guard lock(mutex_);
    auto book = ops::export_epub_book(core_, preset, settings, drawings);
    if (!book) {
      // A refusal keeps its own case so that callers can tell it from a failure; the remaining
      // kinds are reported as Export.
      const auto kind = book.error().kind == ops::OpError::Kind::ExportRefused
                            ? Error::Case::ExportRefused
                            : Error::Case::Export;
      return std::unexpected(make_error(kind, std::move(book.error().message)));
    }
    return Bytes(book->begin(), book->end());
  });
}

// Top-level nodes start with no parent and depth 0, and absent values such as config and newest
// are left unset, not made into empty paths.
WorkspaceTree flatten(const core::tree::Tree& tree, const std::optional<fs::path>& newest) {
  WorkspaceTree out;
  out.siteName = tree.site_name;
  out.root = convert::path_text(tree.root);
  if (tree.config) out.config = convert::path_text(*tree.config);
  flatten_into(tree.nodes, "", std::nullopt, 0, out.items);
  out.warnings = tree.warnings;
  out.truncated = tree.truncated;
  if (newest) out.newest = convert::path_text(*newest);
  return out;
}

// The warning lets a caller tell a failed read from a folder that is really empty.
WorkspaceTree empty_tree() {
  WorkspaceTree out;
  out.warnings.push_back("internal error reading the folder");
  return out;
}

// Works from the document's path alone, so it needs no open Workspace and takes no mutex. Reaching
// the end and not being listed are answers in their own right; only a failed lookup is returned as
// an error.
Result<DocumentStep> neighbour_document(std::string document, std::int32_t step,
                                        WorkspaceOptions options) {
  return guarded([&]() -> Result<DocumentStep> {
    const auto placeholders =
        options.includeCloudPlaceholders ? core::Placeholders::Include : core::Placeholders::Skip;
    auto found = core::sequence::sibling(fs::path(document), step, placeholders);
    if (!found) return std::unexpected(by_class(found.error(), found.error().message()));
    switch (found->kind) {
      case core::sequence::Neighbour::Kind::Page:
        return DocumentStep{DocumentStep::Page{convert::path_text(found->path)}};
      case core::sequence::Neighbour::Kind::End:
        return DocumentStep{DocumentStep::End{}};
      case core::sequence::Neighbour::Kind::NotListed:
        return DocumentStep{DocumentStep::NotListed{}};
    }
    // Reached only if kind holds a value outside the three cases above.
    return DocumentStep{DocumentStep::End{}};
  });
}

}  // namespace quarnel::ffi::workspace
