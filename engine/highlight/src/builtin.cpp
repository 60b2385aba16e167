// The built-in collection: definitions packed into the library, indexed by their names
// and extensions at build time, each unpacked and compiled at its first lookup.

#include <zlib.h>

#include <array>
#include <initializer_list>
#include <mutex>

#include "syntax_impl.hpp"

// The packed blob, placed in the library by the assembler.
__asm__(
    ".section .rodata\n"
    ".global morvane_builtin_syntaxes\n"
    ".balign 16\n"
    "morvane_builtin_syntaxes:\n"
    ".incbin \"" MORVANE_BUILTIN_SYNTAXES
    "\"\n"
    ".global morvane_builtin_syntaxes_end\n"
    "morvane_builtin_syntaxes_end:\n"
    ".previous\n");
extern "C" const unsigned char morvane_builtin_syntaxes[];
extern "C" const unsigned char morvane_builtin_syntaxes_end[];

namespace morvane::highlight {

namespace {

struct Entry {
  const char* name;
  std::initializer_list<const char*> extensions;
  std::size_t offset;
  std::size_t size;
  std::size_t unpacked;
};

const Entry kEntries[] = {
#include "builtin_index.inc"
};
constexpr std::size_t kCount = sizeof(kEntries) / sizeof(kEntries[0]);

bool ascii_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::shared_ptr<const Syntax> load(std::size_t i) {
  static std::mutex lock;
  static std::array<std::shared_ptr<const Syntax>, kCount> compiled;
  static std::array<bool, kCount> tried{};
  const std::lock_guard guard(lock);
  if (tried[i]) return compiled[i];
  tried[i] = true;
  const Entry& e = kEntries[i];
  std::string text(e.unpacked, '\0');
  uLongf size = e.unpacked;
  if (uncompress(reinterpret_cast<Bytef*>(text.data()), &size, morvane_builtin_syntaxes + e.offset,
                 e.size) != Z_OK ||
      size != e.unpacked)
    return nullptr;
  // A built-in that does not compile is left out, never a failure of the document.
  if (auto syntax = compile_syntax(text)) compiled[i] = *syntax;
  return compiled[i];
}

}  // namespace

std::shared_ptr<const Syntax> builtin_syntax(std::string_view tag) {
  // By extension, then by name; among equals the definition added last wins.
  for (std::size_t i = kCount; i-- > 0;)
    for (const char* ext : kEntries[i].extensions)
      if (ascii_equal(ext, tag)) return load(i);
  for (std::size_t i = kCount; i-- > 0;)
    if (ascii_equal(kEntries[i].name, tag)) return load(i);
  return nullptr;
}

std::vector<std::string> builtin_syntax_names() {
  std::vector<std::string> out;
  for (const Entry& e : kEntries) out.emplace_back(e.name);
  return out;
}

}  // namespace morvane::highlight
