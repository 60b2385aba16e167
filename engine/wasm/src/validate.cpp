// The validation algorithm over explicit operand and control stacks (no recursion, so
// nesting depth is bounded by the input's size alone), lowering as it goes: branch
// targets, stack heights and local slots are resolved here once.

#include "validate.hpp"

#include <algorithm>

namespace morvane::wasm {

namespace {

// Checks function bodies and constant expressions in one pass over the bytes, and in the same pass
// writes the ops that run later. For a body, validate_function sets up a Validator whose run()
// reads the locals and then hands each opcode to instruction() until the control stack is empty.
// There, vals holds operand types and ctrls the open blocks, while emit, branch and begin_segment
// append to code.ops. Failures go to the Reader, which keeps the first message and jumps to its
// end, so a false result has to stop the pass. validate_const_expr works apart from this, with its
// own type stack.
constexpr std::uint8_t kUnknown = 0;

// The enumerators carry the binary format's type bytes, so bytes read from the input can be cast
// to ValType and back. None may be 0, which is kUnknown.
constexpr std::uint8_t vt(ValType t) { return static_cast<std::uint8_t>(t); }

// False for references and also for kUnknown, so callers test for kUnknown first.
bool is_num(std::uint8_t t) {
  return t == vt(ValType::I32) || t == vt(ValType::I64) || t == vt(ValType::F32) ||
         t == vt(ValType::F64);
}

// One open block, from its opening opcode to its end. An else replaces the frame of its if.
struct Ctrl {
  std::uint8_t opcode = 0;  // 0x02 block, 0x03 loop, 0x04 if, 0x05 else, 0 the function
  std::vector<ValType> params;
  std::vector<ValType> results;
  // Operands below this position belong to outer blocks. The block's own parameters lie above it.
  std::uint32_t height = 0;
  // Set after an instruction that does not fall through; pop then supplies operands of unknown
  // type once the block has none left.
  bool unreachable = false;
  // Read by branches to loops, which jump backwards to a position already known.
  std::uint32_t start_pc = 0;
  // Indices of ops that jump to this block's end, whose targets are filled in when the end is met.
  std::vector<std::uint32_t> patches;
  // Index of the conditional jump of an if, until an else or the end gives it a target; -1 when
  // there is none, hence the signed type.
  std::int64_t else_op = -1;
  // What a branch to this block must supply: a loop is re-entered at its start and takes its
  // parameters, the others are left at their end and take their results.
  const std::vector<ValType>& labels() const { return opcode == 0x03 ? params : results; }
};

// State for one function body. validate_function fills it by position, so the order of the fields
// matters.
struct Validator {
  Reader& r;
  const ModuleData& m;
  const std::set<std::uint32_t>& refs;
  Code& code;
  // Parameters first, then declared locals, in index order.
  std::vector<ValType> locals;
  // Type bytes of the operands, with kUnknown for a value that unreachable code took from an empty
  // block.
  std::vector<std::uint8_t> vals;
  std::vector<Ctrl> ctrls;
  // Index of the fuel op that opens the current segment.
  std::uint32_t fuel_at = 0;

  bool fail(const std::string& message) { return r.fail(message); }

  // Records the deepest operand stack the function needs. Locals are not part of it; they are
  // counted in num_locals.
  void push(std::uint8_t t) {
    vals.push_back(t);
    if (vals.size() > code.max_height) code.max_height = static_cast<std::uint32_t>(vals.size());
  }
  void push(ValType t) { push(vt(t)); }

  bool pop(std::uint8_t& out) {
    Ctrl& c = ctrls.back();
    // At the block's own height nothing more may be taken, even if outer blocks have operands
    // below.
    if (vals.size() == c.height) {
      if (c.unreachable) {
        out = kUnknown;
        return true;
      }
      return fail("type mismatch: value stack underflow");
    }
    out = vals.back();
    vals.pop_back();
    return true;
  }

  // An unknown operand matches any expected type, so code after a branch or return still checks.
  bool pop(ValType expect) {
    std::uint8_t t = kUnknown;
    if (!pop(t)) return false;
    if (t != kUnknown && t != vt(expect))
      return fail("type mismatch: expected " + std::string(name(expect)) + ", got " +
                  std::string(name(static_cast<ValType>(t))));
    return true;
  }

  bool pop_all(const std::vector<ValType>& types) {
    // The last type is on top, so the list is popped from its end.
    for (std::size_t i = types.size(); i-- > 0;)
      if (!pop(types[i])) return false;
    return true;
  }
  void push_all(const std::vector<ValType>& types) {
    for (ValType t : types) push(t);
  }

  std::uint32_t pc() const { return static_cast<std::uint32_t>(code.ops.size()); }

