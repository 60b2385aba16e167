/*
 * Stores variable bindings and resolves names through nested scopes. Scopes searches its innermost
 * scope first, then the enclosing ones outwards, then the captured variables, and last the library
 * base, so an inner name hides an outer one. Reading and writing follow the same order but end
 * differently: library names can be read, while an attempt to change one is reported as an error.
 * Failed lookups end in the message builders below, which add hints on how to correct the source.
 */
#include "morvane/library/foundations/scope.hpp"

#include <algorithm>

#include "morvane/library/foundations/func.hpp"

namespace morvane::library {

StrResult<Value*> Binding::write() {
  // The pointer leads into the binding itself, so assigning through it changes the variable in
  // place.
  if (!captured) return &value;
  const char* who = *captured == Capturer::FromFunction ? "function" : "context expression";
  return std::unexpected(SharedString(std::string("variables from outside the ") + who +
                                      " are read-only and cannot be modified"));
}

Binding Binding::capture(Capturer by) const {
  // The mark goes on a copy; the original binding stays as writable as it was.
  Binding b = *this;
  b.captured = by;
  return b;
}

Binding& Scope::bind(std::string name, Binding binding) {
  return bindings_.put(std::move(name), std::move(binding));
}

Binding& Scope::bind_value(std::string_view name, Value&& value, Span span) {
  if (Binding* b = bindings_.get_mut(name)) {
    // What a fresh binding would hold, set in place: a loop binds its variable this way
    // on every item.
    b->value = std::move(value);
    // The old binding's remaining state must go as well: a leftover capture mark would make the
    // new variable read-only, and an old deprecation would stick to an unrelated value.
    b->captured.reset();
    b->span = span;
    b->category.reset();
    b->deprecation.reset();
    return *b;
  }
  // The lookup above has just shown that the name is absent, which this insertion relies on.
  return bindings_.emplace_absent(std::string(name), std::move(value), span);
}

Binding& Scope::define(std::string name, Value value, std::optional<Deprecation> deprecation) {
  Binding b(std::move(value), Span::detached());
  // Definitions take the category set on the scope at this moment, so it has to be set before they
  // are made.
  b.category = category_;
  b.deprecation = std::move(deprecation);
  return bind(std::move(name), std::move(b));
}

Binding& Scope::define_func_with_data(const NativeFuncData& data) {
  Func f;
  f.set_native(&data);
  return define(data.name, Value(std::move(f)));
}

// Builds the scopes that empty_above_ has merely counted. With a count of 3, the old top and two
// empty scopes go onto the stack and a fresh top makes the third. The count must be at least 1, or
// a scope that nobody entered would appear.
void Scopes::materialize() {
  enclosing_.push_back(std::move(top_));
  for (std::size_t i = 1; i < empty_above_; ++i) enclosing_.emplace_back();
  top_ = Scope();
  empty_above_ = 0;
}

const Scope& Scopes::empty_scope() {
  static const Scope empty;
  return empty;
}

void Scopes::exit_bound() {
  // Unpaired exits are a defect of the caller; an empty stack keeps a fresh top.
  if (enclosing_.empty()) {
    top_ = Scope();
    return;
  }
  // The bindings of the scope being left are destroyed here, so pointers to them must not be kept
  // beyond this point.
  top_ = std::move(enclosing_.back());
  enclosing_.pop_back();
}

const Binding* Scopes::local(std::string_view name) const {
  if (const Binding* b = top_.get(name)) return b;
  // The innermost enclosing scope is at the back, hence the reverse walk.
  for (auto it = enclosing_.rbegin(); it != enclosing_.rend(); ++it) {
    if (const Binding* b = it->get(name)) return b;
  }
  if (captured_ != nullptr) return captured_->get(name);
  return nullptr;
}

const Binding* Scopes::find(std::string_view name) const {
  if (const Binding* b = local(name)) return b;
  if (base_ != nullptr) {
    if (base_->global != nullptr) {
      if (const Binding* b = base_->global->get(name)) return b;
    }
    // "std" is tried after the scopes, so a variable or global of that name wins over the module.
    if (name == "std" && base_->std_binding != nullptr) return base_->std_binding;
  }
  return nullptr;
}

HintedStrResult<const Binding*> Scopes::get(std::string_view name) const {
  if (const Binding* b = find(name)) return b;
  return std::unexpected(unknown_variable(name));
}

HintedStrResult<const Binding*> Scopes::get_in_math(std::string_view name) const {
  // Math uses the same local variables, but falls back to the math scope in place of the global
  // one.
  if (const Binding* b = local(name)) return b;
  if (base_ != nullptr) {
    if (base_->math != nullptr) {
      if (const Binding* b = base_->math->get(name)) return b;
    }
    if (name == "std" && base_->std_binding != nullptr) return base_->std_binding;
  }
  // The global scope is consulted just to choose the hint: a name found there is still an error in
  // math.
  const bool in_global =
      base_ != nullptr && base_->global != nullptr && base_->global->get(name) != nullptr;
  return std::unexpected(unknown_variable_math(name, in_global));
}

HintedStrResult<Binding*> Scopes::get_mut(std::string_view name) {
  if (Binding* b = top_.get_mut(name)) return b;
  for (auto it = enclosing_.rbegin(); it != enclosing_.rend(); ++it) {
    if (Binding* b = it->get_mut(name)) return b;
  }
  if (captured_ != nullptr) {
    if (const Binding* b = captured_->get(name)) {
      // The copy keeps the binding's capture mark, so writing refuses as it would have.
      Scope& own = enclosing_.empty() ? top_ : enclosing_.front();
      return &own.bind(std::string(name), *b);
    }
  }
  // A name known to the library gets a clearer message than "unknown variable", since reading it
  // would have worked.
  if (base_ != nullptr && base_->global != nullptr && base_->global->get(name) != nullptr) {
    return std::unexpected(cannot_mutate_constant(name));
  }
  if (name == "std") return std::unexpected(cannot_mutate_constant("std"));
  return std::unexpected(unknown_variable(name));
}

bool Scopes::check_std_shadowed(std::string_view name) const {
  if (base_ == nullptr || base_->global == nullptr || base_->global->get(name) == nullptr)
    return false;
  // local() is used because find() would also reach the library's own binding and report any
  // global name as shadowed.
  return local(name) != nullptr;
}

HintedString unknown_variable(std::string_view name) {
  HintedString out(SharedString("unknown variable: " + std::string(name)));
  const auto hyphens = std::count(name.begin(), name.end(), '-');
  // A hyphen may be part of a name, so `a-b` is looked up as one variable; the hint offers `a -
  // b`.
  if (hyphens > 0) {
    std::string hint = "if you meant to use subtraction, try adding spaces around the minus sign";
    if (hyphens > 1) hint += 's';
    hint += ": `";
    // Each hyphen grows by two spaces, and the last byte is the closing backtick.
    hint.reserve(hint.size() + name.size() + 2 * static_cast<std::size_t>(hyphens) + 1);
    for (char c : name) {
      if (c == '-') {
        hint += " - ";
      } else {
        hint += c;
      }
    }
    hint += '`';
    out.push_hint(SharedString(std::move(hint)));
  }
  return out;
}

namespace {

// The name's characters (scalar values, as UTF-8) joined by single spaces; invalid bytes
// count as characters of their own, so any text gets an answer.
std::string spaced_letters(std::string_view name) {
  std::string out;
  out.reserve(name.size() * 2);
  std::size_t i = 0;
  while (i < name.size()) {
    const auto lead = static_cast<unsigned char>(name[i]);
    // The lead byte's high bits give the sequence length: 110 means two bytes, 1110 three, 11110
    // four. A stray continuation byte counts as one.
    std::size_t len = lead < 0x80           ? 1
                      : (lead >> 5) == 0x6  ? 2
                      : (lead >> 4) == 0xE  ? 3
                      : (lead >> 3) == 0x1E ? 4
                                            : 1;
    // A sequence cut off at the end of the name is limited to the bytes that remain.
    len = std::min(len, name.size() - i);
    if (!out.empty()) out += ' ';
    out.append(name.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace

HintedString unknown_variable_math(std::string_view name, bool in_global) {
  HintedString out(SharedString("unknown variable: " + std::string(name)));
  const std::string n(name);
  // These four words are literals in code, so the hash hint comes before the test for library
  // names.
  if (name == "none" || name == "auto" || name == "true" || name == "false") {
    out.push_hint(
        SharedString("if you meant to use a literal, try adding a hash before it: `#" + n + "`"));
  } else if (in_global) {
    out.push_hint(SharedString(
        "`" + n + "` is not available directly in math, but is in the standard library"));
    out.push_hint(
        SharedString("to access `" + n + "` in code mode you can add a hash: `#" + n + "`"));
    out.push_hint(SharedString("or access `" + n +
                               "` in math mode by using the `std` module: `std." + n + "`"));
  } else {
    // Adjacent letters in math form one name, so `xy` is looked up whole; the hints offer `x y` or
    // the quoted text.
    out.push_hint(SharedString(
        "if you meant to display multiple letters as is, try adding spaces between each letter: `" +
        spaced_letters(name) + "`"));
    out.push_hint(SharedString(
        "or if you meant to display this as text, try placing it in quotes: `\"" + n + "\"`"));
  }
  return out;
}

HintedString cannot_mutate_constant(std::string_view name) {
  return HintedString(SharedString("cannot mutate a constant: " + std::string(name)));
}

}  // namespace morvane::library
