// md4c's HTML renderer (GitHub dialect) behind the same command-line shape as
// quarnel-markdown, so the benchmark can time both as whole processes. The library is
// loaded at run time: nothing of it is built into this program.

#include <dlfcn.h>

#include <cstdio>
#include <string>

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
  std::FILE* in = argc > 1 ? std::fopen(argv[1], "rb") : stdin;
  if (!in) return 1;
  std::string text;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, n);
  int r = md_html(text.data(), static_cast<unsigned>(text.size()), write_out, nullptr,
                  kGithubDialect, 0);
  return r == 0 ? 0 : 1;
}
