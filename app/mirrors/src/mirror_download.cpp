#include "quarnel/app/mirror_download.hpp"

#include <map>
#include <optional>
#include <thread>
#include <variant>

#include "quarnel/app/mirror_rules.hpp"
#include "quarnel/app/path_folding.hpp"

namespace quarnel::app::mirrors {
namespace {

using forge::ForgeError;
using K = ForgeError::Kind;

struct Gone {};
struct TooLarge {};
using Fetched = std::variant<std::string, Gone, TooLarge, ForgeError>;

struct Planned {
  const forge::TreeEntry* entry;
  std::vector<std::string> components;
  std::string fold;
};

}  // namespace

forge::ForgeResult<std::vector<std::string>> MirrorDownload::run(const Run& r,
                                                                 const MakeForge& forges) const {
  std::vector<std::string> written;
  if (r.entries.empty()) return written;
  std::map<std::string, std::string> folds;
  for (const auto& [path, file] : r.blobs.files)
    if (!r.freeing.contains(path)) folds[files::folded_path(path)] = path;

  std::size_t next = 0;
  while (next < r.entries.size()) {
    // Collect a batch from the map as it stands.
    std::int64_t used_files = static_cast<std::int64_t>(r.blobs.files.size());
    std::int64_t used_bytes = r.blobs.bytes();
    bool room = used_files < limits.files;
    std::vector<Planned> batch;
    while (next < r.entries.size() && batch.size() < batch_size) {
      const forge::TreeEntry& e = r.entries[next++];
      auto components = MirrorRules::components(e.path);
      if (!components) continue;
      std::string fold = files::folded_path(e.path);
      if (const auto f = folds.find(fold); f != folds.end() && f->second != e.path) continue;
      bool twin = false;
      for (const auto& p : batch) twin = twin || p.fold == fold;
      if (twin) continue;
      std::int64_t old_bytes = 0;
      const auto held = r.blobs.files.find(e.path);
      const bool replacing = held != r.blobs.files.end();
      if (replacing) {
        old_bytes = held->second.bytes;
      } else if (!room) {
        r.capped = true;
        continue;
      }
      if (e.size) {
        if (*e.size > max_file_bytes || *e.size < 0 ||
            used_bytes - old_bytes + *e.size > limits.bytes) {
          r.capped = true;
          continue;
        }
        used_bytes += *e.size - old_bytes;
      }
      if (!replacing) ++used_files;
      batch.push_back({&e, std::move(*components), std::move(fold)});
      room = used_files < limits.files;
    }
    if (batch.empty()) continue;

    // Download it, one thread and one client per file, the clients made here on the
    // caller's thread; outcomes by batch position.
    std::vector<Fetched> outcomes(batch.size(), Fetched{Gone{}});
    std::vector<std::shared_ptr<forge::Forge>> clients;
    for (std::size_t i = 0; i < batch.size(); ++i) clients.push_back(forges());
    {
      std::vector<std::jthread> workers;
      workers.reserve(batch.size());
      for (std::size_t i = 0; i < batch.size(); ++i)
        workers.emplace_back([&, i] {
          const auto& client = clients[i];
          auto got = client ? client->file(r.commit, batch[i].entry->path)
                            : forge::ForgeResult<std::string>(
                                  std::unexpected(ForgeError{K::offline, false, {}, {}, 0}));
          if (got) {
            outcomes[i] = std::move(*got);
          } else if (got.error().kind == K::not_found) {
            outcomes[i] = Gone{};
          } else if (got.error().kind == K::too_large) {
            outcomes[i] = TooLarge{};
          } else {
            outcomes[i] = got.error();
          }
        });
    }
    for (const auto& o : outcomes)
      if (const auto* error = std::get_if<ForgeError>(&o)) return std::unexpected(*error);

    // Apply it in batch order.
    for (std::size_t i = 0; i < batch.size(); ++i) {
      const Planned& p = batch[i];
      if (std::holds_alternative<Gone>(outcomes[i])) {
        r.missing.push_back(p.entry->path);
        continue;
      }
      if (std::holds_alternative<TooLarge>(outcomes[i])) {
        r.capped = true;
        continue;
      }
      const std::string& data = std::get<std::string>(outcomes[i]);
      const std::int64_t length = static_cast<std::int64_t>(data.size());
      std::int64_t base = r.blobs.bytes();
      if (const auto held = r.blobs.files.find(p.entry->path); held != r.blobs.files.end()) {
        base -= held->second.bytes;
      } else if (static_cast<std::int64_t>(r.blobs.files.size()) >= limits.files) {
        r.capped = true;
        continue;
      }
      if (base + length > limits.bytes) {
        r.capped = true;
        continue;
      }
      if (!write(r.tree, p.components, data)) continue;
      r.blobs.files[p.entry->path] = MirrorBlobs::File{
          p.entry->blob.empty() ? MirrorRules::git_blob_id(data) : p.entry->blob, length};
      folds[p.fold] = p.entry->path;
      written.push_back(p.entry->path);
    }
  }
  return written;
}

}  // namespace quarnel::app::mirrors
