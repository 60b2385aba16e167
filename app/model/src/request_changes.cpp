/*
 * Sorts the files of a request into changed documents, removed documents and a count of the
 * others, and keeps a section that shows them up to date. Each path is first split and checked,
 * then sorted by the caller's document test, and the result is remembered per copy. RequestSection
 * looks up the copy that belongs to its folder and hands the result to its show callback. It
 * tracks what the lookup reads, so a change there leads to a new lookup on the main executor.
 */
#include "quarnel/app/request_changes.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>

#include <fmt/format.h>

#include "quarnel/app/canonical_path.hpp"
#include "quarnel/app/observable.hpp"
#include "quarnel/app/copy_tree.hpp"
#include "quarnel/app/scheme_url.hpp"

namespace quarnel::app::model {

namespace {

// A copy's own files beside the repository's; nothing of the repository may take their names.
constexpr std::string_view kReserved[] = {"qnstudio-remote.json", "qnstudio-blobs.json"};
// An exclusive limit on one piece of a path, counted in bytes and not characters: 255 pass, 256 do
// not.
constexpr std::size_t kPieceBytes = 256;

}  // namespace

// Splits a repository path into its pieces, or refuses it as a whole. "docs/a.md" gives two
// pieces, while "/a", "a//b", "a/" and "a/../b" give nothing, since each is absolute or has an
// empty or dotted piece that would not name a plain entry below the copy.
std::optional<std::vector<std::string>> mirror_path_components(std::string_view path) {
  if (path.empty() || path.front() == '/') return std::nullopt;
  for (const char c : path) {
    // Where char is signed, the bytes of a non-ASCII UTF-8 name are negative and would count as
    // control characters without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || byte < 0x20 || byte == 0x7F) return std::nullopt;
  }
  std::vector<std::string> pieces;
  std::size_t from = 0;
  while (true) {
    const std::size_t slash = path.find('/', from);
    const std::string_view piece =
        path.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from);
    if (piece.empty() || piece == "." || piece == ".." || piece.size() >= kPieceBytes)
      return std::nullopt;
    pieces.emplace_back(piece);
    if (slash == std::string_view::npos) break;
    from = slash + 1;
  }
  // Compared in lower case because some file systems treat names that differ only in case as one
  // file. The test applies to the last piece at any depth.
  const std::string last = page_bridge::ascii_lower(pieces.back());
  if (std::find(std::begin(kReserved), std::end(kReserved), last) != std::end(kReserved))
    return std::nullopt;
  return pieces;
}

// The returned function refers to the core and must not be used after it is gone.
IsDocument listed_documents(core_api::CoreApi& core) {
  return [&core](const std::vector<std::string>& components) {
    return core.mirror_is_listed_document(components);
  };
}

// Files whose path is refused are left out altogether, even from the count of others. Without a
// document test the rest all count as others. Sorting makes the result independent of the order in
// which the files were listed.
RequestChanges request_changes(const RequestInfo& request, const IsDocument& is_document) {
  RequestChanges out;
  for (const auto& file : request.files) {
    const auto components = mirror_path_components(file.path);
    if (!components) continue;
    // A removed file that is no document is one of the others, like a changed one.
    if (!is_document || !is_document(*components))
      ++out.other_count;
    else if (file.status == ForgeChangedFile::Status::removed)
      out.removed.push_back(file.path);
    else
      out.changed.push_back(file.path);
  }
  std::sort(out.changed.begin(), out.changed.end());
  std::sort(out.removed.begin(), out.removed.end());
  return out;
}