  // Adds the op and charges it to the current segment, so a fuel op ends up holding the number of
  // ops emitted after it up to the next segment.
  void emit(Op o) {
    code.ops.push_back(o);
    ++code.ops[fuel_at].a;
  }
  // Two pushes in a row become one instruction; the run of instructions a fuel charge
  // covers has no branch target inside, so the pair cannot be split by a jump.
  bool fuse_push(std::uint16_t fused, std::uint64_t b) {
    // The first test fails when the segment holds just its fuel op, so a pair never reaches back
    // across a possible jump target. Otherwise "local.get 3, local.get 5" becomes one kGet2 with a
    // = 3 and b = 5, charged once. The caller still pushes both types.
    if (pc() - 1 == fuel_at || code.ops.back().code != 0x20) return false;
    Op& last = code.ops.back();
    last.code = fused;
    last.b = b;
    return true;
  }

  // An i32 operator takes its right operand from the push before it.
  bool fuse_operand(std::uint8_t b) {
    // As in fuse_push, an operand pushed before the segment began must stay an op of its own.
    if (!op::fusable_i32(b) || pc() - 1 == fuel_at) return false;
    Op& last = code.ops.back();
    // Each operator has its own fused code at a fixed distance from the base, so 0x6A with a local
    // on the right is kRightLocal + 0x6A.
    const auto code_of = [b](std::uint16_t base) { return static_cast<std::uint16_t>(base + b); };
    switch (last.code) {
      case 0x20:
        // Overwrites the push in place, so the charge is unchanged and the left operand stays on
        // the stack.
        last = Op{code_of(op::kRightLocal), last.a, 0};
        return true;
      case 0x41:
        last = Op{code_of(op::kRightConst), 0, last.b};
        return true;
      case op::kGet2: {
        // Splits a fused pair again: for locals 0 and 1 followed by 0x6A, kGet2 goes back to a get
        // of local 0, and kRightLocal + 0x6A takes local 1. The right index is read first because
        // last is overwritten next, and last must not be used after emit, which may reallocate the
        // ops.
        const std::uint32_t right = static_cast<std::uint32_t>(last.b);
        last = Op{0x20, last.a, 0};
        emit(Op{code_of(op::kRightLocal), right, 0});
        return true;
      }
      case op::kGetConst: {
        const std::uint64_t right = last.b;
        last = Op{0x20, last.a, 0};
        emit(Op{code_of(op::kRightConst), 0, right});
        return true;
      }
      default:
        return false;
    }
  }

  // Opens a run of ops paid for together. It is needed wherever a jump can land and ops follow: at
  // a loop head, an else and a block's end. The fuel op is pushed directly, not through emit, so
  // it does not count itself.
  void begin_segment() {
    code.ops.push_back(Op{op::kFuel, 0, 0});
    fuel_at = pc() - 1;
  }

  // The caller must have popped the parameters already: the height is taken without them, and they
  // are then pushed as the block's own first operands.
  void push_ctrl(std::uint8_t opcode, std::vector<ValType> params, std::vector<ValType> results) {
    Ctrl c;
    c.opcode = opcode;
    c.height = static_cast<std::uint32_t>(vals.size());
    c.params = std::move(params);
    c.results = std::move(results);
    ctrls.push_back(std::move(c));
    push_all(ctrls.back().params);
  }

  bool pop_ctrl(Ctrl& out) {
    if (ctrls.empty()) return fail("unexpected end");
    if (!pop_all(ctrls.back().results)) return false;
    // Nothing may be left beyond the results: a block with one result that ends with two values on
    // the stack is refused.
    if (vals.size() != ctrls.back().height)
      return fail("type mismatch: values remaining on the stack at end of block");
    out = std::move(ctrls.back());
    ctrls.pop_back();
    return true;
  }

  // Drops the block's remaining operands as well, so later pops in this block find it empty and
  // get unknown types.
  void set_unreachable() {
    vals.resize(ctrls.back().height);
    ctrls.back().unreachable = true;
  }

  // A branch op to label `depth`, its target patched later unless it is a loop.
  Op branch(std::uint16_t code_op, std::uint32_t depth) {
    // Depth 0 is the innermost block. Callers check depth against ctrls.size() first, or this
    // index would wrap.
    Ctrl& c = ctrls[ctrls.size() - 1 - depth];
    const std::uint64_t keep = c.labels().size();
    // Operands lie above the locals in a frame, so heights in ops count both. With 3 locals, a
    // block height of 2 and one value to keep, b is (1 << 32) | 5.
    const std::uint64_t height = locals.size() + c.height;
    Op o{code_op, 0, (keep << 32) | height};
    if (c.opcode == 0x03) {
      o.a = c.start_pc;
    } else {
      // Records where the returned op will land, so it must be emitted before any other op.
      c.patches.push_back(pc());
    }
    return o;
  }

