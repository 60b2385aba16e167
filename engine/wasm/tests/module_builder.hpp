/*
 * Collects the parts of a module in plain vectors and serializes them on demand. Tests add types,
 * imports and functions, pass the returned indices on to later calls, and finish with build(),
 * which changes nothing in the builder and can be called again. Nothing is checked along the way,
 * so a test can also produce an invalid module. The free functions append to a byte vector and
 * also serve for writing function bodies.
 */
#pragma once

// Small modules in the binary format, put together byte by byte for the tests.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvane::wasm::testing {

using Bytes = std::vector<std::uint8_t>;

// Unsigned LEB128: seven bits per byte, low group first, with the high bit set on all but the
// last. 300 becomes AC 02, and 0 still yields one byte.
inline void leb(Bytes& out, std::uint64_t v) {
  do {
    std::uint8_t b = v & 0x7F;
    v >>= 7;
    if (v) b |= 0x80;
    out.push_back(b);
  } while (v);
}

// Signed LEB128 may stop only when the rest is pure sign extension of bit 0x40. So 64 needs two
// bytes, C0 00, since 40 alone would read back as -64, while -1 is just 7F.
inline void sleb(Bytes& out, std::int64_t v) {
  for (;;) {
    const std::uint8_t b = v & 0x7F;
    v >>= 7;
    if ((v == 0 && !(b & 0x40)) || (v == -1 && (b & 0x40))) {
      out.push_back(b);
      return;
    }
    out.push_back(b | 0x80);
  }
}

inline void name(Bytes& out, const std::string& s) {
  leb(out, s.size());
  out.insert(out.end(), s.begin(), s.end());
}

inline void section(Bytes& out, std::uint8_t id, const Bytes& content) {
  out.push_back(id);
  leb(out, content.size());
  out.insert(out.end(), content.begin(), content.end());
}

constexpr std::uint8_t I32 = 0x7F, I64 = 0x7E, F32 = 0x7D, F64 = 0x7C;

struct ModuleBuilder {
  struct Func {
    std::uint32_t type;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> locals;
    Bytes body;  // without the final end
  };
  std::vector<std::pair<Bytes, Bytes>> types;
  // Module name, field name and type index; build() writes each one as a function import.
  std::vector<std::pair<std::pair<std::string, std::string>, std::uint32_t>> imports;
  std::vector<Func> funcs;
  std::optional<std::pair<std::uint32_t, std::optional<std::uint32_t>>> memory;
  std::optional<std::uint32_t> table;                          // funcref, minimum only
  std::vector<std::pair<std::uint8_t, std::int32_t>> globals;  // mutable i32s
  std::vector<std::tuple<std::string, std::uint8_t, std::uint32_t>> exports;

  // Identical signatures are not merged, so each call returns a new index.
  std::uint32_t type(Bytes params, Bytes results) {
    types.emplace_back(std::move(params), std::move(results));
    return static_cast<std::uint32_t>(types.size() - 1);
  }
  // Imported functions come first in the index space, so add all imports before the first call:
  // with two imports the first function gets index 2, and a later import would shift it.
  std::uint32_t func(std::uint32_t t, Bytes body,
                     std::vector<std::pair<std::uint32_t, std::uint8_t>> locals = {}) {
    funcs.push_back(Func{t, std::move(locals), std::move(body)});
    return static_cast<std::uint32_t>(imports.size() + funcs.size() - 1);
  }
  void export_func(std::string n, std::uint32_t index) {
    exports.emplace_back(std::move(n), 0, index);
  }

  // Sections are written in ascending id order, as the format requires. Types, functions, exports
  // and code are written even when empty; the others only when used.
  Bytes build() const {
    Bytes out = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};
    Bytes s;
    leb(s, types.size());
    for (const auto& [p, r] : types) {
      s.push_back(0x60);
      leb(s, p.size());
      s.insert(s.end(), p.begin(), p.end());
      leb(s, r.size());
      s.insert(s.end(), r.begin(), r.end());
    }
    section(out, 1, s);
    if (!imports.empty()) {
      s.clear();
      leb(s, imports.size());
      for (const auto& [mn, t] : imports) {
        name(s, mn.first);
        name(s, mn.second);
        s.push_back(0);
        leb(s, t);
      }
      section(out, 2, s);
    }
    s.clear();
    leb(s, funcs.size());
    for (const Func& f : funcs) leb(s, f.type);
    section(out, 3, s);
    if (table) {
      s = {1, 0x70, 0};
      leb(s, *table);
      section(out, 4, s);
    }
    if (memory) {
      // The flag byte says whether a maximum follows the minimum.
      s = {1, static_cast<std::uint8_t>(memory->second ? 1 : 0)};
      leb(s, memory->first);
      if (memory->second) leb(s, *memory->second);
      section(out, 5, s);
    }
    if (!globals.empty()) {
      s.clear();
      leb(s, globals.size());
      for (const auto& [t, v] : globals) {
        s.push_back(t);
        s.push_back(1);
        // The initializer is a constant expression: i32.const, the value, then end.
        s.push_back(0x41);
        sleb(s, v);
        s.push_back(0x0B);
      }
      section(out, 6, s);
    }
    s.clear();
    leb(s, exports.size());
    for (const auto& [n, kind, index] : exports) {
      name(s, n);
      s.push_back(kind);
      leb(s, index);
    }
    section(out, 7, s);
    s.clear();
    leb(s, funcs.size());
    for (const Func& f : funcs) {
      // Each body is built separately because its byte size, covering the locals and the final
      // end, has to precede it.
      Bytes body;
      leb(body, f.locals.size());
      for (const auto& [n, t] : f.locals) {
        leb(body, n);
        body.push_back(t);
      }
      body.insert(body.end(), f.body.begin(), f.body.end());
      body.push_back(0x0B);
      leb(s, body.size());
      s.insert(s.end(), body.begin(), body.end());
    }
    section(out, 10, s);
    return out;
  }
};

}  // namespace morvane::wasm::testing
