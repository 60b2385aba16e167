/*
 * Builds the `calc` module on the first call and shares that one read-only instance with later
 * calls. The scope is filled from the native function records, with the norm last among them, and
 * then the constants are added.
 */
#include <bit>
#include <limits>

#include "calc_records.hpp"

namespace morvane::library::calc {
namespace {

void define_function(Scope& s, const NativeFuncData& r) {
  Func f;
  f.set_native(&r);
  s.define(r.name, Value(std::move(f)));
}

}  // namespace

Module module() {
  static const std::shared_ptr<const ModuleRepr> repr = [] {
    auto m = std::make_shared<ModuleRepr>();
    Scope& s = m->scope;
    define_function(s, abs_record());
    for (const NativeFuncData* r : power_records()) define_function(s, *r);
    for (const NativeFuncData* r : integer_records()) define_function(s, *r);
    define_function(s, norm_record());
    s.define("inf", Value(std::numeric_limits<double>::infinity()));
    s.define("pi", Value(std::bit_cast<double>(std::uint64_t{0x400921FB54442D18})));
    // Same mantissa bits as pi with the exponent field one higher, so tau is exactly twice pi.
    s.define("tau", Value(std::bit_cast<double>(std::uint64_t{0x401921FB54442D18})));
    s.define("e", Value(std::bit_cast<double>(std::uint64_t{0x4005BF0A8B145769})));
    return std::shared_ptr<const ModuleRepr>(std::move(m));
  }();
  return Module{SharedString("calc"), repr};
}

}  // namespace morvane::library::calc
