/*
 * Prints symbol entries as tab-separated lines of dotted path, value, code points, character names
 * and any deprecation note. Without a name, whole roots are printed by recursion through their
 * modules; with one, the path is first resolved below the root and only that entry is printed.
 */
#include "symbols_command.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdio>
#include <string>

#include "morvane/symbols/vocabulary.hpp"

namespace morvane::dev {
namespace {

namespace sym = morvane::symbols;

// A character without a name, such as a control character, gives length 0 and prints as "?"; so
// does a name too long for the buffer.
std::string unicode_name(char32_t c) {
  std::array<char, 128> buffer{};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = u_charName(static_cast<UChar32>(c), U_UNICODE_CHAR_NAME, buffer.data(),
                                    static_cast<int32_t>(buffer.size()), &status);
  if (U_FAILURE(status) || length <= 0) return "?";
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

void print_value(std::ostream& out, std::string_view path, std::string_view value,
                 const char* deprecation) {
  std::string cps, names;
  const auto length = static_cast<int32_t>(value.size());
  // U8_NEXT moves the index past each character, so the loop has no step of its own. A value may
  // hold several: e with a combining acute lists 0065 0301 and two names.
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(value.data(), i, length, c);
    std::array<char, 16> hex{};
    std::snprintf(hex.data(), hex.size(), "%04X", static_cast<unsigned>(c));
    if (!cps.empty()) {
      cps += ' ';
      names += "; ";
    }
    cps += hex.data();
    // U8_NEXT gives a negative value for ill-formed bytes, which must not be looked up.
    names += c < 0 ? std::string("?") : unicode_name(static_cast<char32_t>(c));
  }
  out << path << '\t' << value << '\t' << cps << '\t' << names;
  if (deprecation != nullptr) out << "\tdeprecated: " << deprecation;
  out << '\n';
}

void print_entry(std::ostream& out, const std::string& path, const sym::Entry& e) {
  switch (e.kind) {
    case sym::Entry::Kind::Single:
      print_value(out, path, e.single, e.deprecation);
      return;
    case sym::Entry::Kind::Variants:
      // A note on the whole entry gets its own line, apart from the notes of single variants.
      if (e.deprecation != nullptr) out << path << "\tdeprecated: " << e.deprecation << '\n';
      for (const sym::Variant& v : e.variants) {
        // The variant without modifiers stands under the bare path.
        print_value(out, v.modifiers.empty() ? path : path + "." + std::string(v.modifiers),
                    v.value, v.deprecation);
      }
      return;
    case sym::Entry::Kind::Module:
      for (const sym::Entry& inner : e.module->entries)
        print_entry(out, path + "." + std::string(inner.name), inner);
      return;
  }
}

// The entry at a dotted path below `module`, or null.
const sym::Entry* find_path(const sym::Module& module, std::string_view path) {
  const sym::Module* current = &module;
  for (;;) {
    const std::size_t dot = path.find('.');
    // Without a dot the substring is the whole rest, so the last part needs no separate case.
    const sym::Entry* e = current->find(path.substr(0, dot));
    if (e == nullptr || dot == std::string_view::npos) return e;
    // Only modules can be stepped into; a path that goes on below a symbol finds nothing, even if
    // it names a variant.
    if (e->kind != sym::Entry::Kind::Module) return nullptr;
    current = e->module;
    path.remove_prefix(dot + 1);
  }
}

}  // namespace

bool print_symbols(std::ostream& out, std::optional<std::string_view> module,
                   std::optional<std::string_view> name) {
  for (const sym::Entry& root : sym::root().entries) {
    if (module && root.name != *module) continue;
    const std::string prefix(root.name);
    if (!name) {
      print_entry(out, prefix, root);
      continue;
    }
    // The root's module is dereferenced here, so a root searched by name has to be one.
    const sym::Entry* e = find_path(*root.module, *name);
    if (e == nullptr) return false;
    print_entry(out, prefix + "." + std::string(*name), *e);
    return true;
  }
  // Reached when no name was looked up; a module filter other than these two returns false.
  return !module || *module == "sym" || *module == "emoji";
}

}  // namespace morvane::dev