  // Adds to the two vectors, which callers pass in empty. The 33-bit signed form keeps type
  // indices apart from the one-byte shorthands, which read as negative numbers.
  bool block_type(std::vector<ValType>& params, std::vector<ValType>& results) {
    const std::int64_t bt = r.s33();
    if (!r.ok()) return false;
    if (bt >= 0) {
      if (static_cast<std::uint64_t>(bt) >= m.types.size())
        return fail("unknown type " + std::to_string(bt));
      params = m.types[bt].params;
      results = m.types[bt].results;
      return true;
    }
    switch (bt) {
      // The byte 0x40 reads as -64: no parameters and no results.
      case -64:
        return true;
      case -1:
      case -2:
      case -3:
      case -4:
      case -16:
      case -17:
        // The low seven bits restore the type byte: 0x7F reads as -1, and -1 & 0x7F is 0x7F again.
        results.push_back(static_cast<ValType>(static_cast<std::uint8_t>(bt & 0x7F)));
        return true;
      case -5:
        return fail("SIMD instructions are not supported");
      default:
        return fail("malformed block type");
    }
  }

  // Alignment is an exponent, so 2 means four bytes. It is checked here but not handed on, while
  // the offset goes into the op.
  bool memarg(std::uint32_t max_align, std::uint32_t& offset) {
    const std::uint32_t align = r.u32();
    offset = r.u32();
    if (!r.ok()) return false;
    if (m.memories.empty()) return fail("unknown memory 0");
    if (align > max_align) return fail("alignment must not be larger than natural");
    return true;
  }

  // Reads the memory index byte, which must be 0 because one memory is all these instructions can
  // name.
  bool zero_byte() {
    const std::uint8_t b = r.u8();
    if (!r.ok()) return false;
    if (b != 0) return fail("zero byte expected");
    return true;
  }

  bool need_memory() {
    if (m.memories.empty()) return fail("unknown memory 0");
    return true;
  }

  bool table_index(std::uint32_t& t) {
    t = r.u32();
    if (!r.ok()) return false;
    if (t >= m.tables.size()) return fail("unknown table " + std::to_string(t));
    return true;
  }

  bool unop(ValType in, ValType out) {
    if (!pop(in)) return false;
    push(out);
    return true;
  }
  bool binop(ValType in, ValType out) {
    if (!pop(in) || !pop(in)) return false;
    push(out);
    return true;
  }

  // Maps an opcode to its operand and result types. The tests form a ladder where each relies on
  // the ones above having failed, so their order matters: 0x6A is past 0x69 and within 0x78, hence
  // two i32 in and one out.
  bool numeric(std::uint8_t b) {
    using V = ValType;
    if (b == 0x45) return unop(V::I32, V::I32);
    if (b <= 0x4F) return binop(V::I32, V::I32);
    if (b == 0x50) return unop(V::I64, V::I32);
    if (b <= 0x5A) return binop(V::I64, V::I32);
    if (b <= 0x60) return binop(V::F32, V::I32);
    if (b <= 0x66) return binop(V::F64, V::I32);
    if (b <= 0x69) return unop(V::I32, V::I32);
    if (b <= 0x78) return binop(V::I32, V::I32);
    if (b <= 0x7B) return unop(V::I64, V::I64);
    if (b <= 0x8A) return binop(V::I64, V::I64);
    if (b <= 0x91) return unop(V::F32, V::F32);
    if (b <= 0x98) return binop(V::F32, V::F32);
    if (b <= 0x9F) return unop(V::F64, V::F64);
    if (b <= 0xA6) return binop(V::F64, V::F64);
    switch (b) {
      case 0xA7:
        return unop(V::I64, V::I32);
      case 0xA8:
      case 0xA9:
        return unop(V::F32, V::I32);
      case 0xAA:
      case 0xAB:
        return unop(V::F64, V::I32);
      case 0xAC:
      case 0xAD:
        return unop(V::I32, V::I64);
      case 0xAE:
      case 0xAF:
        return unop(V::F32, V::I64);
      case 0xB0:
      case 0xB1:
        return unop(V::F64, V::I64);
      case 0xB2:
      case 0xB3:
        return unop(V::I32, V::F32);
      case 0xB4:
      case 0xB5:
        return unop(V::I64, V::F32);
      case 0xB6:
        return unop(V::F64, V::F32);
      case 0xB7:
      case 0xB8:
        return unop(V::I32, V::F64);
      case 0xB9:
      case 0xBA:
        return unop(V::I64, V::F64);
      case 0xBB:
        return unop(V::F32, V::F64);
      case 0xBC:
        return unop(V::F32, V::I32);
      case 0xBD:
        return unop(V::F64, V::I64);
      case 0xBE:
        return unop(V::I32, V::F32);
      case 0xBF:
        return unop(V::I64, V::F64);
      case 0xC0:
      case 0xC1:
        return unop(V::I32, V::I32);
      case 0xC2:
      case 0xC3:
      case 0xC4:
        return unop(V::I64, V::I64);
      default:
        return fail("illegal opcode 0x" + hex(b));
    }
  }

