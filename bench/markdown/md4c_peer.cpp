// md4c's HTML renderer (GitHub dialect) behind the same command-line shape as
// quarnel-markdown, so the benchmark can time both as whole processes. The library is
// loaded at run time: nothing of it is built into this program.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {
using Output = void (*)(const char*, unsigned, void*);
using MdHtml = int (*)(const char*, unsigned, Output, void*, unsigned, unsigned);
// Tables, strikethrough, task lists and the three permissive autolink kinds.
constexpr unsigned kGithubDialect = 0x0004 | 0x0008 | 0x0400 | 0x0100 | 0x0200 | 0x0800;

void write_out(const char* text, unsigned size, void*) { std::fwrite(text, 1, size, stdout); }
}  // namespace

int main(int argc, char** argv) {
  void* lib = dlopen("libmd4c-html.so.0", RTLD_NOW);
  if (!lib) {
    std::fprintf(stderr, "md4c peer: libmd4c-html.so.0 not found\n");
    return 2;
  }
  auto md_html = reinterpret_cast<MdHtml>(dlsym(lib, "md_html"));
  if (!md_html) return 2;
  // Input as quarnel-markdown takes it: a regular file is mapped, a pipe is read.
  int fd = argc > 1 ? ::open(argv[1], O_RDONLY | O_CLOEXEC) : 0;
  if (fd < 0) return 1;
  std::string buffer;
  std::string_view text;
  struct stat st {};
  void* map = MAP_FAILED;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    map = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  if (map != MAP_FAILED) {
    text = std::string_view(static_cast<const char*>(map), static_cast<std::size_t>(st.st_size));
  } else {
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) buffer.append(buf, static_cast<std::size_t>(n));
    text = buffer;
  }
  int r = md_html(text.data(), static_cast<unsigned>(text.size()), write_out, nullptr,
                  kGithubDialect, 0);
  return r == 0 ? 0 : 1;
}
