#pragma once
// These tests need an element paged layout does not know, and every element markup
// reaches has a rule; while one of these lives, citation groups have none, so a citation
// stands for such an element.

#include "morvane/compile/compile.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/native_rule.hpp"
#include "morvane/library/generated/model.hpp"

namespace morvane::layout::testing_support {

class CitationsUnknown {
 public:
  CitationsUnknown() : saved_((void(compile::routines()), library::routines())) {
    original() = saved_.rules;
    library::Routines r = saved_;
    r.rules = &without_citations;
    library::set_routines(r);
  }
  ~CitationsUnknown() { library::set_routines(saved_); }
  CitationsUnknown(const CitationsUnknown&) = delete;
  CitationsUnknown& operator=(const CitationsUnknown&) = delete;

 private:
  using Rules = library::NativeRuleMap (*)();
  static Rules& original() {
    static Rules rules = nullptr;
    return rules;
  }
  static library::NativeRuleMap without_citations() {
    const library::NativeRuleMap all = original()();
    library::NativeRuleMap out;
    for (const auto& [elem, target] : all.keys()) {
      if (elem == library::CiteGroupElem::elem()) continue;
      out.register_rule(elem, target, all.get(target, elem)->fn);
    }
    return out;
  }
  library::Routines saved_;
};

}  // namespace morvane::layout::testing_support