  static std::string hex(unsigned v) {
    static const char* d = "0123456789abcdef";
    std::string s;
    // Runs at least once, so 0 gives "0"; digits go in at the front, lowest first.
    do {
      s.insert(s.begin(), d[v & 15]);
      v >>= 4;
    } while (v);
    return s;
  }

  bool check_call(const FuncType& t) {
    if (!pop_all(t.params)) return false;
    push_all(t.results);
    return true;
  }

  bool check_tail(const FuncType& t) {
    // The callee returns straight to this function's caller, so its results must equal those of
    // the function itself, which is ctrls.front(), whatever block the call stands in.
    if (t.results != ctrls.front().results)
      return fail("type mismatch: tail call results differ from the function's");
    if (!pop_all(t.params)) return false;
    set_unreachable();
    return true;
  }

  // Handles the second opcode space, whose number is a variable-length integer after the prefix
  // byte.
  bool prefixed() {
    const std::uint32_t sub = r.u32();
    if (!r.ok()) return false;
    using V = ValType;
    const auto emit_sub = [&](std::uint32_t a = 0, std::uint64_t b = 0) {
      // Used just in the cases handled below, so sub is at most 17 when narrowed to 16 bits.
      emit(Op{static_cast<std::uint16_t>(op::kPrefixFC + sub), a, b});
    };
    switch (sub) {
      case 0:
      case 1:
        emit_sub();
        return unop(V::F32, V::I32);
      case 2:
      case 3:
        emit_sub();
        return unop(V::F64, V::I32);
      case 4:
      case 5:
        emit_sub();
        return unop(V::F32, V::I64);
      case 6:
      case 7:
        emit_sub();
        return unop(V::F64, V::I64);
      case 8: {  // memory.init
        const std::uint32_t d = r.u32();
        if (!r.ok() || !zero_byte() || !need_memory()) return false;
        // The data section follows the code in the binary format, so segment indices are checked
        // against the count declared ahead of both.
        if (!m.data_count) return fail("data count section required");
        if (d >= *m.data_count) return fail("unknown data segment " + std::to_string(d));
        emit_sub(d);
        return pop(V::I32) && pop(V::I32) && pop(V::I32);
      }
      case 9: {  // data.drop
        const std::uint32_t d = r.u32();
        if (!r.ok()) return false;
        if (!m.data_count) return fail("data count section required");
        if (d >= *m.data_count) return fail("unknown data segment " + std::to_string(d));
        emit_sub(d);
        return true;
      }
      case 10:  // memory.copy
        if (!zero_byte() || !zero_byte() || !need_memory()) return false;
        emit_sub();
        return pop(V::I32) && pop(V::I32) && pop(V::I32);
      case 11:  // memory.fill
        if (!zero_byte() || !need_memory()) return false;
        emit_sub();
        return pop(V::I32) && pop(V::I32) && pop(V::I32);
      case 12: {  // table.init
        const std::uint32_t e = r.u32();
        std::uint32_t t = 0;
        if (!r.ok() || !table_index(t)) return false;
        if (e >= m.elems.size()) return fail("unknown elem segment " + std::to_string(e));
        if (m.elems[e].type != m.tables[t].elem) return fail("type mismatch");
        // The segment index goes in a and the table in b, the order in which they are read.
        emit_sub(e, t);
        return pop(V::I32) && pop(V::I32) && pop(V::I32);
      }
      case 13: {  // elem.drop
        const std::uint32_t e = r.u32();
        if (!r.ok()) return false;
        if (e >= m.elems.size()) return fail("unknown elem segment " + std::to_string(e));
        emit_sub(e);
        return true;
      }
      case 14: {  // table.copy
        std::uint32_t dst = 0, src = 0;
        if (!table_index(dst) || !table_index(src)) return false;
        if (m.tables[dst].elem != m.tables[src].elem) return fail("type mismatch");
        emit_sub(dst, src);
        return pop(V::I32) && pop(V::I32) && pop(V::I32);
      }
      case 15: {  // table.grow
        std::uint32_t t = 0;
        if (!table_index(t)) return false;
        emit_sub(t);
        // The number of new entries is on top, with the value to fill them below it.
        if (!pop(V::I32) || !pop(m.tables[t].elem)) return false;
        push(V::I32);
        return true;
      }
      case 16: {  // table.size
        std::uint32_t t = 0;
        if (!table_index(t)) return false;
        emit_sub(t);
        push(V::I32);
        return true;
      }
      case 17: {  // table.fill
        std::uint32_t t = 0;
        if (!table_index(t)) return false;
        emit_sub(t);
        // From the top: count, value, start index.
        return pop(V::I32) && pop(m.tables[t].elem) && pop(V::I32);
      }
      default:
        return fail("illegal opcode 0xfc " + std::to_string(sub));
    }
  }

