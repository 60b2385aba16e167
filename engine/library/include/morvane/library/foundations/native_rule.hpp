#pragma once
// The built-in show rules, per element and output target. The map is filled once per
// process and read-only afterwards.

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/styles.hpp"

namespace morvane::library {

// The output target (Paged 0, Html 1, Bundle 2); the context module defines it.
enum class Target : std::uint8_t;
std::string_view target_debug_name(Target t);

using NativeRuleFn = SourceResult<Content> (*)(const Content& elem, Engine& engine,
                                               const StyleChain& styles);

struct NativeShowRule {
  Element elem;
  NativeRuleFn fn;
  // Applies the rule to content of its element; any other content is a defect.
  SourceResult<Content> apply(const Content& content, Engine& engine,
                              const StyleChain& styles) const;
};

class NativeRuleMap {
 public:
  // With this module's built-in rules of the elements the library has.
  static NativeRuleMap with_builtins();
  NativeRuleMap() = default;

  // A second rule for the same element and target is a defect: an internal error.
  void register_rule(Element elem, Target target, NativeRuleFn fn);
  const NativeShowRule* get(Target target, const Content& content) const;
  const NativeShowRule* get(Target target, Element elem) const;
  // Whether the element has a rule for any target: one probe, for the many contents
  // realization meets that have none.
  bool has_any(Element elem) const;
  std::size_t size() const { return rules_.size(); }
  // (element, target) in insertion order.
  std::vector<std::pair<Element, Target>> keys() const;

 private:
  struct Key {
    const ContentVtable* table;
    std::uint8_t target;
    friend bool operator==(Key, Key) = default;
  };
  struct KeyHash {
    std::size_t operator()(Key k) const;
  };
  std::unordered_map<Key, std::size_t, KeyHash> index_;
  // The elements with a rule, open-addressed by table address; a power of two in size,
  // at most half full.
  std::vector<const ContentVtable*> elements_;
  std::size_t slot_of(const ContentVtable* table) const;
  void insert_element(const ContentVtable* table);
  std::vector<std::pair<Key, NativeShowRule>> rules_;
};

// The rule of elements that show nothing: the shared empty content.
SourceResult<Content> empty_native_rule(const Content& elem, Engine& engine,
                                        const StyleChain& styles);

}  // namespace morvane::library
