// What opening a folder cannot go below: only the reads, the Markdown parse and a copy of
// every file kept in memory, on as many threads as the machine has, with none of the
// checks, the document tree or the index. Timed as a whole process against the same
// peer as quarnel-folder-open, it shows how much of the open the peer's time leaves for
// everything else:
//   quarnel-folder-floor FOLDER [read|keep|parse|parse+keep]
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quarnel/markdown/node.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/util/allocator.hpp"

using namespace quarnel;

namespace {

std::vector<std::string> files_under(const std::string& root) {
  std::vector<std::string> files, folders{root};
  while (!folders.empty()) {
    const std::string folder = std::move(folders.back());
    folders.pop_back();
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) continue;
    while (const dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      std::string path = folder + "/" + e->d_name;
      if (e->d_type == DT_DIR) {
        folders.push_back(std::move(path));
      } else if (e->d_type == DT_REG && std::string_view(e->d_name).ends_with(".md")) {
        files.push_back(std::move(path));
      }
    }
    closedir(dir);
  }
  return files;
}

bool read_whole(const std::string& path, std::string& into) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0;
  if (ok) {
    into.resize(static_cast<std::size_t>(st.st_size));
    ok = read(fd, into.data(), into.size()) == static_cast<ssize_t>(into.size());
  }
  close(fd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [read|keep|parse|parse+keep]\n", argv[0]);
    return 2;
  }
  quarnel::util::allocator::tune_for_documents();
  const std::string steps = argc > 2 ? argv[2] : "parse+keep";
  const bool parse = steps.find("parse") != std::string::npos;
  const bool keep = steps.find("keep") != std::string::npos;
  const auto files = files_under(argv[1]);
  std::vector<std::string> kept(keep ? files.size() : 0);
  std::atomic<std::size_t> next{0}, parsed{0}, bytes{0};
  const structure::dialect::Dialect dialect{};
  auto work = [&] {
    std::string text;
    for (std::size_t k; (k = next.fetch_add(1)) < files.size();) {
      if (!read_whole(files[k], text)) continue;
      bytes += text.size();
      if (keep) kept[k] = text;
      if (parse) {
        markdown::Arena arena;
        parsed += render::parse::parse_as(arena, text, util::format::Format::Markdown, dialect) !=
                  nullptr;
      }
    }
  };
  std::vector<std::thread> threads;
  for (unsigned k = 0; k < std::max(1u, std::thread::hardware_concurrency()); ++k)
    threads.emplace_back(work);
  for (auto& t : threads) t.join();
  std::printf("%zu files, %zu bytes, %zu parsed\n", files.size(), bytes.load(), parsed.load());
  // Like quarnel-folder-open, the kept copies are left to the exit.
  std::exit(0);
}
