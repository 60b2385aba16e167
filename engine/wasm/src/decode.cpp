// The module's sections in order; function bodies are handed to the validator, which
// lowers them.

#include <algorithm>
#include <set>

#include "module_data.hpp"
#include "reader.hpp"
#include "validate.hpp"

namespace morvane::wasm {

namespace {

// Takes the length from the lead byte, gathers the scalar, then rejects it by value. E2 82 AC
// gives 0x2, 0x82, 0x20AC and passes. Empty input is valid.
bool valid_utf8(const std::uint8_t* s, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t c = s[i];
    std::size_t len;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // Has to come before the loop below, which reads up to s[i + len - 1].
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // The masks alone let bad scalars through: C0 80 decodes to 0, which is overlong for two
    // bytes, ED A0 80 to the surrogate 0xD800, and F5 80 80 80 to 0x140000, above the last code
    // point.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

// Fills m section by section. run() walks the section headers and gives each body its own reader;
// section() dispatches on the id. Errors stay in the reader that met them, and helpers return
// false once one is set, so a caller only has to pass the false on. Later sections index into
// vectors filled by earlier ones, which is why run() enforces their order.
struct Decoder {
  ModuleData& m;
  const std::uint8_t* origin;
  std::uint32_t declared_funcs = 0;
  bool saw_func_section = false;
  bool saw_code_section = false;
  // Collected from exports and element segments, and handed to the constant expression and body
  // validators. Both of those sections rank before code, so the set has their entries by the time
  // bodies are checked.
  std::set<std::uint32_t> refs;  // functions a ref.func may name

  bool val_type(Reader& r, ValType& t) {
    // The read is tested before the byte is looked at, so that running out of input is reported as
    // such and not as a malformed type.
    const std::uint8_t b = r.u8();
    if (!r.ok()) return false;
    switch (b) {
      case 0x7F:
      case 0x7E:
      case 0x7D:
      case 0x7C:
      case 0x70:
      case 0x6F:
        // The cast works because the ValType enumerators have the same values as the bytes in the
        // binary format.
        t = static_cast<ValType>(b);
        return true;
      case 0x7B:
        return r.fail("SIMD instructions are not supported");
      default:
        return r.fail("malformed value type");
    }
  }

  bool ref_type(Reader& r, ValType& t) {
    const std::uint8_t b = r.u8();
    if (!r.ok()) return false;
    if (b != 0x70 && b != 0x6F) return r.fail("malformed reference type");
    t = static_cast<ValType>(b);
    return true;
  }

  // Reads a flag, a minimum and, when the flag is 1, a maximum; with flag 0 l.max stays empty,
  // meaning no declared maximum. The cap is in pages: 65536 pages of 64 KiB are 4 GiB, and a
  // minimum of exactly 65536 is accepted.
  bool limits(Reader& r, Limits& l, std::uint64_t cap, const char* what) {
    const std::uint8_t flag = r.u8();
    if (!r.ok()) return false;
    if (flag > 1) return r.fail("integer too large");  // the limits flag
    l.min = r.u32();
    if (flag == 1) l.max = r.u32();
    if (!r.ok()) return false;
    if (l.min > cap)
      return r.fail(std::string(what) + " size must be at most " + std::to_string(cap) + " pages");
    if (l.max) {
      if (*l.max > cap)
        return r.fail(std::string(what) + " size must be at most " + std::to_string(cap) +
                      " pages");
      if (*l.max < l.min) return r.fail("size minimum must not be greater than maximum");
    }
    return true;
  }

  // Unlike limits(), this puts no cap on the sizes; it only requires that the maximum is not below
  // the minimum.
  bool table_type(Reader& r, TableType& t) {
    if (!ref_type(r, t.elem)) return false;
    const std::uint8_t flag = r.u8();
    if (!r.ok()) return false;
    if (flag > 1) return r.fail("integer too large");
    t.limits.min = r.u32();
    if (flag == 1) t.limits.max = r.u32();
    if (!r.ok()) return false;
    if (t.limits.max && *t.limits.max < t.limits.min)
      return r.fail("size minimum must not be greater than maximum");
    return true;
  }

  bool global_type(Reader& r, GlobalType& g) {
    if (!val_type(r, g.type)) return false;
    const std::uint8_t mut = r.u8();
    if (!r.ok()) return false;
    if (mut > 1) return r.fail("malformed mutability");
    g.mut = mut == 1;
    return true;
  }

  // The callers here all pass m.imported_globals as globals_visible, so an initializer or offset
  // is validated against the imported globals and not the ones the module defines itself.
  bool const_expr(Reader& r, ValType expected, ConstExpr& out, std::uint32_t globals_visible) {
    return validate_const_expr(r, m, expected, out, globals_visible, refs);
  }

  bool section(std::uint8_t id, Reader& r) {
    switch (id) {
      case 1: {  // types
        const std::uint32_t n = r.count(3);
        m.types.reserve(n);
        for (std::uint32_t i = 0; i < n && r.ok(); ++i) {
          // When the byte could not be read, the reader already holds that error, and the ternary
          // keeps it from being replaced by "malformed function type".
          if (r.u8() != 0x60) return r.ok() ? r.fail("malformed function type") : false;
          FuncType t;
          const std::uint32_t np = r.count();
          for (std::uint32_t k = 0; k < np && r.ok(); ++k) {
            ValType v = ValType::I32;
            if (val_type(r, v)) t.params.push_back(v);
          }
          const std::uint32_t nr = r.count();
          for (std::uint32_t k = 0; k < nr && r.ok(); ++k) {
            ValType v = ValType::I32;
            if (val_type(r, v)) t.results.push_back(v);
          }
          m.types.push_back(std::move(t));
        }
        return r.ok();
      }
      case 2: {  // imports
        const std::uint32_t n = r.count(4);
        for (std::uint32_t i = 0; i < n && r.ok(); ++i) {
          Import im;
          auto mod = r.name();
          if (!mod) return false;
          auto nm = r.name();
          if (!nm) return false;
          im.module = std::move(*mod);
          im.name = std::move(*nm);
          const std::uint8_t kind = r.u8();
          if (!r.ok()) return false;
          switch (kind) {
            case 0:
              im.kind = ExternKind::Func;
              im.type_index = r.u32();
              if (r.ok() && im.type_index >= m.types.size())
                return r.fail("unknown type " + std::to_string(im.type_index));
              // m.funcs holds one type index per function, imports first because their section
              // ranks before the function section. With two imported functions, the first defined
              // one is function 2. Tables, memories and globals are numbered the same way.
              m.funcs.push_back(im.type_index);
              ++m.imported_funcs;
              break;
            case 1:
              im.kind = ExternKind::Table;
              if (!table_type(r, im.table)) return false;
              m.tables.push_back(im.table);
              ++m.imported_tables;
              break;
            case 2:
              im.kind = ExternKind::Memory;
              if (!limits(r, im.memory, 65536, "memory")) return false;
              m.memories.push_back(im.memory);
              ++m.imported_memories;
              break;
            case 3:
              im.kind = ExternKind::Global;
              if (!global_type(r, im.global)) return false;
              m.globals.push_back(im.global);
              ++m.imported_globals;
              break;
            default:
              return r.fail("malformed import kind");
          }
          m.imports.push_back(std::move(im));
        }
        return r.ok();
      }
      case 3: {  // functions
        saw_func_section = true;
        const std::uint32_t n = r.count();
        // Kept so that code() can demand exactly one body per declaration, and run() can notice
        // declarations with no code section at all.
        declared_funcs = n;
        for (std::uint32_t i = 0; i < n && r.ok(); ++i) {
          const std::uint32_t t = r.u32();
          if (r.ok() && t >= m.types.size()) return r.fail("unknown type " + std::to_string(t));
          m.funcs.push_back(t);
        }
        return r.ok();
      }
      case 4: {  // tables
        const std::uint32_t n = r.count(3);
        for (std::uint32_t i = 0; i < n && r.ok(); ++i) {
          TableType t;
          if (table_type(r, t)) m.tables.push_back(t);
        }
        return r.ok();
      }
      case 5: {  // memories
        const std::uint32_t n = r.count(2);
        for (std::uint32_t i = 0; i < n && r.ok(); ++i) {
          Limits l;
          if (limits(r, l, 65536, "memory")) m.memories.push_back(l);
        }
        // The size includes imported memories, so one import plus one definition already fails
        // here.
        if (r.ok() && m.memories.size() > 1) return r.fail("multiple memories");
        return r.ok();
      }
      case 6: {  // globals
        const std::uint32_t n = r.count(3);
        for (std::uint32_t i = 0; i < n && r.ok(); ++i) {
          GlobalType g;
          if (!global_type(r, g)) return false;
          ConstExpr e;
          if (!const_expr(r, g.type, e, m.imported_globals)) return false;
          m.globals.push_back(g);
          // Holds defined globals only, so the initializer of global g is at g minus
          // m.imported_globals, while m.globals is indexed by g directly.
          m.global_inits.push_back(std::move(e));
        }
        return r.ok();
      }
      case 7: {  // exports
        const std::uint32_t n = r.count(3);
        // Names must be unique across all kinds: a function and a memory cannot both be exported
        // as "a".
        std::set<std::string> names;
        for (std::uint32_t i = 0; i < n && r.ok(); ++i) {
          Export e;
          auto nm = r.name();
          if (!nm) return false;
          e.name = std::move(*nm);
          const std::uint8_t kind = r.u8();
          e.index = r.u32();
          if (!r.ok()) return false;
          std::size_t limit = 0;
          switch (kind) {
            case 0:
              limit = m.funcs.size();
              // Exporting a function also allows ref.func to name it. The index is inserted before
              // its range check, but a bad one fails the whole decode just below.
              refs.insert(e.index);
              break;
            case 1:
              limit = m.tables.size();
              break;
            case 2:
              limit = m.memories.size();
              break;
            case 3:
              limit = m.globals.size();
              break;
            default:
              return r.fail("malformed export kind");
          }
          e.kind = static_cast<ExternKind>(kind);
          if (e.index >= limit)
            return r.fail("unknown " + std::string(name(e.kind)) + " " + std::to_string(e.index));
          if (!names.insert(e.name).second) return r.fail("duplicate export name");
          m.exports.push_back(std::move(e));
        }
        return r.ok();
      }
      case 8: {  // start
        const std::uint32_t f = r.u32();
        if (!r.ok()) return false;
        if (f >= m.funcs.size()) return r.fail("unknown function " + std::to_string(f));
        // Both lookups stay in range: f was just checked, and each entry of m.funcs was compared
        // with m.types.size() when it was read.
        const FuncType& t = m.types[m.funcs[f]];
        if (!t.params.empty() || !t.results.empty())
          return r.fail("start function must have type [] -> []");
        m.start = f;
        return true;
      }
      case 9:
        return elements(r);
      case 12: {
        // Only stored here. data() compares it with the real number of segments, and run() covers
        // the case where no data section follows.
        m.data_count = r.u32();
        return r.ok();
      }
      case 10:
        return code(r);
      case 11:
        return data(r);
      default:
        return r.fail("malformed section id");
    }
  }

  bool elements(Reader& r) {
    const std::uint32_t n = r.count(3);
    for (std::uint32_t i = 0; i < n && r.ok(); ++i) {
      const std::uint32_t flags = r.u32();
      if (!r.ok()) return false;
      if (flags > 7) return r.fail("malformed elements segment kind");
      ElemSeg seg;
      // Bit 0 clear means active. With bit 0 set, bit 1 no longer announces a table index but
      // tells declarative from passive. Bit 2 selects expressions over plain function indices. So
      // 2 is active with a table index, 3 is declarative with indices, and 5 is passive with
      // expressions.
      const bool passive_or_decl = flags & 1;
      const bool explicit_table = flags & 2;
      const bool exprs = flags & 4;
      if (!passive_or_decl) {
        seg.mode = SegMode::Active;
        if (explicit_table) seg.table = r.u32();
        if (!r.ok()) return false;
        if (seg.table >= m.tables.size())
          return r.fail("unknown table " + std::to_string(seg.table));
        if (!const_expr(r, ValType::I32, seg.offset, m.imported_globals)) return false;
      } else {
        seg.mode = explicit_table ? SegMode::Declarative : SegMode::Passive;
      }
      // Kinds 0 and 4 have no type or kind byte, so reading one there would swallow the start of
      // the item count; they keep the segment's default type.
      if (passive_or_decl || explicit_table) {
        if (exprs) {
          if (!ref_type(r, seg.type)) return false;
        } else {
          const std::uint8_t kind = r.u8();
          if (!r.ok()) return false;
          if (kind != 0) return r.fail("malformed element kind");
          seg.type = ValType::FuncRef;
        }
      }
      const std::uint32_t count = r.count();
      seg.items.reserve(count);
      for (std::uint32_t k = 0; k < count && r.ok(); ++k) {
        ConstExpr e;
        if (exprs) {
          if (!const_expr(r, seg.type, e, m.imported_globals)) return false;
        } else {
          const std::uint32_t f = r.u32();
          if (!r.ok()) return false;
          if (f >= m.funcs.size()) return r.fail("unknown function " + std::to_string(f));
          refs.insert(f);
          // A plain index is stored as the one-instruction expression ref.func f, so both
          // encodings end up as the same kind of item.
          e.ops.push_back(Op{0xD2, f, 0});
        }
        seg.items.push_back(std::move(e));
      }
      // Only active segments are tied to a table. seg.table was range-checked above, before the
      // items were read.
      if (seg.mode == SegMode::Active && r.ok() && m.tables[seg.table].elem != seg.type)
        return r.fail("type mismatch");
      m.elems.push_back(std::move(seg));
    }
    return r.ok();
  }

  bool code(Reader& r) {
    saw_code_section = true;
    const std::uint32_t n = r.count();
    if (!r.ok()) return false;
    if (n != declared_funcs) return r.fail("function and code section have inconsistent lengths");
    m.codes.reserve(n);
    for (std::uint32_t i = 0; i < n && r.ok(); ++i) {
      const std::uint32_t size = r.u32();
      const std::uint8_t* body = nullptr;
      if (!r.ok() || !r.bytes(size, body)) return false;
      // The body's reader ends at its declared size, so a function cannot read into the next one.
      // Its error has to be adopted by r, or the caller would see a failure without a message.
      Reader br(body, body + size, origin);
      Code c;
      // Bodies exist for defined functions only, hence the shift. The length check above keeps
      // this index inside m.funcs.
      const std::uint32_t func = m.imported_funcs + i;
      if (!validate_function(br, m, func, refs, c)) {
        return r.adopt(br);
      }
      m.codes.push_back(std::move(c));
    }
    return r.ok();
  }

  bool data(Reader& r) {
    const std::uint32_t n = r.count(2);
    if (!r.ok()) return false;
    // The data count section is optional, so without it any number of segments is accepted.
    if (m.data_count && *m.data_count != n)
      return r.fail("data count and data section have inconsistent lengths");
    for (std::uint32_t i = 0; i < n && r.ok(); ++i) {
      const std::uint32_t flags = r.u32();
      if (!r.ok()) return false;
      DataSeg seg;
      if (flags == 0 || flags == 2) {
        seg.mode = SegMode::Active;
        if (flags == 2) seg.memory = r.u32();
        if (!r.ok()) return false;
        // Checked for kind 0 as well, which names no memory, so an active segment fails in a
        // module that has none.
        if (seg.memory >= m.memories.size())
          return r.fail("unknown memory " + std::to_string(seg.memory));
        if (!const_expr(r, ValType::I32, seg.offset, m.imported_globals)) return false;
      } else if (flags == 1) {
        seg.mode = SegMode::Passive;
      } else {
        return r.fail("malformed data segment kind");
      }
      const std::uint32_t size = r.u32();
      const std::uint8_t* b = nullptr;
      if (!r.ok() || !r.bytes(size, b)) return false;
      // Copies the bytes, so the segment does not depend on the input buffer staying alive.
      seg.bytes.assign(b, b + size);
      m.datas.push_back(std::move(seg));
    }
    return r.ok();
  }

  // Returns nothing on success and the message of the first failure otherwise.
  std::optional<std::string> run(const std::uint8_t* bytes, std::size_t size) {
    Reader r(bytes, bytes + size, origin);
    const std::uint8_t* head = nullptr;
    if (!r.bytes(4, head) || std::memcmp(head, "\0asm", 4) != 0) {
      return std::string("magic header not detected");
    }
    const std::uint8_t* version = nullptr;
    if (!r.bytes(4, version)) return std::string("unexpected end");
    if (std::memcmp(version, "\1\0\0\0", 4) != 0) return std::string("unknown binary version");
    // Sections in this rank order; the data count sits between elements and code.
    static constexpr int kRank[13] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 10};
    // Starts below the rank of every non-custom section. Ids 9, 12, 10, 11 rank 9, 10, 11, 12 and
    // pass; a repeated or earlier section does not rise and is refused.
    int last_rank = 0;
    while (r.ok() && !r.at_end()) {
      const std::uint8_t id = r.u8();
      const std::uint32_t section_size = r.u32();
      const std::uint8_t* body = nullptr;
      if (!r.ok()) break;
      if (!r.bytes(section_size, body)) break;
      Reader sr(body, body + section_size, origin);
      if (id == 0) {
        // A custom section still needs a well-formed name. It leaves last_rank alone, so it may
        // stand anywhere and any number of times.
        if (!sr.name()) {
          r.adopt(sr);
          break;
        }
        continue;  // custom sections are skipped
      }
      // Must precede the kRank lookup, which has entries for ids 0 to 12 only.
      if (id > 12) {
        sr.fail("malformed section id");
        r.adopt(sr);
        break;
      }
      if (kRank[id] <= last_rank) {
        sr.fail("unexpected content after last section");
        r.adopt(sr);
        break;
      }
      last_rank = kRank[id];
      // fail() returns false, so a section that parsed well but left bytes unread records the size
      // mismatch and takes the same error path as one that failed.
      if (!section(id, sr) || (sr.ok() && !sr.at_end() && !sr.fail("section size mismatch"))) {
        r.adopt(sr);
        break;
      }
    }
    if (!r.ok()) return *r.error();
    // These two checks cover sections that never appeared; when they do appear, code() and data()
    // compare the counts themselves.
    if (!saw_code_section && declared_funcs != 0)
      return std::string("function and code section have inconsistent lengths");
    if (m.data_count && !m.datas.size() && *m.data_count != 0)
      return std::string("data count and data section have inconsistent lengths");
    return std::nullopt;
  }
};

}  // namespace

// The length prefix counts bytes, not characters. An empty result means the reader holds the
// error, so callers just return.
std::optional<std::string> Reader::name() {
  const std::uint32_t n = u32();
  const std::uint8_t* b = nullptr;
  if (!ok() || !bytes(n, b)) return std::nullopt;
  if (!valid_utf8(b, n)) {
    fail("malformed UTF-8 encoding");
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(b), n);
}

std::optional<std::string> decode_module(const std::uint8_t* bytes, std::size_t size,
                                         ModuleData& out) {
  // The initializers follow the member order of Decoder. As it writes straight into out, a failed
  // decode leaves there whatever was read before the error.
  Decoder d{out, bytes, 0, false, false, {}};
  return d.run(bytes, size);
}

}  // namespace morvane::wasm