  bool run(std::uint32_t func) {
    const FuncType& type = m.types[m.funcs[func]];
    locals = type.params;
    // A group takes at least two bytes, one for its count and one for its type.
    const std::uint32_t groups = r.count(2);
    std::uint64_t total = locals.size();
    for (std::uint32_t i = 0; i < groups && r.ok(); ++i) {
      const std::uint32_t n = r.u32();
      if (!r.ok()) return false;
      // Summed in 64 bits and tested before the insert, because a few bytes can declare billions
      // of locals.
      total += n;
      if (total > kMaxLocals) return fail("too many locals");
      const std::uint8_t b = r.u8();
      if (!r.ok()) return false;
      if (b == 0x7B) return fail("SIMD instructions are not supported");
      if (!(is_num(b) || b == 0x70 || b == 0x6F)) return fail("malformed value type");
      locals.insert(locals.end(), n, static_cast<ValType>(b));
    }
    if (!r.ok()) return false;
    code.num_locals = static_cast<std::uint32_t>(locals.size());
    begin_segment();
    // The function itself is the outermost block. It has no operands as parameters, since its
    // arguments live in locals.
    push_ctrl(0, {}, type.results);

    // The end that closes the function's own block empties ctrls. Input that stops earlier fails
    // in u8().
    while (!ctrls.empty()) {
      const std::uint8_t b = r.u8();
      if (!r.ok()) return false;
      if (!instruction(b)) return false;
    }
    if (!r.at_end())
      return fail("section size mismatch: operators remaining after end of function");
    return r.ok();
  }

