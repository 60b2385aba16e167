// The interpreter loop over lowered code. Calls between functions of the store never
// recurse on the host's stack: frames live in a vector and the values in the store's own
// stack, so depth is bounded by kMaxCallDepth and kMaxValueStack alone.

#include <cstring>

#include "func_inst.hpp"
#include "interp.hpp"
#include "numerics.hpp"

namespace morvane::wasm {

namespace {

struct Frame {
  FuncInst* func;
  const Op* pc;
  std::uint64_t* fp;
};

inline std::uint32_t u32(std::uint64_t v) { return static_cast<std::uint32_t>(v); }
inline std::int32_t s32(std::uint64_t v) { return static_cast<std::int32_t>(u32(v)); }
inline std::int64_t s64(std::uint64_t v) { return static_cast<std::int64_t>(v); }

template <class T>
std::uint64_t put32(T v) {
  return std::uint64_t{static_cast<std::uint32_t>(v)};
}
template <class T>
std::uint64_t put64(T v) {
  return static_cast<std::uint64_t>(v);
}

template <class T>
T load(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

}  // namespace

std::expected<void, std::string> Interp::run(FuncInst& entry, std::uint64_t* base) {
  Store& s = store;
  std::uint64_t* const stack_end = s.stack_.get() + kMaxValueStack;
  std::vector<Frame> frames;
  const std::uint32_t depth_at_entry = s.depth_;
  struct DepthRestore {
    Store& s;
    std::uint32_t d;
    ~DepthRestore() { s.depth_ = d; }
  } restore{s, depth_at_entry};

  FuncInst* cur = nullptr;
  Instance* inst = nullptr;
  Memory* mem = nullptr;
  const Op* pc = nullptr;
  std::uint64_t* fp = nullptr;
  std::uint64_t* sp = base + entry.type.params.size();

  const auto trap = [](const char* message) { return std::unexpected(std::string(message)); };
  std::string host_error;

  if (entry.host) {
    if (!host_call(s, nullptr, &entry, sp, host_error)) return std::unexpected(host_error);
    return {};
  }
  // Where a call goes: the function, whether it replaces the current frame, and for a
  // return the number of values it keeps.
  FuncInst* callee = &entry;
  bool tail = false;
  std::uint32_t keep_n = 0;
  goto enter_callee;

#define TRAP(m) return trap(m)
#define POP() (*--sp)
#define TOP() (sp[-1])
#define UN_I32(expr)                          \
  {                                           \
    const std::uint32_t a = u32(TOP());       \
    TOP() = static_cast<std::uint32_t>(expr); \
    break;                                    \
  }
#define UN_I64(expr)                          \
  {                                           \
    const std::uint64_t a = TOP();            \
    TOP() = static_cast<std::uint64_t>(expr); \
    break;                                    \
  }
#define BIN_I32(expr)                         \
  {                                           \
    const std::uint32_t b = u32(POP());       \
    const std::uint32_t a = u32(TOP());       \
    TOP() = static_cast<std::uint32_t>(expr); \
    break;                                    \
  }
#define BIN_I64(expr)                         \
  {                                           \
    const std::uint64_t b = POP();            \
    const std::uint64_t a = TOP();            \
    TOP() = static_cast<std::uint64_t>(expr); \
    break;                                    \
  }
#define CMP_I64(expr)              \
  {                                \
    const std::uint64_t b = POP(); \
    const std::uint64_t a = TOP(); \
    TOP() = (expr) ? 1u : 0u;      \
    break;                         \
  }
#define CMP_F32(expr)                \
  {                                  \
    const float b = num::f32(POP()); \
    const float a = num::f32(TOP()); \
    TOP() = (expr) ? 1u : 0u;        \
    break;                           \
  }
#define CMP_F64(expr)                 \
  {                                   \
    const double b = num::f64(POP()); \
    const double a = num::f64(TOP()); \
    TOP() = (expr) ? 1u : 0u;         \
    break;                            \
  }
#define UN_F32(expr)                            \
  {                                             \
    const float a = num::f32(TOP());            \
    TOP() = num::put(static_cast<float>(expr)); \
    break;                                      \
  }
#define UN_F64(expr)                             \
  {                                              \
    const double a = num::f64(TOP());            \
    TOP() = num::put(static_cast<double>(expr)); \
    break;                                       \
  }
#define BIN_F32(expr)                           \
  {                                             \
    const float b = num::f32(POP());            \
    const float a = num::f32(TOP());            \
    TOP() = num::put(static_cast<float>(expr)); \
    break;                                      \
  }
#define BIN_F64(expr)                            \
  {                                              \
    const double b = num::f64(POP());            \
    const double a = num::f64(TOP());            \
    TOP() = num::put(static_cast<double>(expr)); \
    break;                                       \
  }
#define MEM_ADDR(n)                                                                \
  const std::uint64_t addr = std::uint64_t{u32(POP())} + o.a;                      \
  if (!mem || addr + (n) > mem->size_bytes()) TRAP("out of bounds memory access"); \
  std::uint8_t* const p = mem->bytes().data() + addr;
#define LOAD(T, R)                      \
  {                                     \
    MEM_ADDR(sizeof(T));                \
    *sp++ = static_cast<R>(load<T>(p)); \
    break;                              \
  }
#define STORE(T, V)                \
  {                                \
    const std::uint64_t v = POP(); \
    MEM_ADDR(sizeof(T));           \
    const T x = static_cast<T>(V); \
    std::memcpy(p, &x, sizeof(T)); \
    break;                         \
  }
#define TRUNC(I, F, GET, PUT)                   \
  {                                             \
    const F a = GET(TOP());                     \
    switch (num::trunc_check<I>(a)) {           \
      case num::TruncError::Nan:                \
        TRAP("invalid conversion to integer");  \
      case num::TruncError::Overflow:           \
        TRAP("integer overflow");               \
      case num::TruncError::None:               \
        break;                                  \
    }                                           \
    TOP() = PUT(static_cast<I>(std::trunc(a))); \
    break;                                      \
  }
#define SAT(I, F, GET, PUT)            \
  {                                    \
    const F a = GET(TOP());            \
    TOP() = PUT(num::trunc_sat<I>(a)); \
    break;                             \
  }

  for (;;) {
    {
      const Op& o = *pc++;
      switch (o.code) {
        case op::kFuel: {
          if (s.fuel_limit_) {
            if (*s.fuel_limit_ < o.a) {
              s.consumed_ += *s.fuel_limit_;
              *s.fuel_limit_ = 0;
              TRAP("all fuel consumed");
            }
            *s.fuel_limit_ -= o.a;
          }
          s.consumed_ += o.a;
          s.since_check_ += o.a;
          if (s.since_check_ >= kCancelCheckInterval) {
            s.since_check_ = 0;
            if (s.cancel_ && s.cancel_->load(std::memory_order_relaxed))
              TRAP("execution was cancelled");
          }
          break;
        }
        case op::kBr:
        branch : {
          const std::uint32_t keep = static_cast<std::uint32_t>(o.b >> 32);
          std::uint64_t* to = fp + static_cast<std::uint32_t>(o.b);
          if (keep && to != sp - keep) std::memmove(to, sp - keep, keep * sizeof(std::uint64_t));
          sp = to + keep;
          pc = cur->code->ops.data() + o.a;
          break;
        }
        case op::kGet2:
          sp[0] = fp[o.a];
          sp[1] = fp[o.b];
          sp += 2;
          break;
        case op::kGetConst:
          sp[0] = fp[o.a];
          sp[1] = o.b;
          sp += 2;
          break;
        case op::kBrIf:
          if (u32(POP()) != 0) goto branch;
          break;
        case op::kBrUnless:
          if (u32(POP()) == 0) pc = cur->code->ops.data() + o.a;
          break;
        case op::kBrTable: {
          const std::uint32_t i = u32(POP());
          const Op& target = pc[i < o.a ? i : o.a];
          const std::uint32_t keep = static_cast<std::uint32_t>(target.b >> 32);
          std::uint64_t* to = fp + static_cast<std::uint32_t>(target.b);
          if (keep && to != sp - keep) std::memmove(to, sp - keep, keep * sizeof(std::uint64_t));
          sp = to + keep;
          pc = cur->code->ops.data() + target.a;
          break;
        }
        case op::kReturn:
          keep_n = o.a;
          goto leave_frame;
        case 0x00:
          TRAP("unreachable");
        case 0x10:
        case 0x12:
          callee = inst->funcs_[o.a];
          tail = o.code == 0x12;
          goto call_callee;
        case 0x11:
        case 0x13: {
          const std::uint32_t i = u32(POP());
          Table* t = inst->tables_[o.b];
          if (i >= t->elems.size()) TRAP("undefined element");
          callee = reinterpret_cast<FuncInst*>(t->elems[i]);
          if (!callee) TRAP("uninitialized element");
          if (callee->type != inst->module().data().types[o.a]) TRAP("indirect call type mismatch");
          tail = o.code == 0x13;
          goto call_callee;
        }
        case 0x1A:
          --sp;
          break;
        case 0x1B: {
          const std::uint32_t c = u32(POP());
          const std::uint64_t b = POP();
          if (!c) TOP() = b;
          break;
        }
        case 0x20:
          *sp++ = fp[o.a];
          break;
        case 0x21:
          fp[o.a] = POP();
          break;
        case 0x22:
          fp[o.a] = TOP();
          break;
        case 0x23:
          *sp++ = inst->globals_[o.a]->bits;
          break;
        case 0x24:
          inst->globals_[o.a]->bits = POP();
          break;
        case 0x25: {
          Table* t = inst->tables_[o.a];
          const std::uint32_t i = u32(TOP());
          if (i >= t->elems.size()) TRAP("out of bounds table access");
          TOP() = t->elems[i];
          break;
        }
        case 0x26: {
          Table* t = inst->tables_[o.a];
          const std::uint64_t v = POP();
          const std::uint32_t i = u32(POP());
          if (i >= t->elems.size()) TRAP("out of bounds table access");
          t->elems[i] = v;
          break;
        }
        case 0x28:
          LOAD(std::uint32_t, std::uint64_t)
        case 0x29:
          LOAD(std::uint64_t, std::uint64_t)
        case 0x2A:
          LOAD(std::uint32_t, std::uint64_t)
        case 0x2B:
          LOAD(std::uint64_t, std::uint64_t)
        case 0x2C:
          LOAD(std::int8_t, std::uint32_t)
        case 0x2D:
          LOAD(std::uint8_t, std::uint32_t)
        case 0x2E:
          LOAD(std::int16_t, std::uint32_t)
        case 0x2F:
          LOAD(std::uint16_t, std::uint32_t)
        case 0x30:
          LOAD(std::int8_t, std::uint64_t)
        case 0x31:
          LOAD(std::uint8_t, std::uint64_t)
        case 0x32:
          LOAD(std::int16_t, std::uint64_t)
        case 0x33:
          LOAD(std::uint16_t, std::uint64_t)
        case 0x34:
          LOAD(std::int32_t, std::uint64_t)
        case 0x35:
          LOAD(std::uint32_t, std::uint64_t)
        case 0x36:
          STORE(std::uint32_t, v)
        case 0x37:
          STORE(std::uint64_t, v)
        case 0x38:
          STORE(std::uint32_t, v)
        case 0x39:
          STORE(std::uint64_t, v)
        case 0x3A:
          STORE(std::uint8_t, v)
        case 0x3B:
          STORE(std::uint16_t, v)
        case 0x3C:
          STORE(std::uint8_t, v)
        case 0x3D:
          STORE(std::uint16_t, v)
        case 0x3E:
          STORE(std::uint32_t, v)
        case 0x3F:
          *sp++ = mem->pages();
          break;
        case 0x40: {
          const auto old = mem->grow(u32(TOP()));
          TOP() = old ? *old : 0xFFFFFFFFu;
          break;
        }
        case 0x41:
        case 0x42:
        case 0x43:
        case 0x44:
          *sp++ = o.b;
          break;
        case 0x45:
          UN_I32(a == 0)
        case 0x46:
          BIN_I32(a == b)
        case 0x47:
          BIN_I32(a != b)
        case 0x48:
          BIN_I32(static_cast<std::int32_t>(a) < static_cast<std::int32_t>(b))
        case 0x49:
          BIN_I32(a < b)
        case 0x4A:
          BIN_I32(static_cast<std::int32_t>(a) > static_cast<std::int32_t>(b))
        case 0x4B:
          BIN_I32(a > b)
        case 0x4C:
          BIN_I32(static_cast<std::int32_t>(a) <= static_cast<std::int32_t>(b))
        case 0x4D:
          BIN_I32(a <= b)
        case 0x4E:
          BIN_I32(static_cast<std::int32_t>(a) >= static_cast<std::int32_t>(b))
        case 0x4F:
          BIN_I32(a >= b)
        case 0x50:
          TOP() = TOP() == 0 ? 1u : 0u;
          break;
        case 0x51:
          CMP_I64(a == b)
        case 0x52:
          CMP_I64(a != b)
        case 0x53:
          CMP_I64(s64(a) < s64(b))
        case 0x54:
          CMP_I64(a < b)
        case 0x55:
          CMP_I64(s64(a) > s64(b))
        case 0x56:
          CMP_I64(a > b)
        case 0x57:
          CMP_I64(s64(a) <= s64(b))
        case 0x58:
          CMP_I64(a <= b)
        case 0x59:
          CMP_I64(s64(a) >= s64(b))
        case 0x5A:
          CMP_I64(a >= b)
        case 0x5B:
          CMP_F32(a == b)
        case 0x5C:
          CMP_F32(a != b)
        case 0x5D:
          CMP_F32(a < b)
        case 0x5E:
          CMP_F32(a > b)
        case 0x5F:
          CMP_F32(a <= b)
        case 0x60:
          CMP_F32(a >= b)
        case 0x61:
          CMP_F64(a == b)
        case 0x62:
          CMP_F64(a != b)
        case 0x63:
          CMP_F64(a < b)
        case 0x64:
          CMP_F64(a > b)
        case 0x65:
          CMP_F64(a <= b)
        case 0x66:
          CMP_F64(a >= b)
        case 0x67:
          UN_I32(std::countl_zero(a))
        case 0x68:
          UN_I32(std::countr_zero(a))
        case 0x69:
          UN_I32(std::popcount(a))
        case 0x6A:
          BIN_I32(a + b)
        case 0x6B:
          BIN_I32(a - b)
        case 0x6C:
          BIN_I32(a * b)
        case 0x6D: {
          const std::int32_t b = s32(POP());
          const std::int32_t a = s32(TOP());
          if (b == 0) TRAP("integer divide by zero");
          if (a == INT32_MIN && b == -1) TRAP("integer overflow");
          TOP() = put32(a / b);
          break;
        }
        case 0x6E: {
          const std::uint32_t b = u32(POP());
          const std::uint32_t a = u32(TOP());
          if (b == 0) TRAP("integer divide by zero");
          TOP() = a / b;
          break;
        }
        case 0x6F: {
          const std::int32_t b = s32(POP());
          const std::int32_t a = s32(TOP());
          if (b == 0) TRAP("integer divide by zero");
          TOP() = (b == -1) ? 0u : put32(a % b);
          break;
        }
        case 0x70: {
          const std::uint32_t b = u32(POP());
          const std::uint32_t a = u32(TOP());
          if (b == 0) TRAP("integer divide by zero");
          TOP() = a % b;
          break;
        }
        case 0x71:
          BIN_I32(a & b)
        case 0x72:
          BIN_I32(a | b)
        case 0x73:
          BIN_I32(a ^ b)
        case 0x74:
          BIN_I32(a << (b & 31))
        case 0x75:
          BIN_I32(static_cast<std::int32_t>(a) >> (b & 31))
        case 0x76:
          BIN_I32(a >> (b & 31))
        case 0x77:
          BIN_I32(std::rotl(a, static_cast<int>(b & 31)))
        case 0x78:
          BIN_I32(std::rotr(a, static_cast<int>(b & 31)))
        case 0x79:
          UN_I64(std::countl_zero(a))
        case 0x7A:
          UN_I64(std::countr_zero(a))
        case 0x7B:
          UN_I64(std::popcount(a))
        case 0x7C:
          BIN_I64(a + b)
        case 0x7D:
          BIN_I64(a - b)
        case 0x7E:
          BIN_I64(a * b)
        case 0x7F: {
          const std::int64_t b = s64(POP());
          const std::int64_t a = s64(TOP());
          if (b == 0) TRAP("integer divide by zero");
          if (a == INT64_MIN && b == -1) TRAP("integer overflow");
          TOP() = put64(a / b);
          break;
        }
        case 0x80: {
          const std::uint64_t b = POP();
          const std::uint64_t a = TOP();
          if (b == 0) TRAP("integer divide by zero");
          TOP() = a / b;
          break;
        }
        case 0x81: {
          const std::int64_t b = s64(POP());
          const std::int64_t a = s64(TOP());
          if (b == 0) TRAP("integer divide by zero");
          TOP() = (b == -1) ? 0u : put64(a % b);
          break;
        }
        case 0x82: {
          const std::uint64_t b = POP();
          const std::uint64_t a = TOP();
          if (b == 0) TRAP("integer divide by zero");
          TOP() = a % b;
          break;
        }
        case 0x83:
          BIN_I64(a & b)
        case 0x84:
          BIN_I64(a | b)
        case 0x85:
          BIN_I64(a ^ b)
        case 0x86:
          BIN_I64(a << (b & 63))
        case 0x87:
          BIN_I64(s64(a) >> (b & 63))
        case 0x88:
          BIN_I64(a >> (b & 63))
        case 0x89:
          BIN_I64(std::rotl(a, static_cast<int>(b & 63)))
        case 0x8A:
          BIN_I64(std::rotr(a, static_cast<int>(b & 63)))
        case 0x8B:
          UN_F32(num::abs(a))
        case 0x8C:
          UN_F32(num::neg(a))
        case 0x8D:
          UN_F32(num::ceil(a))
        case 0x8E:
          UN_F32(num::floor(a))
        case 0x8F:
          UN_F32(num::trunc(a))
        case 0x90:
          UN_F32(num::nearest(a))
        case 0x91:
          UN_F32(num::sqrt(a))
        case 0x92:
          BIN_F32(a + b)
        case 0x93:
          BIN_F32(a - b)
        case 0x94:
          BIN_F32(a * b)
        case 0x95:
          BIN_F32(a / b)
        case 0x96:
          BIN_F32(num::fmin(a, b))
        case 0x97:
          BIN_F32(num::fmax(a, b))
        case 0x98:
          BIN_F32(num::copysign(a, b))
        case 0x99:
          UN_F64(num::abs(a))
        case 0x9A:
          UN_F64(num::neg(a))
        case 0x9B:
          UN_F64(num::ceil(a))
        case 0x9C:
          UN_F64(num::floor(a))
        case 0x9D:
          UN_F64(num::trunc(a))
        case 0x9E:
          UN_F64(num::nearest(a))
        case 0x9F:
          UN_F64(num::sqrt(a))
        case 0xA0:
          BIN_F64(a + b)
        case 0xA1:
          BIN_F64(a - b)
        case 0xA2:
          BIN_F64(a * b)
        case 0xA3:
          BIN_F64(a / b)
        case 0xA4:
          BIN_F64(num::fmin(a, b))
        case 0xA5:
          BIN_F64(num::fmax(a, b))
        case 0xA6:
          BIN_F64(num::copysign(a, b))
        case 0xA7:
          TOP() = u32(TOP());
          break;
        case 0xA8:
          TRUNC(std::int32_t, float, num::f32, put32)
        case 0xA9:
          TRUNC(std::uint32_t, float, num::f32, put32)
        case 0xAA:
          TRUNC(std::int32_t, double, num::f64, put32)
        case 0xAB:
          TRUNC(std::uint32_t, double, num::f64, put32)
        case 0xAC:
          TOP() = put64(static_cast<std::int64_t>(s32(TOP())));
          break;
        case 0xAD:
          TOP() = u32(TOP());
          break;
        case 0xAE:
          TRUNC(std::int64_t, float, num::f32, put64)
        case 0xAF:
          TRUNC(std::uint64_t, float, num::f32, put64)
        case 0xB0:
          TRUNC(std::int64_t, double, num::f64, put64)
        case 0xB1:
          TRUNC(std::uint64_t, double, num::f64, put64)
        case 0xB2:
          TOP() = num::put(static_cast<float>(s32(TOP())));
          break;
        case 0xB3:
          TOP() = num::put(static_cast<float>(u32(TOP())));
          break;
        case 0xB4:
          TOP() = num::put(static_cast<float>(s64(TOP())));
          break;
        case 0xB5:
          TOP() = num::put(static_cast<float>(TOP()));
          break;
        case 0xB6:
          TOP() = num::put(static_cast<float>(num::f64(TOP())));
          break;
        case 0xB7:
          TOP() = num::put(static_cast<double>(s32(TOP())));
          break;
        case 0xB8:
          TOP() = num::put(static_cast<double>(u32(TOP())));
          break;
        case 0xB9:
          TOP() = num::put(static_cast<double>(s64(TOP())));
          break;
        case 0xBA:
          TOP() = num::put(static_cast<double>(TOP()));
          break;
        case 0xBB:
          TOP() = num::put(static_cast<double>(num::f32(TOP())));
          break;
        case 0xBC:
        case 0xBE:
          TOP() = u32(TOP());
          break;
        case 0xBD:
        case 0xBF:
          break;
        case 0xC0:
          TOP() = put32(static_cast<std::int8_t>(TOP()));
          break;
        case 0xC1:
          TOP() = put32(static_cast<std::int16_t>(TOP()));
          break;
        case 0xC2:
          TOP() = put64(static_cast<std::int8_t>(TOP()));
          break;
        case 0xC3:
          TOP() = put64(static_cast<std::int16_t>(TOP()));
          break;
        case 0xC4:
          TOP() = put64(static_cast<std::int32_t>(TOP()));
          break;
        case 0xD0:
          *sp++ = 0;
          break;
        case 0xD1:
          TOP() = TOP() == 0 ? 1u : 0u;
          break;
        case 0xD2:
          *sp++ = reinterpret_cast<std::uint64_t>(inst->funcs_[o.a]);
          break;
        case op::kPrefixFC + 0:
          SAT(std::int32_t, float, num::f32, put32)
        case op::kPrefixFC + 1:
          SAT(std::uint32_t, float, num::f32, put32)
        case op::kPrefixFC + 2:
          SAT(std::int32_t, double, num::f64, put32)
        case op::kPrefixFC + 3:
          SAT(std::uint32_t, double, num::f64, put32)
        case op::kPrefixFC + 4:
          SAT(std::int64_t, float, num::f32, put64)
        case op::kPrefixFC + 5:
          SAT(std::uint64_t, float, num::f32, put64)
        case op::kPrefixFC + 6:
          SAT(std::int64_t, double, num::f64, put64)
        case op::kPrefixFC + 7:
          SAT(std::uint64_t, double, num::f64, put64)
        case op::kPrefixFC + 8: {  // memory.init
          const std::uint64_t n = u32(POP()), src = u32(POP()), dst = u32(POP());
          const auto& seg = inst->module().data().datas[o.a];
          const std::uint64_t len = inst->dropped_datas_[o.a] ? 0 : seg.bytes.size();
          if (src + n > len || dst + n > mem->size_bytes()) TRAP("out of bounds memory access");
          if (n) std::memcpy(mem->bytes().data() + dst, seg.bytes.data() + src, n);
          break;
        }
        case op::kPrefixFC + 9:
          inst->dropped_datas_[o.a] = 1;
          break;
        case op::kPrefixFC + 10: {  // memory.copy
          const std::uint64_t n = u32(POP()), src = u32(POP()), dst = u32(POP());
          if (src + n > mem->size_bytes() || dst + n > mem->size_bytes())
            TRAP("out of bounds memory access");
          if (n) std::memmove(mem->bytes().data() + dst, mem->bytes().data() + src, n);
          break;
        }
        case op::kPrefixFC + 11: {  // memory.fill
          const std::uint64_t n = u32(POP());
          const std::uint8_t v = static_cast<std::uint8_t>(POP());
          const std::uint64_t dst = u32(POP());
          if (dst + n > mem->size_bytes()) TRAP("out of bounds memory access");
          if (n) std::memset(mem->bytes().data() + dst, v, n);
          break;
        }
        case op::kPrefixFC + 12: {  // table.init
          const std::uint64_t n = u32(POP()), src = u32(POP()), dst = u32(POP());
          const auto& seg = inst->elems_[o.a];
          Table* t = inst->tables_[o.b];
          if (src + n > seg.size() || dst + n > t->elems.size()) TRAP("out of bounds table access");
          std::copy_n(seg.begin() + static_cast<std::ptrdiff_t>(src), n,
                      t->elems.begin() + static_cast<std::ptrdiff_t>(dst));
          break;
        }
        case op::kPrefixFC + 13:
          inst->elems_[o.a].clear();
          inst->elems_[o.a].shrink_to_fit();
          break;
        case op::kPrefixFC + 14: {  // table.copy
          const std::uint64_t n = u32(POP()), src = u32(POP()), dst = u32(POP());
          Table* td = inst->tables_[o.a];
          Table* ts = inst->tables_[o.b];
          if (src + n > ts->elems.size() || dst + n > td->elems.size())
            TRAP("out of bounds table access");
          if (n)
            std::memmove(td->elems.data() + dst, ts->elems.data() + src, n * sizeof(std::uint64_t));
          break;
        }
        case op::kPrefixFC + 15: {  // table.grow
          const std::uint32_t n = u32(POP());
          const std::uint64_t init = TOP();
          Table* t = inst->tables_[o.a];
          const std::uint64_t old = t->elems.size();
          const std::uint64_t cap =
              std::min<std::uint64_t>(t->type.limits.max.value_or(0xFFFFFFFFu), kMaxTableSize);
          if (old + n > cap) {
            TOP() = 0xFFFFFFFFu;
          } else {
            t->elems.resize(old + n, init);
            TOP() = old;
          }
          break;
        }
        case op::kPrefixFC + 16:
          *sp++ = inst->tables_[o.a]->elems.size();
          break;
        case op::kPrefixFC + 17: {  // table.fill
          const std::uint64_t n = u32(POP());
          const std::uint64_t v = POP();
          const std::uint64_t dst = u32(POP());
          Table* t = inst->tables_[o.a];
          if (dst + n > t->elems.size()) TRAP("out of bounds table access");
          std::fill_n(t->elems.begin() + static_cast<std::ptrdiff_t>(dst), n, v);
          break;
        }
#define FUSED(code, expr)                     \
  case op::kRightLocal + code: {              \
    const std::uint32_t b = u32(fp[o.a]);     \
    const std::uint32_t a = u32(TOP());       \
    TOP() = static_cast<std::uint32_t>(expr); \
    break;                                    \
  }                                           \
  case op::kRightConst + code: {              \
    const std::uint32_t b = u32(o.b);         \
    const std::uint32_t a = u32(TOP());       \
    TOP() = static_cast<std::uint32_t>(expr); \
    break;                                    \
  }
          FUSED(0x46, a == b)
          FUSED(0x47, a != b)
          FUSED(0x48, static_cast<std::int32_t>(a) < static_cast<std::int32_t>(b))
          FUSED(0x49, a < b)
          FUSED(0x4A, static_cast<std::int32_t>(a) > static_cast<std::int32_t>(b))
          FUSED(0x4B, a > b)
          FUSED(0x4C, static_cast<std::int32_t>(a) <= static_cast<std::int32_t>(b))
          FUSED(0x4D, a <= b)
          FUSED(0x4E, static_cast<std::int32_t>(a) >= static_cast<std::int32_t>(b))
          FUSED(0x4F, a >= b)
          FUSED(0x6A, a + b)
          FUSED(0x6B, a - b)
          FUSED(0x6C, a * b)
          FUSED(0x71, a & b)
          FUSED(0x72, a | b)
          FUSED(0x73, a ^ b)
          FUSED(0x74, a << (b & 31))
          FUSED(0x75, static_cast<std::int32_t>(a) >> (b & 31))
          FUSED(0x76, a >> (b & 31))
          FUSED(0x77, std::rotl(a, static_cast<int>(b & 31)))
          FUSED(0x78, std::rotr(a, static_cast<int>(b & 31)))
#undef FUSED
        default:
          // Lowering makes no other code.
          __builtin_unreachable();
      }
    }
    continue;

  call_callee:
    if (callee->host) {
      sp = host_call(s, inst, callee, sp, host_error);
      if (!sp) return std::unexpected(host_error);
      if (!tail) continue;
      // A tail call of a host function returns its results at once.
      keep_n = static_cast<std::uint32_t>(callee->type.results.size());
      goto leave_frame;
    }
  enter_callee : {
    const std::size_t np = callee->type.params.size();
    const Code& c = *callee->code;
    std::uint64_t* nfp = sp - np;
    if (tail) {
      std::memmove(fp, nfp, np * sizeof(std::uint64_t));
      nfp = fp;
    } else {
      if (s.depth_ >= kMaxCallDepth) TRAP("call stack exhausted");
      ++s.depth_;
      if (cur) frames.push_back(Frame{cur, pc, fp});
    }
    if (static_cast<std::size_t>(stack_end - nfp) < std::size_t{c.num_locals} + c.max_height + 1)
      TRAP("call stack exhausted");
    std::memset(nfp + np, 0, (c.num_locals - np) * sizeof(std::uint64_t));
    cur = callee;
    inst = callee->instance;
    mem = inst->memories_.empty() ? nullptr : inst->memories_[0];
    fp = nfp;
    sp = fp + c.num_locals;
    pc = c.ops.data();
    continue;
  }
  leave_frame : {
    // Back to the caller with the top `keep_n` values.
    if (keep_n && fp != sp - keep_n) std::memmove(fp, sp - keep_n, keep_n * sizeof(std::uint64_t));
    sp = fp + keep_n;
    --s.depth_;
    if (frames.empty()) return {};
    const Frame f = frames.back();
    frames.pop_back();
    cur = f.func;
    pc = f.pc;
    fp = f.fp;
    inst = cur->instance;
    mem = inst->memories_.empty() ? nullptr : inst->memories_[0];
    continue;
  }
  }
}

// Runs a host function with its arguments on top of the stack; the new top, or null with
// the host's message.
std::uint64_t* Interp::host_call(Store& s, Instance* inst, FuncInst* g, std::uint64_t* sp,
                                 std::string& error) {
  const std::size_t np = g->type.params.size();
  std::vector<Value> args(np);
  std::vector<Value> results(g->type.results.size());
  for (std::size_t i = 0; i < np; ++i)
    args[i] = Value{g->type.params[i],
                    sp[-static_cast<std::ptrdiff_t>(np) + static_cast<std::ptrdiff_t>(i)]};
  sp -= np;
  for (std::size_t i = 0; i < results.size(); ++i) results[i].type = g->type.results[i];
  const std::size_t saved_top = s.stack_top_;
  s.stack_top_ = static_cast<std::size_t>(sp - s.stack_.get());
  Caller caller(s, inst);
  auto r = (*g->host)(caller, args, results);
  s.stack_top_ = saved_top;
  if (!r) {
    error = r.error();
    return nullptr;
  }
  if (static_cast<std::size_t>(s.stack_.get() + kMaxValueStack - sp) < results.size()) {
    error = "call stack exhausted";
    return nullptr;
  }
  for (const Value& v : results) *sp++ = v.bits;
  return sp;
}

}  // namespace morvane::wasm
