// An object database for a repository we only read, whose loose objects are checked
// before libgit2 inflates them: libgit2 1.5.1 loops forever on a truncated loose object
// (its inflate waits for input that never comes), so a damaged repository would hang the
// caller. Packed objects go to libgit2's own pack reader.

#include <git2/sys/odb_backend.h>
#include <git2/sys/repository.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "libgit.hpp"

namespace quarnel::history::lib {
namespace {

// Whether the loose object file at `path` inflates to its end. A missing file is not our
// concern (the object may be packed); only a present, broken one is refused.
bool loose_file_intact(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    ::close(fd);
    return false;
  }
  unsigned char in[65536];
  unsigned char out[65536];
  int rc = Z_OK;
  bool intact = false;
  while (rc == Z_OK) {
    const ssize_t n = ::read(fd, in, sizeof in);
    if (n <= 0) break;  // end of file (or a read error) before the stream ended
    z.next_in = in;
    z.avail_in = static_cast<uInt>(n);
    while (z.avail_in > 0 && rc == Z_OK) {
      z.next_out = out;
      z.avail_out = sizeof out;
      rc = inflate(&z, Z_NO_FLUSH);
      if (rc == Z_BUF_ERROR && z.avail_out == sizeof out) break;  // no progress
    }
    if (rc == Z_BUF_ERROR) rc = Z_OK;  // needs more input
  }
  intact = rc == Z_STREAM_END;
  inflateEnd(&z);
  ::close(fd);
  return intact;
}

struct CheckedLoose {
  git_odb_backend parent;  // first member: libgit2 hands us this pointer
  git_odb_backend* inner;
  std::string objects_dir;

  static CheckedLoose* of(git_odb_backend* b) { return reinterpret_cast<CheckedLoose*>(b); }

  bool intact(const git_oid* oid) const {
    char hex[GIT_OID_HEXSZ + 1];
    lib::git().oid_tostr(hex, sizeof hex, oid);
    const std::string path = objects_dir + "/" + std::string(hex, 2) + "/" + std::string(hex + 2);
    return loose_file_intact(path);
  }
  git_odb_backend* delegate() {
    inner->odb = parent.odb;
    return inner;
  }
};

int refuse() {
  lib::git().error_set_str(GIT_ERROR_ODB, "damaged loose object");
  return GIT_ERROR;
}

int checked_read(void** data, std::size_t* len, git_object_t* type, git_odb_backend* b,
                 const git_oid* oid) {
  auto* self = CheckedLoose::of(b);
  if (!self->intact(oid)) return refuse();
  return self->delegate()->read(data, len, type, self->inner, oid);
}

int checked_read_header(std::size_t* len, git_object_t* type, git_odb_backend* b,
                        const git_oid* oid) {
  auto* self = CheckedLoose::of(b);
  if (!self->intact(oid)) return refuse();
  return self->delegate()->read_header(len, type, self->inner, oid);
}

int checked_read_prefix(git_oid* out, void** data, std::size_t* len, git_object_t* type,
                        git_odb_backend* b, const git_oid* short_id, std::size_t short_len) {
  auto* self = CheckedLoose::of(b);
  git_oid full;
  const int found = self->delegate()->exists_prefix(&full, self->inner, short_id, short_len);
  if (found != 0) return found;
  if (!self->intact(&full)) return refuse();
  return self->delegate()->read_prefix(out, data, len, type, self->inner, short_id, short_len);
}

int checked_exists(git_odb_backend* b, const git_oid* oid) {
  auto* self = CheckedLoose::of(b);
  return self->delegate()->exists(self->inner, oid);
}

int checked_exists_prefix(git_oid* out, git_odb_backend* b, const git_oid* short_id,
                          std::size_t short_len) {
  auto* self = CheckedLoose::of(b);
  return self->delegate()->exists_prefix(out, self->inner, short_id, short_len);
}

int checked_foreach(git_odb_backend* b, git_odb_foreach_cb cb, void* payload) {
  auto* self = CheckedLoose::of(b);
  return self->delegate()->foreach (self->inner, cb, payload);
}

void checked_free(git_odb_backend* b) {
  auto* self = CheckedLoose::of(b);
  self->inner->free(self->inner);
  delete self;
}

int add_object_dir(git_odb* odb, const std::string& objects_dir) {
  git_odb_backend* pack = nullptr;
  if (lib::git().odb_backend_pack(&pack, objects_dir.c_str()) != 0) return -1;
  // Packs are asked first, as libgit2's own set-up does.
  if (lib::git().odb_add_backend(odb, pack, 2) != 0) {
    pack->free(pack);
    return -1;
  }
  git_odb_backend* loose = nullptr;
  if (lib::git().odb_backend_loose(&loose, objects_dir.c_str(), -1, 0, 0, 0) != 0) return -1;
  auto* checked = new CheckedLoose{};
  lib::git().odb_init_backend(&checked->parent, GIT_ODB_BACKEND_VERSION);
  checked->inner = loose;
  checked->objects_dir = objects_dir;
  checked->parent.read = checked_read;
  checked->parent.read_header = checked_read_header;
  checked->parent.read_prefix = checked_read_prefix;
  checked->parent.exists = checked_exists;
  checked->parent.exists_prefix = checked_exists_prefix;
  checked->parent.foreach = checked_foreach;
  checked->parent.free = checked_free;
  if (lib::git().odb_add_backend(odb, &checked->parent, 1) != 0) {
    checked_free(&checked->parent);
    return -1;
  }
  return 0;
}

}  // namespace

bool install_checked_odb(git_repository* repo) {
  const char* common = lib::git().repository_commondir(repo);
  if (common == nullptr) return false;
  const std::string objects = std::string(common) + "objects";
  git_odb* raw = nullptr;
  if (lib::git().odb_new(&raw) != 0) return false;
  const Odb odb(raw);
  if (add_object_dir(odb.get(), objects) != 0) return false;
  // One level of alternates (shared clones), relative ones taken from the objects folder.
  std::ifstream alternates(objects + "/info/alternates");
  for (std::string line; std::getline(alternates, line);) {
    if (line.empty() || line.front() == '#') continue;
    const std::string dir = line.front() == '/' ? line : objects + "/" + line;
    if (add_object_dir(odb.get(), dir) != 0) return false;
  }
  return lib::git().repository_set_odb(repo, odb.get()) == 0;
}

}  // namespace quarnel::history::lib