  bool instruction(std::uint8_t b) {
    using V = ValType;
    switch (b) {
      case 0x00:
        emit(Op{0x00, 0, 0});
        set_unreachable();
        return true;
      // Emits nothing, so it costs no fuel.
      case 0x01:
        return true;
      case 0x02:
      case 0x03: {
        std::vector<ValType> params, results;
        if (!block_type(params, results) || !pop_all(params)) return false;
        // The loop's fuel op comes before its body, and start_pc points at it, so every jump back
        // pays for the next round.
        if (b == 0x03) begin_segment();
        push_ctrl(b, std::move(params), std::move(results));
        ctrls.back().start_pc = pc() - (b == 0x03 ? 1 : 0);
        return true;
      }
      case 0x04: {
        std::vector<ValType> params, results;
        if (!block_type(params, results) || !pop(V::I32) || !pop_all(params)) return false;
        // Taken before emit, so it is the index of the jump itself. Its target of 0 is a
        // placeholder until an else or end is reached.
        const std::uint32_t at = pc();
        emit(Op{op::kBrUnless, 0, 0});
        push_ctrl(b, std::move(params), std::move(results));
        ctrls.back().else_op = at;
        return true;
      }
      case 0x05: {
        if (ctrls.empty() || ctrls.back().opcode != 0x04) return fail("else without matching if");
        Ctrl c;
        if (!pop_ctrl(c)) return false;
        // The then-branch jumps over the else-branch.
        const std::uint64_t keep = c.results.size();
        c.patches.push_back(pc());
        emit(Op{op::kBr, 0, (keep << 32) | (locals.size() + c.height)});
        begin_segment();
        // Points the false path at the else part's fuel op, past the jump that closes the then
        // part.
        code.ops[c.else_op].a = pc() - 1;
        c.else_op = -1;
        push_ctrl(0x05, c.params, c.results);
        // Branches out of the then part still wait for the common end, so they move on to the
        // frame of the else.
        ctrls.back().patches = std::move(c.patches);
        return true;
      }
      case 0x0B: {
        Ctrl c;
        if (!pop_ctrl(c)) return false;
        // When the condition is false the parameters pass through untouched, so they have to be
        // the results. A frame with an else carries 0x05 and skips this test.
        if (c.opcode == 0x04 && c.params != c.results)
          return fail("type mismatch: if without else must leave its parameters");
        if (ctrls.empty()) {
          // Branches to the function's own label land directly on the return op, with no new
          // segment.
          const std::uint32_t end = pc();
          emit(Op{op::kReturn, static_cast<std::uint32_t>(c.results.size()), 0});
          for (std::uint32_t p : c.patches) code.ops[p].a = end;
          return true;
        }
        begin_segment();
        // Jumps and fall-through meet at the new fuel op, so both pay for what follows.
        const std::uint32_t end = pc() - 1;
        for (std::uint32_t p : c.patches) code.ops[p].a = end;
        if (c.else_op >= 0) code.ops[c.else_op].a = end;
        // Goes onto the enclosing block's stack, since the closed frame is already gone.
        push_all(c.results);
        return true;
      }
      case 0x0C: {
        const std::uint32_t d = r.u32();
        if (!r.ok()) return false;
        if (d >= ctrls.size()) return fail("unknown label " + std::to_string(d));
        if (!pop_all(ctrls[ctrls.size() - 1 - d].labels())) return false;
        emit(branch(op::kBr, d));
        set_unreachable();
        return true;
      }
      case 0x0D: {
        const std::uint32_t d = r.u32();
        if (!r.ok()) return false;
        if (d >= ctrls.size()) return fail("unknown label " + std::to_string(d));
        if (!pop(V::I32)) return false;
        const auto labels = ctrls[ctrls.size() - 1 - d].labels();
        // Popping and pushing back checks the operands and, in unreachable code, replaces unknown
        // types with the label's.
        if (!pop_all(labels)) return false;
        push_all(labels);
        emit(branch(op::kBrIf, d));
        return true;
      }
      case 0x0E: {
        const std::uint32_t n = r.count();
        if (!r.ok()) return false;
        std::vector<std::uint32_t> depths;
        depths.reserve(n + 1);
        // One more than n, because the default target comes last.
        for (std::uint32_t i = 0; i <= n && r.ok(); ++i) depths.push_back(r.u32());
        if (!r.ok()) return false;
        if (!pop(V::I32)) return false;
        for (std::uint32_t d : depths)
          if (d >= ctrls.size()) return fail("unknown label " + std::to_string(d));
        const std::size_t arity = ctrls[ctrls.size() - 1 - depths.back()].labels().size();
        for (std::uint32_t d : depths) {
          const auto& labels = ctrls[ctrls.size() - 1 - d].labels();
          if (labels.size() != arity)
            return fail("type mismatch: br_table targets of different arity");
          // Each target checks against the operands without consuming them.
          std::vector<std::uint8_t> saved = vals;
          if (!pop_all(labels)) return false;
          vals = std::move(saved);
        }
        if (!pop_all(ctrls[ctrls.size() - 1 - depths.back()].labels())) return false;
        // Followed by n + 1 plain branch ops in order, the default at the end: n = 2 gives this op
        // and three kBr. Each entry carries its own target, kept count and height.
        emit(Op{op::kBrTable, n, 0});
        for (std::uint32_t d : depths) emit(branch(op::kBr, d));
        set_unreachable();
        return true;
      }
      case 0x0F:
        if (!pop_all(ctrls.front().results)) return false;
        emit(Op{op::kReturn, static_cast<std::uint32_t>(ctrls.front().results.size()), 0});
        set_unreachable();
        return true;
      case 0x10:
      case 0x12: {
        const std::uint32_t f = r.u32();
        if (!r.ok()) return false;
        // The function list covers imported functions as well as the module's own.
        if (f >= m.funcs.size()) return fail("unknown function " + std::to_string(f));
        emit(Op{b, f, 0});
        const FuncType& t = m.types[m.funcs[f]];
        return b == 0x10 ? check_call(t) : check_tail(t);
      }
      case 0x11:
      case 0x13: {
        const std::uint32_t ti = r.u32();
        std::uint32_t table = 0;
        if (!r.ok()) return false;
        if (ti >= m.types.size()) return fail("unknown type " + std::to_string(ti));
        if (!table_index(table)) return false;
        if (m.tables[table].elem != V::FuncRef)
          return fail("type mismatch: call_indirect on a table of externref");
        emit(Op{b, ti, table});
        if (!pop(V::I32)) return false;
        const FuncType& t = m.types[ti];
        return b == 0x11 ? check_call(t) : check_tail(t);
      }
      case 0x1A: {
        std::uint8_t t;
        emit(Op{0x1A, 0, 0});
        return pop(t);
      }
      case 0x1B:
      case 0x1C: {
        // The plain form leaves this unknown and infers the type from its operands, which must
        // then be numbers; 0x1C names the type and so allows references.
        std::uint8_t want = kUnknown;
        if (b == 0x1C) {
          const std::uint32_t n = r.u32();
          if (!r.ok()) return false;
          if (n != 1) return fail("invalid result arity");
          const std::uint8_t t = r.u8();
          if (!r.ok()) return false;
          if (t == 0x7B) return fail("SIMD instructions are not supported");
          if (!(is_num(t) || t == 0x70 || t == 0x6F)) return fail("malformed value type");
          want = t;
        }
        // Both forms lower to the same op, because the type matters for checking alone.
        emit(Op{0x1B, 0, 0});
        if (!pop(V::I32)) return false;
        std::uint8_t t1, t2;
        if (!pop(t1) || !pop(t2)) return false;
        if (b == 0x1C) {
          if ((t1 != kUnknown && t1 != want) || (t2 != kUnknown && t2 != want))
            return fail("type mismatch");
          push(want);
          return true;
        }
        if ((t1 != kUnknown && !is_num(t1)) || (t2 != kUnknown && !is_num(t2)))
          return fail("type mismatch: select of references needs a type");
        if (t1 != kUnknown && t2 != kUnknown && t1 != t2) return fail("type mismatch");
        // One known operand settles the type; if both are unknown, the result stays unknown.
        push(t1 == kUnknown ? t2 : t1);
        return true;
      }
      case 0x20:
      case 0x21:
      case 0x22: {
        const std::uint32_t i = r.u32();
        if (!r.ok()) return false;
        if (i >= locals.size()) return fail("unknown local " + std::to_string(i));
        // Just a get can join the push before it; the other two emit an op of their own.
        if (b != 0x20 || !fuse_push(op::kGet2, i)) emit(Op{b, i, 0});
        if (b == 0x20) {
          push(locals[i]);
          return true;
        }
        if (!pop(locals[i])) return false;
        // A tee leaves the value, now with the local's declared type.
        if (b == 0x22) push(locals[i]);
        return true;
      }
      case 0x23:
      case 0x24: {
        const std::uint32_t g = r.u32();
        if (!r.ok()) return false;
        if (g >= m.globals.size()) return fail("unknown global " + std::to_string(g));
        emit(Op{b, g, 0});
        if (b == 0x23) {
          push(m.globals[g].type);
          return true;
        }
        if (!m.globals[g].mut) return fail("global is immutable");
        return pop(m.globals[g].type);
      }
      case 0x25:
      case 0x26: {
        std::uint32_t t = 0;
        if (!table_index(t)) return false;
        emit(Op{b, t, 0});
        if (b == 0x25) {
          if (!pop(V::I32)) return false;
          push(m.tables[t].elem);
          return true;
        }
        // The value is on top, the index below it.
        return pop(m.tables[t].elem) && pop(V::I32);
      }
      case 0x3F:
      case 0x40:
        if (!zero_byte() || !need_memory()) return false;
        emit(Op{b, 0, 0});
        // 0x40 takes a page count, 0x3F takes nothing, and both leave an i32.
        if (b == 0x40 && !pop(V::I32)) return false;
        push(V::I32);
        return true;
      case 0x41: {
        const std::int32_t v = r.s32();
        if (!r.ok()) return false;
        // Going through uint32_t keeps the upper half of the slot clear: -1 is stored as
        // 0x00000000FFFFFFFF, not as 64 one bits.
        if (!fuse_push(op::kGetConst, static_cast<std::uint32_t>(v)))
          emit(Op{0x41, 0, static_cast<std::uint32_t>(v)});
        push(V::I32);
        return true;
      }
      case 0x42: {
        const std::int64_t v = r.s64();
        if (!r.ok()) return false;
        emit(Op{0x42, 0, static_cast<std::uint64_t>(v)});
        push(V::I64);
        return true;
      }
      case 0x43: {
        const std::uint32_t v = r.f32_bits();
        if (!r.ok()) return false;
        // Constants stay as bit patterns, so a NaN keeps its payload.
        emit(Op{0x43, 0, v});
        push(V::F32);
        return true;
      }
      case 0x44: {
        const std::uint64_t v = r.f64_bits();
        if (!r.ok()) return false;
        emit(Op{0x44, 0, v});
        push(V::F64);
        return true;
      }
      case 0xD0: {
        const std::uint8_t t = r.u8();
        if (!r.ok()) return false;
        if (t != 0x70 && t != 0x6F) return fail("malformed reference type");
        emit(Op{0xD0, 0, 0});
        push(t);
        return true;
      }
      case 0xD1: {
        std::uint8_t t;
        if (!pop(t)) return false;
        // An operand of unknown type passes, as it could be a reference.
        if (t != kUnknown && is_num(t)) return fail("type mismatch: ref.is_null of a number");
        emit(Op{0xD1, 0, 0});
        push(V::I32);
        return true;
      }
      case 0xD2: {
        const std::uint32_t f = r.u32();
        if (!r.ok()) return false;
        if (f >= m.funcs.size()) return fail("unknown function " + std::to_string(f));
        // A body may refer just to functions listed in refs; an index that merely exists is not
        // enough.
        if (!refs.contains(f)) return fail("undeclared function reference");
        emit(Op{0xD2, f, 0});
        push(V::FuncRef);
        return true;
      }
      case 0xFC:
        return prefixed();
      case 0xFD:
        return fail("SIMD instructions are not supported");
      default:
        break;
    }
    // Loads and stores. Both tables are indexed by b - 0x28 and have 23 entries for the 23
    // opcodes, so they must change together.
    if (b >= 0x28 && b <= 0x3E) {
      static constexpr std::uint8_t kAlign[] = {2, 3, 2, 3, 0, 0, 1, 1, 0, 0, 1, 1,
                                                2, 2, 2, 3, 2, 3, 0, 1, 0, 1, 2};
      static constexpr ValType kType[] = {V::I32, V::I64, V::F32, V::F64, V::I32, V::I32,
                                          V::I32, V::I32, V::I64, V::I64, V::I64, V::I64,
                                          V::I64, V::I64, V::I32, V::I64, V::F32, V::F64,
                                          V::I32, V::I32, V::I64, V::I64, V::I64};
      std::uint32_t offset = 0;
      if (!memarg(kAlign[b - 0x28], offset)) return false;
      emit(Op{b, offset, 0});
      const ValType t = kType[b - 0x28];
      // Up to 0x35 these are loads, taking an address and leaving a value; the rest are stores,
      // with the value above the address.
      if (b <= 0x35) return unop(V::I32, t);
      return pop(t) && pop(V::I32);
    }
    if (b >= 0x45 && b <= 0xC4) {
      // Fusing changes the ops alone. Both operand types are still on vals, so numeric() checks
      // them as usual.
      if (!fuse_operand(b)) emit(Op{b, 0, 0});
      return numeric(b);
    }
    return fail("illegal opcode 0x" + hex(b));
  }
};

}  // namespace

bool validate_function(Reader& r, const ModuleData& m, std::uint32_t func,
                       const std::set<std::uint32_t>& refs, Code& out) {
  Validator v{r, m, refs, out, {}, {}, {}, 0};
  return v.run(func);
}

// Reads up to and including the end byte, adding ops to out for eval_const and function indices to
// refs.
bool validate_const_expr(Reader& r, const ModuleData& m, ValType expected, ConstExpr& out,
                         std::uint32_t globals_visible, std::set<std::uint32_t>& refs) {
  std::vector<ValType> stack;
  // Needs two operands of type t on top and removes one; the other stands for the result, which
  // has the same type.
  const auto bin = [&](ValType t) {
    if (stack.size() < 2 || stack.back() != t || stack[stack.size() - 2] != t)
      return r.fail("type mismatch");
    stack.pop_back();
    return true;
  };
  while (r.ok()) {
    const std::uint8_t b = r.u8();
    if (!r.ok()) return false;
    switch (b) {
      case 0x0B:
        // Exactly one value may remain, so an empty expression is refused too.
        if (stack.size() != 1 || stack[0] != expected)
          return r.fail("type mismatch in constant expression");
        return true;
      case 0x41:
        // A failed read still adds an op with value 0, but the loop condition then ends the pass
        // and the function returns false.
        out.ops.push_back(Op{0x41, 0, static_cast<std::uint32_t>(r.s32())});
        stack.push_back(ValType::I32);
        break;
      case 0x42:
        out.ops.push_back(Op{0x42, 0, static_cast<std::uint64_t>(r.s64())});
        stack.push_back(ValType::I64);
        break;
      case 0x43:
        out.ops.push_back(Op{0x43, 0, r.f32_bits()});
        stack.push_back(ValType::F32);
        break;
      case 0x44:
        out.ops.push_back(Op{0x44, 0, r.f64_bits()});
        stack.push_back(ValType::F64);
        break;
      case 0xD0: {
        const std::uint8_t t = r.u8();
        if (!r.ok()) return false;
        if (t != 0x70 && t != 0x6F) return r.fail("malformed reference type");
        out.ops.push_back(Op{0xD0, 0, 0});
        stack.push_back(static_cast<ValType>(t));
        break;
      }
      case 0xD2: {
        const std::uint32_t f = r.u32();
        if (!r.ok()) return false;
        if (f >= m.funcs.size()) return r.fail("unknown function " + std::to_string(f));
        refs.insert(f);
        out.ops.push_back(Op{0xD2, f, 0});
        stack.push_back(ValType::FuncRef);
        break;
      }
      case 0x23: {
        const std::uint32_t g = r.u32();
        if (!r.ok()) return false;
        // The caller sets how many globals may be read, so an initialiser can be kept from using
        // one that does not exist yet.
        if (g >= globals_visible) return r.fail("unknown global " + std::to_string(g));
        if (m.globals[g].mut) return r.fail("constant expression required");
        out.ops.push_back(Op{0x23, g, 0});
        stack.push_back(m.globals[g].type);
        break;
      }
      case 0x6A:
      case 0x6B:
      case 0x6C:
        if (!bin(ValType::I32)) return false;
        out.ops.push_back(Op{b, 0, 0});
        break;
      case 0x7C:
      case 0x7D:
      case 0x7E:
        if (!bin(ValType::I64)) return false;
        out.ops.push_back(Op{b, 0, 0});
        break;
      case 0xFD:
        return r.fail("SIMD instructions are not supported");
      default:
        return r.fail("constant expression required");
    }
  }
  return false;
}

}  // namespace morvane::wasm
