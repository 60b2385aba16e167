/*
 * Prints the static tables that describe the library's elements, one block for each, for checking
 * names, field order and flags. print_elements walks the registry and filters by exact name, and
 * print_table writes the block: a heading, a line for each field with its index, and the
 * capabilities if there are some.
 */
#include "elements_command.hpp"

#include "morvane/library/foundations/content.hpp"

namespace morvane::dev {

namespace {

void print_table(std::ostream& out, const library::ContentVtable& t) {
  out << t.name << " \"" << t.title << "\" (" << t.type_name << ")\n";
  for (std::size_t i = 0; i < t.fields.size(); ++i) {
    const auto& f = t.fields[i];
    out << "  " << i << ' ' << f.name << ": " << library::field_kind_name(f.kind);
    const std::pair<bool, const char*> flags[] = {{f.positional, "positional"},
                                                  {f.variadic, "variadic"},
                                                  {f.required, "required"},
                                                  {f.settable, "settable"},
                                                  {f.synthesized, "synthesized"}};
    // Starts as the opening bracket and turns into a comma after the first flag: positional and
    // required give " [positional, required]". `any` records whether there is a bracket to close.
    const char* sep = " [";
    bool any = false;
    for (const auto& [on, text] : flags) {
      if (!on) continue;
      out << sep << text;
      sep = ", ";
      any = true;
    }
    out << (any ? "]" : "") << '\n';
  }
  if (!t.capability_names.empty()) {
    out << "  capabilities:";
    for (const char* c : t.capability_names) out << ' ' << c;
    out << '\n';
  }
}

}  // namespace

bool print_elements(std::ostream& out, std::optional<std::string_view> name) {
  bool found = false;
  for (const auto* t : library::registered_elements()) {
    if (name && *name != t->name) continue;
    print_table(out, *t);
    found = true;
  }
  // A listing without a name succeeds even if no element is registered.
  return found || !name;
}

}  // namespace morvane::dev