RequestChanges memoised_request_changes(const MirrorCopy& copy, const RequestInfo& request,
                                        const IsDocument& is_document) {
  struct Entry {
    std::string signature;
    RequestChanges changes;
  };
  static std::mutex mutex;
  // One entry per copy root, so a new signature for the same copy replaces the old result instead
  // of adding to it.
  static std::map<std::string, Entry> memo;
  // What the sorting depends on, short of the paths themselves.
  const std::string signature = copy.commit + "|" + request.merge_base + "|" +
                                std::to_string(request.files.size()) + "|" +
                                (request.files_capped ? "true" : "false");
  const std::string key = copy.root.path();
  {
    std::lock_guard lock(mutex);
    if (auto it = memo.find(key); it != memo.end() && it->second.signature == signature)
      return it->second.changes;
  }
  // Worked out with the mutex released, because the document test is the caller's code and may
  // take long or come back here. Two threads may then do the same work, and the later one
  // overwrites the entry.
  RequestChanges changes = request_changes(request, is_document);
  std::lock_guard lock(mutex);
  memo[key] = Entry{signature, changes};
  return changes;
}

std::optional<MirrorCopy> request_copy(const std::optional<MirrorCopy>& mirror,
                                       const files::Url& folder) {
  if (!mirror || !mirror->request) return std::nullopt;
  const files::Url tree = files::copy_tree(mirror->root);
  // Both sides are compared in canonical form, so different spellings of one folder still match.
  // Another folder, even one inside the tree, does not.
  if (files::CanonicalPath::of(tree) !=
      files::CanonicalPath::of(files::Url::directory(folder.path())))
    return std::nullopt;
  return mirror;
}

// The first state is shown right away, even when there is none, so the receiver starts from a
// known value. Later calls to show_ happen only when the state differs.
RequestSection::RequestSection(runtime::Executor& main, files::Url folder, Lookup lookup,
                               IsDocument is_document, Show show)
    : main_(main),
      folder_(std::move(folder)),
      lookup_(std::move(lookup)),
      is_document_(std::move(is_document)),
      show_(std::move(show)) {
  update();
  if (show_) show_(shown_);
}

RequestSection::~RequestSection() { *alive_ = false; }

// Cleared at the start, so that a change noticed from here on can schedule the next update. Each
// run tracks its reads afresh.
void RequestSection::update() {
  scheduled_ = false;
  std::optional<MirrorCopy> copy;
  // Expires with the section; both callbacks test it before they touch a member, since the posted
  // one may run after the section is gone.
  std::weak_ptr<bool> alive = alive_;
  runtime::track_reads(
      [&] {
        ++lookups_;
        copy = request_copy(lookup_ ? lookup_(folder_) : std::nullopt, folder_);
      },
      [this, alive] {
        // Worked out on a later turn: a burst of registry changes asks once, and the change
        // may come from inside a handler of the sidebar itself.
        if (alive.expired() || scheduled_) return;
        scheduled_ = true;
        main_.post([this, alive] {
          if (alive.expired()) return;
          // A registry change often leaves this folder's result as it was, and the comparison
          // saves showing it again.
          const auto before = shown_;
          update();
          if (shown_ != before && show_) show_(shown_);
        });
      });
  if (!copy) {
    shown_.reset();
    return;
  }
  const RequestInfo& request = *copy->request;
  shown_ = Shown{changed_in_title(request), memoised_request_changes(*copy, request, is_document_),
                 request.files_capped};
}

std::string changed_in_title(const RequestInfo& request) {
  return "Changed in " + request.short_name();
}

// Empty for zero or less, so no line is needed when every listed file is a document; 1 gives "and
// 1 other file" and 4 gives "and 4 other files".
std::string other_files_line(std::int64_t count) {
  if (count <= 0) return {};
  if (count == 1) return "and 1 other file";
  return fmt::format("and {} other files", count);
}

std::string removed_label(std::string_view path) { return fmt::format("{}, removed", path); }

const char* received_symbol(files::ReceivedFile::Kind kind) {
  switch (kind) {
    case files::ReceivedFile::Kind::mockup:
      return "safari";
    case files::ReceivedFile::Kind::image:
      return "photo";
    case files::ReceivedFile::Kind::pdf:
      return "doc.richtext";
    case files::ReceivedFile::Kind::other:
      return "doc";
  }
  // Catches a value without a case, which then gets the same symbol as other.
  return "doc";
}

}  // namespace quarnel::app::model
