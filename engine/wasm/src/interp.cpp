// The interpreter loop over lowered code. Calls between functions of the store never
// recurse on the host's stack: frames live in a vector and the values in the store's own
// stack, so depth is bounded by kMaxCallDepth and kMaxValueStack alone.

#include <cstring>

// The loop dispatches through a table of label addresses, a GNU extension.
#pragma GCC diagnostic ignored "-Wpedantic"

#include "func_inst.hpp"
#include "interp.hpp"
#include "numerics.hpp"

namespace morvane::wasm {

namespace {

// What a caller needs to go on after a call: its function, the op to resume at and the base of its
// locals. There is no saved stack top, because leave_frame sets it from where the callee's frame
// began. The function that is running now has no entry here; its state lives in the locals cur, pc
// and fp of run.
struct Frame {
  FuncInst* func;
  const Op* pc;
  std::uint64_t* fp;
};

// Each value takes one 64-bit slot whatever its type, and 32-bit reads look at the low half alone.
// For the slot 0x00000001FFFFFFFF, u32 gives 0xFFFFFFFF and s32 gives -1.
inline std::uint32_t u32(std::uint64_t v) { return static_cast<std::uint32_t>(v); }
inline std::int32_t s32(std::uint64_t v) { return static_cast<std::int32_t>(u32(v)); }
inline std::int64_t s64(std::uint64_t v) { return static_cast<std::int64_t>(v); }

// Goes through uint32_t first so that the upper half of the slot becomes zero. For -1 the slot is
// 0x00000000FFFFFFFF; a direct cast from a signed int to uint64_t would fill the upper half with
// ones.
template <class T>
std::uint64_t put32(T v) {
  return std::uint64_t{static_cast<std::uint32_t>(v)};
}
// Widens a signed type with its sign, which the sign-extending handlers rely on: an int8_t of -128
// becomes 0xFFFFFFFFFFFFFF80.
template <class T>
std::uint64_t put64(T v) {
  return static_cast<std::uint64_t>(v);
}

// Wasm addresses need not be aligned, so the bytes are copied out. Reading through a cast pointer
// would be undefined for an odd address or for a type that does not match the buffer.
template <class T>
T load(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

}  // namespace

// Runs entry with its arguments already stored at base, first argument lowest, and leaves the
// results from base upwards in their place. A wasm function gets a frame through enter_callee and
// then runs op by op until leave_frame finds no caller left. Any trap returns a message at once,
// and the slots above base then hold leftovers. Nothing here checks the argument count; the caller
// must have filled one slot for each parameter.
std::expected<void, std::string> Interp::run(FuncInst& entry, std::uint64_t* base) {
  Store& s = store;
  std::uint64_t* const stack_end = s.stack_.get() + kMaxValueStack;
  // Holds suspended callers only. The entry function finds no caller to push, so an empty vector
  // at a return means that the entry frame itself, or a function that replaced it by a tail call,
  // is done.
  std::vector<Frame> frames;
  const std::uint32_t depth_at_entry = s.depth_;
  // A trap returns from the middle of any number of frames without passing leave_frame, so the
  // depth is put back by a destructor. If run starts at depth 3 and traps at depth 10, the store
  // is back at 3. The count lives in the store, so a run started while another one is active on
  // the same store goes on from the depth reached there.
  struct DepthRestore {
    Store& s;
    std::uint32_t d;
    ~DepthRestore() { s.depth_ = d; }
  } restore{s, depth_at_entry};

  // Null until the first frame is set up. enter_callee tests this to tell the entry call, which
  // has no caller to save, from a call made by running code.
  FuncInst* cur = nullptr;
  Instance* inst = nullptr;
  // Caches the first memory of inst, or null if it has none. It must be refreshed wherever inst
  // changes, which is in enter_callee and in leave_frame.
  Memory* mem = nullptr;
  const Op* pc = nullptr;
  std::uint64_t* fp = nullptr;
  // Points one past the top value, so the stack grows upwards and sp[-1] is the top. Here the
  // arguments are the only values above base.
  std::uint64_t* sp = base + entry.type.params.size();

  const auto trap = [](const char* message) { return std::unexpected(std::string(message)); };
  std::string host_error;

  // A host function has no lowered code to enter. host_call takes the arguments off and writes the
  // results from base, so the outcome lies where a wasm entry would leave it. There is no calling
  // instance, hence the null.
  if (entry.host) {
    if (!host_call(s, nullptr, &entry, sp, host_error)) return std::unexpected(host_error);
    return {};
  }
  // Where a call goes: the function, whether it replaces the current frame, and for a
  // return the number of values it keeps.
  FuncInst* callee = &entry;
  bool tail = false;
  std::uint32_t keep_n = 0;
  const Op* ip = nullptr;
  // Enters the first function by the same path as every later wasm call. The jump goes forward,
  // and C++ forbids a jump past an initialised automatic variable in the same scope, so the locals
  // that the labels share are declared above this line and the handlers keep theirs in braces.
  goto enter_callee;

  // Threaded dispatch: every instruction jumps to the next one's handler itself, which
  // the branch predictor learns far better than one shared jump.
  static void* const kTable[0x500] = {
      &&L_0,          &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_16,         &&L_17,         &&L_18,         &&L_19,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_26,         &&L_27,         &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_32,         &&L_33,         &&L_34,
      &&L_35,         &&L_36,         &&L_37,         &&L_38,         &&L_bad,
      &&L_40,         &&L_41,         &&L_42,         &&L_43,         &&L_44,
      &&L_45,         &&L_46,         &&L_47,         &&L_48,         &&L_49,
      &&L_50,         &&L_51,         &&L_52,         &&L_53,         &&L_54,
      &&L_55,         &&L_56,         &&L_57,         &&L_58,         &&L_59,
      &&L_60,         &&L_61,         &&L_62,         &&L_63,         &&L_64,
      &&L_65,         &&L_66,         &&L_67,         &&L_68,         &&L_69,
      &&L_70,         &&L_71,         &&L_72,         &&L_73,         &&L_74,
      &&L_75,         &&L_76,         &&L_77,         &&L_78,         &&L_79,
      &&L_80,         &&L_81,         &&L_82,         &&L_83,         &&L_84,
      &&L_85,         &&L_86,         &&L_87,         &&L_88,         &&L_89,
      &&L_90,         &&L_91,         &&L_92,         &&L_93,         &&L_94,
      &&L_95,         &&L_96,         &&L_97,         &&L_98,         &&L_99,
      &&L_100,        &&L_101,        &&L_102,        &&L_103,        &&L_104,
      &&L_105,        &&L_106,        &&L_107,        &&L_108,        &&L_109,
      &&L_110,        &&L_111,        &&L_112,        &&L_113,        &&L_114,
      &&L_115,        &&L_116,        &&L_117,        &&L_118,        &&L_119,
      &&L_120,        &&L_121,        &&L_122,        &&L_123,        &&L_124,
      &&L_125,        &&L_126,        &&L_127,        &&L_128,        &&L_129,
      &&L_130,        &&L_131,        &&L_132,        &&L_133,        &&L_134,
      &&L_135,        &&L_136,        &&L_137,        &&L_138,        &&L_139,
      &&L_140,        &&L_141,        &&L_142,        &&L_143,        &&L_144,
      &&L_145,        &&L_146,        &&L_147,        &&L_148,        &&L_149,
      &&L_150,        &&L_151,        &&L_152,        &&L_153,        &&L_154,
      &&L_155,        &&L_156,        &&L_157,        &&L_158,        &&L_159,
      &&L_160,        &&L_161,        &&L_162,        &&L_163,        &&L_164,
      &&L_165,        &&L_166,        &&L_167,        &&L_168,        &&L_169,
      &&L_170,        &&L_171,        &&L_172,        &&L_173,        &&L_174,
      &&L_175,        &&L_176,        &&L_177,        &&L_178,        &&L_179,
      &&L_180,        &&L_181,        &&L_182,        &&L_183,        &&L_184,
      &&L_185,        &&L_186,        &&L_187,        &&L_188,        &&L_189,
      &&L_190,        &&L_191,        &&L_192,        &&L_193,        &&L_194,
      &&L_195,        &&L_196,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_208,        &&L_209,
      &&L_210,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_256,        &&L_257,        &&L_258,        &&L_259,
      &&L_260,        &&L_261,        &&L_262,        &&L_263,        &&L_264,
      &&L_265,        &&L_266,        &&L_267,        &&L_268,        &&L_269,
      &&L_270,        &&L_271,        &&L_272,        &&L_273,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_512,        &&L_513,        &&L_514,
      &&L_515,        &&L_516,        &&L_517,        &&L_518,        &&L_519,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_local_0x46, &&L_local_0x47,
      &&L_local_0x48, &&L_local_0x49, &&L_local_0x4A, &&L_local_0x4B, &&L_local_0x4C,
      &&L_local_0x4D, &&L_local_0x4E, &&L_local_0x4F, &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_local_0x6A,
      &&L_local_0x6B, &&L_local_0x6C, &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_local_0x71, &&L_local_0x72, &&L_local_0x73, &&L_local_0x74,
      &&L_local_0x75, &&L_local_0x76, &&L_local_0x77, &&L_local_0x78, &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_const_0x46,
      &&L_const_0x47, &&L_const_0x48, &&L_const_0x49, &&L_const_0x4A, &&L_const_0x4B,
      &&L_const_0x4C, &&L_const_0x4D, &&L_const_0x4E, &&L_const_0x4F, &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_const_0x6A, &&L_const_0x6B, &&L_const_0x6C, &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_const_0x71, &&L_const_0x72, &&L_const_0x73,
      &&L_const_0x74, &&L_const_0x75, &&L_const_0x76, &&L_const_0x77, &&L_const_0x78,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,
      &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad,        &&L_bad};
// The op being executed. By the time a handler runs, pc already points to the op after it, so
// operands are read through ip and relative data through pc. The name stays valid over a goto to a
// shared label such as branch or call_callee, since ip does not change there.
#define o (*ip)
// Loads the next op and jumps straight to its handler. The table is indexed by the code with no
// range check, so each code that lowering makes must be below 0x500 and have its own label at that
// index. After this point o means the new op, so a handler must be done with its operands before.
// Handler locals should need no destructor, as a computed goto is no ordinary way out of a scope.
#define NEXT                \
  do {                      \
    ip = pc++;              \
    goto* kTable[ip->code]; \
  } while (0)
#define TRAP(m) return trap(m)
// Moves sp before reading, and the value stays in its slot until it is overwritten. Two pops in
// one expression would have no fixed order, so handlers pop into separate constants, right operand
// first.
#define POP() (*--sp)
// An lvalue: handlers that take and give one value write the result over the operand and leave sp
// alone.
#define TOP() (sp[-1])
// The expression sees the operand as the unsigned a. The cast to uint32_t cuts the result to 32
// bits, and the store into the slot clears the upper half.
#define UN_I32(expr)                          \
  {                                           \
    const std::uint32_t a = u32(TOP());       \
    TOP() = static_cast<std::uint32_t>(expr); \
    NEXT;                                     \
  }
#define UN_I64(expr)                          \
  {                                           \
    const std::uint64_t a = TOP();            \
    TOP() = static_cast<std::uint64_t>(expr); \
    NEXT;                                     \
  }
// The right operand is on top, so b is popped and a is overwritten in place. Arithmetic is
// unsigned and wraps modulo 2^32, where signed overflow would be undefined: 2 - 3 gives
// 0xFFFFFFFF, which is -1 when read as signed. A comparison passed as the expression turns into 1
// or 0.
#define BIN_I32(expr)                         \
  {                                           \
    const std::uint32_t b = u32(POP());       \
    const std::uint32_t a = u32(TOP());       \
    TOP() = static_cast<std::uint32_t>(expr); \
    NEXT;                                     \
  }
#define BIN_I64(expr)                         \
  {                                           \
    const std::uint64_t b = POP();            \
    const std::uint64_t a = TOP();            \
    TOP() = static_cast<std::uint64_t>(expr); \
    NEXT;                                     \
  }
// Differs from BIN_I64 in its result, which is an i32 truth value of 1 or 0 and not a 64-bit
// number.
#define CMP_I64(expr)              \
  {                                \
    const std::uint64_t b = POP(); \
    const std::uint64_t a = TOP(); \
    TOP() = (expr) ? 1u : 0u;      \
    NEXT;                          \
  }
// With a NaN on either side the C++ operators give what wasm asks for: the != test yields 1 and
// the other comparisons yield 0.
#define CMP_F32(expr)                \
  {                                  \
    const float b = num::f32(POP()); \
    const float a = num::f32(TOP()); \
    TOP() = (expr) ? 1u : 0u;        \
    NEXT;                            \
  }
#define CMP_F64(expr)                 \
  {                                   \
    const double b = num::f64(POP()); \
    const double a = num::f64(TOP()); \
    TOP() = (expr) ? 1u : 0u;         \
    NEXT;                             \
  }
// The operand is rebuilt from the slot's bits and the result goes back as bits through num::put.
// The cast to float drops extra precision if the platform evaluates float expressions in a wider
// type.
#define UN_F32(expr)                            \
  {                                             \
    const float a = num::f32(TOP());            \
    TOP() = num::put(static_cast<float>(expr)); \
    NEXT;                                       \
  }
#define UN_F64(expr)                             \
  {                                              \
    const double a = num::f64(TOP());            \
    TOP() = num::put(static_cast<double>(expr)); \
    NEXT;                                        \
  }
#define BIN_F32(expr)                           \
  {                                             \
    const float b = num::f32(POP());            \
    const float a = num::f32(TOP());            \
    TOP() = num::put(static_cast<float>(expr)); \
    NEXT;                                       \
  }
#define BIN_F64(expr)                            \
  {                                              \
    const double b = num::f64(POP());            \
    const double a = num::f64(TOP());            \
    TOP() = num::put(static_cast<double>(expr)); \
    NEXT;                                        \
  }
// Pops the address, adds the constant offset o.a and checks that all n bytes lie in memory. The
// sum is made in 64 bits, so address 0xFFFFFFFF with offset 8 gives 0x100000007 and fails instead
// of wrapping to 7. With 65536 bytes a 4-byte access passes at 65532 and traps at 65533. The
// buffer pointer is fetched again for each access, because growing the memory may move it. It
// declares addr and p, so it can be used once per block.
#define MEM_ADDR(n)                                                                \
  const std::uint64_t addr = std::uint64_t{u32(POP())} + o.a;                      \
  if (!mem || addr + (n) > mem->size_bytes()) TRAP("out of bounds memory access"); \
  std::uint8_t* const p = mem->bytes().data() + addr;
// T is the type in memory and R the width to extend to. A signed T is extended with its sign by
// the cast to R: the byte 0x80 read as int8_t gives 0xFFFFFF80 for uint32_t and 0xFFFFFFFFFFFFFF80
// for uint64_t. The result lands in the slot that held the address.
#define LOAD(T, R)                      \
  {                                     \
    MEM_ADDR(sizeof(T));                \
    *sp++ = static_cast<R>(load<T>(p)); \
    NEXT;                               \
  }
// The value lies above the address, so it must be popped before MEM_ADDR pops the address. The
// cast to T keeps the low bits, so a one-byte store of 0x12345678 writes 0x78. The bounds check
// comes before the copy, so a store that traps has changed no byte, even if part of its range was
// in memory.
#define STORE(T, V)                \
  {                                \
    const std::uint64_t v = POP(); \
    MEM_ADDR(sizeof(T));           \
    const T x = static_cast<T>(V); \
    std::memcpy(p, &x, sizeof(T)); \
    NEXT;                          \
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
    NEXT;                                       \
  }
// The form without a trap: num::trunc_sat gives an integer for whatever a holds, and that is what
// goes on the stack.
#define SAT(I, F, GET, PUT)            \
  {                                    \
    const F a = GET(TOP());            \
    TOP() = PUT(num::trunc_sat<I>(a)); \
    NEXT;                              \
  }

  for (;;) {
    {
      ip = pc++;
      // Each handler carries its code twice, as a case value and as a label in decimal: case 0x46
      // stands at L_70. The label must also stand at index 70 of kTable. A new op needs all three
      // to agree, or threaded dispatch will jump to another handler.
      switch (ip->code) {
        // Charges o.a units against the optional limit and counts them as consumed. The limit is
        // tested before it is reduced, since it would wrap below zero if it is unsigned. With 5
        // units left and a charge of 8, the 5 are booked as consumed, the limit becomes 0 and the
        // run traps. A limit exactly equal to the charge still passes and leaves 0.
        case op::kFuel:
        L_517 : {
          if (s.fuel_limit_) {
            if (*s.fuel_limit_ < o.a) {
              s.consumed_ += *s.fuel_limit_;
              *s.fuel_limit_ = 0;
              TRAP("all fuel consumed");
            }
            *s.fuel_limit_ -= o.a;
          }
          s.consumed_ += o.a;
          // Counts fuel units since the cancel flag was last read. The counter is in the store, so
          // it carries on over calls and runs, and many short runs still reach the check.
          s.since_check_ += o.a;
          if (s.since_check_ >= kCancelCheckInterval) {
            s.since_check_ = 0;
            // Relaxed order is enough because only the flag's own value matters here; no other
            // data is published through it. A null flag means that the run can't be cancelled.
            if (s.cancel_ && s.cancel_->load(std::memory_order_relaxed))
              TRAP("execution was cancelled");
          }
          NEXT;
        }
        // A taken branch drops the operands that the target does not expect. The upper half of o.b
        // is the number of values to keep, the lower half the target height in slots from fp, and
        // o.a the index of the target op. For o.b = 0x0000000100000005 the top value moves to
        // fp[5], sp becomes fp + 6, and anything between is gone.
        case op::kBr:
        L_512:
        branch : {
          const std::uint32_t keep = static_cast<std::uint32_t>(o.b >> 32);
          std::uint64_t* to = fp + static_cast<std::uint32_t>(o.b);
          // The source and target ranges can overlap, as when 3 values slide down by 1 slot, so
          // this must be memmove. If the values already lie in place there is nothing to copy.
          if (keep && to != sp - keep) std::memmove(to, sp - keep, keep * sizeof(std::uint64_t));
          sp = to + keep;
          pc = cur->code->ops.data() + o.a;
          NEXT;
        }
        // Does the work of two local reads in one dispatch: pushes local o.a, then local o.b,
        // which ends up on top.
        case op::kGet2:
        L_518:
          sp[0] = fp[o.a];
          sp[1] = fp[o.b];
          sp += 2;
          NEXT;
        // Pushes local o.a and then the constant held in o.b as raw slot bits, so the constant is
        // the right operand of whatever follows.
        case op::kGetConst:
        L_519:
          sp[0] = fp[o.a];
          sp[1] = o.b;
          sp += 2;
          NEXT;
        // Jumps to branch with ip still on this op, so its operands must be laid out like those of
        // kBr. The condition is popped first, so the kept values are counted from below it.
        case op::kBrIf:
        L_513:
          if (u32(POP()) != 0) goto branch;
          NEXT;
        // Changes pc alone and moves no values. It is right only where the stack height after the
        // pop is already the one that the target expects.
        case op::kBrUnless:
        L_514:
          if (u32(POP()) == 0) pc = cur->code->ops.data() + o.a;
          NEXT;
        case op::kBrTable:
        L_515 : {
          const std::uint32_t i = u32(POP());
          // The ops right after this one are a table that is read as data and not executed: o.a
          // targets followed by the default at index o.a. With o.a = 3, index 1 picks pc[1], while
          // 3, 7 or 0xFFFFFFFF pick pc[3]. The index is unsigned, so a negative one also goes to
          // the default.
          const Op& target = pc[i < o.a ? i : o.a];
          const std::uint32_t keep = static_cast<std::uint32_t>(target.b >> 32);
          std::uint64_t* to = fp + static_cast<std::uint32_t>(target.b);
          if (keep && to != sp - keep) std::memmove(to, sp - keep, keep * sizeof(std::uint64_t));
          sp = to + keep;
          pc = cur->code->ops.data() + target.a;
          NEXT;
        }
        // Only the number of results is in the op. leave_frame moves them and drops whatever else
        // the function left on its stack.
        case op::kReturn:
        L_516:
          keep_n = o.a;
          goto leave_frame;
        case 0x00:
        L_0:
          TRAP("unreachable");
        // A call and its tail form share this code and differ only in the flag. It has to be set
        // on each call, as the value from the last one is still there.
        case 0x10:
        L_16:
        case 0x12:
        L_18:
          callee = inst->funcs_[o.a];
          tail = o.code == 0x12;
          goto call_callee;
        // The table is o.b and the expected type is o.a. The checks run in a fixed order: index in
        // range, then entry not null, then type, so each one can rely on the one before it and the
        // message names the first that fails.
        case 0x11:
        L_17:
        case 0x13:
        L_19 : {
          const std::uint32_t i = u32(POP());
          Table* t = inst->tables_[o.b];
          if (i >= t->elems.size()) TRAP("undefined element");
          // A table slot holds a function reference as the address of its FuncInst, with 0 for
          // null. This is the same form that the handler of 0xD2 pushes.
          callee = reinterpret_cast<FuncInst*>(t->elems[i]);
          if (!callee) TRAP("uninitialized element");
          // The types are compared by value. The callee can belong to another instance, whose type
          // indices mean nothing in this module.
          if (callee->type != inst->module().data().types[o.a]) TRAP("indirect call type mismatch");
          tail = o.code == 0x13;
          goto call_callee;
        }
        case 0x1A:
        L_26:
          --sp;
          NEXT;
        // The stack holds a, b and the condition c, with c on top. Since a already lies in the
        // result slot, only a zero condition writes: for a = 7, b = 9 and c = 0 the result is 9.
        // Whole slots are moved, so it works for a value of any type.
        case 0x1B:
        L_27 : {
          const std::uint32_t c = u32(POP());
          const std::uint64_t b = POP();
          if (!c) TOP() = b;
          NEXT;
        }
        // Parameters and declared locals lie together from fp, parameters first, so o.a indexes
        // both kinds in the same way.
        case 0x20:
        L_32:
          *sp++ = fp[o.a];
          NEXT;
        case 0x21:
        L_33:
          fp[o.a] = POP();
          NEXT;
        case 0x22:
        L_34:
          fp[o.a] = TOP();
          NEXT;
        // Globals are reached through pointers, so a write by one instance is seen by any other
        // that holds the same global. The bits are stored whole, whatever the type.
        case 0x23:
        L_35:
          *sp++ = inst->globals_[o.a]->bits;
          NEXT;
        case 0x24:
        L_36:
          inst->globals_[o.a]->bits = POP();
          NEXT;
        case 0x25:
        L_37 : {
          Table* t = inst->tables_[o.a];
          const std::uint32_t i = u32(TOP());
          if (i >= t->elems.size()) TRAP("out of bounds table access");
          TOP() = t->elems[i];
          NEXT;
        }
        // The new value is above the index, so it is popped first. Nothing is written until the
        // index has passed the bounds check.
        case 0x26:
        L_38 : {
          Table* t = inst->tables_[o.a];
          const std::uint64_t v = POP();
          const std::uint32_t i = u32(POP());
          if (i >= t->elems.size()) TRAP("out of bounds table access");
          t->elems[i] = v;
          NEXT;
        }
        case 0x28:
        L_40:
          LOAD(std::uint32_t, std::uint64_t)
        case 0x29:
        L_41:
          LOAD(std::uint64_t, std::uint64_t)
        case 0x2A:
        // Floats are loaded and stored as integers of the same size. Their bits are never turned
        // into a float value on the way, so a NaN payload stays exactly as it was.
        L_42:
          LOAD(std::uint32_t, std::uint64_t)
        case 0x2B:
        L_43:
          LOAD(std::uint64_t, std::uint64_t)
        case 0x2C:
        L_44:
          LOAD(std::int8_t, std::uint32_t)
        case 0x2D:
        L_45:
          LOAD(std::uint8_t, std::uint32_t)
        case 0x2E:
        L_46:
          LOAD(std::int16_t, std::uint32_t)
        case 0x2F:
        L_47:
          LOAD(std::uint16_t, std::uint32_t)
        case 0x30:
        L_48:
          LOAD(std::int8_t, std::uint64_t)
        case 0x31:
        L_49:
          LOAD(std::uint8_t, std::uint64_t)
        case 0x32:
        L_50:
          LOAD(std::int16_t, std::uint64_t)
        case 0x33:
        L_51:
          LOAD(std::uint16_t, std::uint64_t)
        case 0x34:
        L_52:
          LOAD(std::int32_t, std::uint64_t)
        case 0x35:
        L_53:
          LOAD(std::uint32_t, std::uint64_t)
        case 0x36:
        L_54:
          STORE(std::uint32_t, v)
        case 0x37:
        L_55:
          STORE(std::uint64_t, v)
        case 0x38:
        L_56:
          STORE(std::uint32_t, v)
        case 0x39:
        L_57:
          STORE(std::uint64_t, v)
        case 0x3A:
        L_58:
          STORE(std::uint8_t, v)
        case 0x3B:
        L_59:
          STORE(std::uint16_t, v)
        case 0x3C:
        L_60:
          STORE(std::uint8_t, v)
        case 0x3D:
        L_61:
          STORE(std::uint16_t, v)
        case 0x3E:
        L_62:
          STORE(std::uint32_t, v)
        case 0x3F:
        L_63:
          *sp++ = mem->pages();
          NEXT;
        // The operand is a number of pages, and the old size replaces it. A failed grow is not a
        // trap: it gives 0xFFFFFFFF, which is -1 as an i32, and the program goes on. The cached
        // mem stays valid, as it points to the Memory object and not to its bytes.
        case 0x40:
        L_64 : {
          const auto old = mem->grow(u32(TOP()));
          TOP() = old ? *old : 0xFFFFFFFFu;
          NEXT;
        }
        // All four constant types share one handler, because o.b already holds the slot bits. A
        // float constant is carried as its bit pattern and is not converted.
        case 0x41:
        L_65:
        case 0x42:
        L_66:
        case 0x43:
        L_67:
        case 0x44:
        L_68:
          *sp++ = o.b;
          NEXT;
        case 0x45:
        L_69:
          UN_I32(a == 0)
        case 0x46:
        L_70:
          BIN_I32(a == b)
        case 0x47:
        L_71:
          BIN_I32(a != b)
        case 0x48:
        // Operands arrive as unsigned, so signed comparisons cast them back. For a = 0xFFFFFFFF
        // and b = 1 the signed test compares -1 with 1 and gives 1, while the unsigned test at
        // 0x49 gives 0.
        L_72:
          BIN_I32(static_cast<std::int32_t>(a) < static_cast<std::int32_t>(b))
        case 0x49:
        L_73:
          BIN_I32(a < b)
        case 0x4A:
        L_74:
          BIN_I32(static_cast<std::int32_t>(a) > static_cast<std::int32_t>(b))
        case 0x4B:
        L_75:
          BIN_I32(a > b)
        case 0x4C:
        L_76:
          BIN_I32(static_cast<std::int32_t>(a) <= static_cast<std::int32_t>(b))
        case 0x4D:
        L_77:
          BIN_I32(a <= b)
        case 0x4E:
        L_78:
          BIN_I32(static_cast<std::int32_t>(a) >= static_cast<std::int32_t>(b))
        case 0x4F:
        L_79:
          BIN_I32(a >= b)
        case 0x50:
        L_80:
          TOP() = TOP() == 0 ? 1u : 0u;
          NEXT;
        case 0x51:
        L_81:
          CMP_I64(a == b)
        case 0x52:
        L_82:
          CMP_I64(a != b)
        case 0x53:
        L_83:
          CMP_I64(s64(a) < s64(b))
        case 0x54:
        L_84:
          CMP_I64(a < b)
        case 0x55:
        L_85:
          CMP_I64(s64(a) > s64(b))
        case 0x56:
        L_86:
          CMP_I64(a > b)
        case 0x57:
        L_87:
          CMP_I64(s64(a) <= s64(b))
        case 0x58:
        L_88:
          CMP_I64(a <= b)
        case 0x59:
        L_89:
          CMP_I64(s64(a) >= s64(b))
        case 0x5A:
        L_90:
          CMP_I64(a >= b)
        case 0x5B:
        L_91:
          CMP_F32(a == b)
        case 0x5C:
        L_92:
          CMP_F32(a != b)
        case 0x5D:
        L_93:
          CMP_F32(a < b)
        case 0x5E:
        L_94:
          CMP_F32(a > b)
        case 0x5F:
        L_95:
          CMP_F32(a <= b)
        case 0x60:
        L_96:
          CMP_F32(a >= b)
        case 0x61:
        L_97:
          CMP_F64(a == b)
        case 0x62:
        L_98:
          CMP_F64(a != b)
        case 0x63:
        L_99:
          CMP_F64(a < b)
        case 0x64:
        L_100:
          CMP_F64(a > b)
        case 0x65:
        L_101:
          CMP_F64(a <= b)
        case 0x66:
        L_102:
          CMP_F64(a >= b)
        case 0x67:
        // The std function is defined for zero and gives the full width, 32, as wasm requires; a
        // compiler builtin may leave that case undefined. The 64-bit form at 0x79 gives 64.
        L_103:
          UN_I32(std::countl_zero(a))
        case 0x68:
        L_104:
          UN_I32(std::countr_zero(a))
        case 0x69:
        L_105:
          UN_I32(std::popcount(a))
        case 0x6A:
        L_106:
          BIN_I32(a + b)
        case 0x6B:
        L_107:
          BIN_I32(a - b)
        case 0x6C:
        L_108:
          BIN_I32(a * b)
        case 0x6D:
        L_109 : {
          const std::int32_t b = s32(POP());
          const std::int32_t a = s32(TOP());
          if (b == 0) TRAP("integer divide by zero");
          // The one quotient that does not fit: 2147483648 is above the largest int32_t. It would
          // be undefined in C++, so it traps before the division. Other quotients round towards
          // zero, so -7 / 2 gives -3.
          if (a == INT32_MIN && b == -1) TRAP("integer overflow");
          TOP() = put32(a / b);
          NEXT;
        }
        case 0x6E:
        L_110 : {
          const std::uint32_t b = u32(POP());
          const std::uint32_t a = u32(TOP());
          if (b == 0) TRAP("integer divide by zero");
          TOP() = a / b;
          NEXT;
        }
        case 0x6F:
        L_111 : {
          const std::int32_t b = s32(POP());
          const std::int32_t a = s32(TOP());
          if (b == 0) TRAP("integer divide by zero");
          // Any remainder by -1 is 0, and wasm does not trap here even for INT32_MIN. Computing
          // INT32_MIN % -1 in C++ is undefined and faults on some processors, so it is answered
          // without dividing. Otherwise the result takes the sign of a: -7 % 2 is -1, stored as
          // 0xFFFFFFFF.
          TOP() = (b == -1) ? 0u : put32(a % b);
          NEXT;
        }
        case 0x70:
        L_112 : {
          const std::uint32_t b = u32(POP());
          const std::uint32_t a = u32(TOP());
          if (b == 0) TRAP("integer divide by zero");
          TOP() = a % b;
          NEXT;
        }
        case 0x71:
        L_113:
          BIN_I32(a & b)
        case 0x72:
        L_114:
          BIN_I32(a | b)
        case 0x73:
        L_115:
          BIN_I32(a ^ b)
        case 0x74:
        // Wasm takes the shift count modulo 32, so a count of 33 shifts by 1. The mask also keeps
        // the C++ shift defined, which it is not for counts of 32 or more.
        L_116:
          BIN_I32(a << (b & 31))
        case 0x75:
        // The cast makes this an arithmetic shift that copies the sign bit: 0x80000000 shifted by
        // 4 gives 0xF8000000, while the unsigned form at 0x76 gives 0x08000000.
        L_117:
          BIN_I32(static_cast<std::int32_t>(a) >> (b & 31))
        case 0x76:
        L_118:
          BIN_I32(a >> (b & 31))
        case 0x77:
        L_119:
          BIN_I32(std::rotl(a, static_cast<int>(b & 31)))
        case 0x78:
        L_120:
          BIN_I32(std::rotr(a, static_cast<int>(b & 31)))
        case 0x79:
        L_121:
          UN_I64(std::countl_zero(a))
        case 0x7A:
        L_122:
          UN_I64(std::countr_zero(a))
        case 0x7B:
        L_123:
          UN_I64(std::popcount(a))
        case 0x7C:
        L_124:
          BIN_I64(a + b)
        case 0x7D:
        L_125:
          BIN_I64(a - b)
        case 0x7E:
        L_126:
          BIN_I64(a * b)
        case 0x7F:
        L_127 : {
          const std::int64_t b = s64(POP());
          const std::int64_t a = s64(TOP());
          if (b == 0) TRAP("integer divide by zero");
          // The same single overflow as in the 32-bit division, here for INT64_MIN by -1.
          if (a == INT64_MIN && b == -1) TRAP("integer overflow");
          TOP() = put64(a / b);
          NEXT;
        }
        case 0x80:
        L_128 : {
          const std::uint64_t b = POP();
          const std::uint64_t a = TOP();
          if (b == 0) TRAP("integer divide by zero");
          TOP() = a / b;
          NEXT;
        }
        case 0x81:
        L_129 : {
          const std::int64_t b = s64(POP());
          const std::int64_t a = s64(TOP());
          if (b == 0) TRAP("integer divide by zero");
          // As in the 32-bit form, -1 is answered as 0 without a division, since INT64_MIN % -1 is
          // undefined in C++.
          TOP() = (b == -1) ? 0u : put64(a % b);
          NEXT;
        }
        case 0x82:
        L_130 : {
          const std::uint64_t b = POP();
          const std::uint64_t a = TOP();
          if (b == 0) TRAP("integer divide by zero");
          TOP() = a % b;
          NEXT;
        }
        case 0x83:
        L_131:
          BIN_I64(a & b)
        case 0x84:
        L_132:
          BIN_I64(a | b)
        case 0x85:
        L_133:
          BIN_I64(a ^ b)
        case 0x86:
        L_134:
          BIN_I64(a << (b & 63))
        case 0x87:
        L_135:
          BIN_I64(s64(a) >> (b & 63))
        case 0x88:
        L_136:
          BIN_I64(a >> (b & 63))
        case 0x89:
        L_137:
          BIN_I64(std::rotl(a, static_cast<int>(b & 63)))
        case 0x8A:
        L_138:
          BIN_I64(std::rotr(a, static_cast<int>(b & 63)))
        case 0x8B:
        L_139:
          UN_F32(num::abs(a))
        case 0x8C:
        L_140:
          UN_F32(num::neg(a))
        case 0x8D:
        L_141:
          UN_F32(num::ceil(a))
        case 0x8E:
        L_142:
          UN_F32(num::floor(a))
        case 0x8F:
        L_143:
          UN_F32(num::trunc(a))
        case 0x90:
        L_144:
          UN_F32(num::nearest(a))
        case 0x91:
        L_145:
          UN_F32(num::sqrt(a))
        case 0x92:
        L_146:
          BIN_F32(a + b)
        case 0x93:
        L_147:
          BIN_F32(a - b)
        case 0x94:
        L_148:
          BIN_F32(a * b)
        case 0x95:
        L_149:
          BIN_F32(a / b)
        case 0x96:
        // Uses the helper from num and not std::fmin, which would return the other operand when
        // one of them is NaN; wasm wants a NaN there.
        L_150:
          BIN_F32(num::fmin(a, b))
        case 0x97:
        L_151:
          BIN_F32(num::fmax(a, b))
        case 0x98:
        L_152:
          BIN_F32(num::copysign(a, b))
        case 0x99:
        L_153:
          UN_F64(num::abs(a))
        case 0x9A:
        L_154:
          UN_F64(num::neg(a))
        case 0x9B:
        L_155:
          UN_F64(num::ceil(a))
        case 0x9C:
        L_156:
          UN_F64(num::floor(a))
        case 0x9D:
        L_157:
          UN_F64(num::trunc(a))
        case 0x9E:
        L_158:
          UN_F64(num::nearest(a))
        case 0x9F:
        L_159:
          UN_F64(num::sqrt(a))
        case 0xA0:
        L_160:
          BIN_F64(a + b)
        case 0xA1:
        L_161:
          BIN_F64(a - b)
        case 0xA2:
        L_162:
          BIN_F64(a * b)
        case 0xA3:
        L_163:
          BIN_F64(a / b)
        case 0xA4:
        L_164:
          BIN_F64(num::fmin(a, b))
        case 0xA5:
        L_165:
          BIN_F64(num::fmax(a, b))
        case 0xA6:
        L_166:
          BIN_F64(num::copysign(a, b))
        case 0xA7:
        L_167:
          TOP() = u32(TOP());
          NEXT;
        case 0xA8:
        L_168:
          TRUNC(std::int32_t, float, num::f32, put32)
        case 0xA9:
        L_169:
          TRUNC(std::uint32_t, float, num::f32, put32)
        case 0xAA:
        L_170:
          TRUNC(std::int32_t, double, num::f64, put32)
        case 0xAB:
        L_171:
          TRUNC(std::uint32_t, double, num::f64, put32)
        case 0xAC:
        // Reads the low half as signed before widening, so 0xFFFFFFFF becomes 0xFFFFFFFFFFFFFFFF.
        // The unsigned form at 0xAD gives 0x00000000FFFFFFFF for the same input.
        L_172:
          TOP() = put64(static_cast<std::int64_t>(s32(TOP())));
          NEXT;
        case 0xAD:
        L_173:
          TOP() = u32(TOP());
          NEXT;
        case 0xAE:
        L_174:
          TRUNC(std::int64_t, float, num::f32, put64)
        case 0xAF:
        L_175:
          TRUNC(std::uint64_t, float, num::f32, put64)
        case 0xB0:
        L_176:
          TRUNC(std::int64_t, double, num::f64, put64)
        case 0xB1:
        L_177:
          TRUNC(std::uint64_t, double, num::f64, put64)
        case 0xB2:
        // Integer to float goes in one step and so rounds once. A float holds 24 significant bits,
        // so 16777217 becomes 16777216 under the usual rounding to nearest. Going through double
        // first could round twice for 64-bit inputs.
        L_178:
          TOP() = num::put(static_cast<float>(s32(TOP())));
          NEXT;
        case 0xB3:
        L_179:
          TOP() = num::put(static_cast<float>(u32(TOP())));
          NEXT;
        case 0xB4:
        L_180:
          TOP() = num::put(static_cast<float>(s64(TOP())));
          NEXT;
        case 0xB5:
        L_181:
          TOP() = num::put(static_cast<float>(TOP()));
          NEXT;
        case 0xB6:
        L_182:
          TOP() = num::put(static_cast<float>(num::f64(TOP())));
          NEXT;
        case 0xB7:
        L_183:
          TOP() = num::put(static_cast<double>(s32(TOP())));
          NEXT;
        case 0xB8:
        L_184:
          TOP() = num::put(static_cast<double>(u32(TOP())));
          NEXT;
        case 0xB9:
        L_185:
          TOP() = num::put(static_cast<double>(s64(TOP())));
          NEXT;
        case 0xBA:
        L_186:
          TOP() = num::put(static_cast<double>(TOP()));
          NEXT;
        case 0xBB:
        L_187:
          TOP() = num::put(static_cast<double>(num::f32(TOP())));
          NEXT;
        // Reinterpreting between i32 and f32 changes no bits, as both are kept in the low half of
        // a slot. Only the upper half is cleared.
        case 0xBC:
        L_188:
        case 0xBE:
        L_190:
          TOP() = u32(TOP());
          NEXT;
        // An i64 and an f64 both fill the whole slot with their raw bits, so there is nothing to
        // do but go on.
        case 0xBD:
        L_189:
        case 0xBF:
        L_191:
          NEXT;
        // Cuts the value to its low byte and then widens it with its sign: 0x00000180 has the low
        // byte 0x80, so the result is 0xFFFFFF80.
        case 0xC0:
        L_192:
          TOP() = put32(static_cast<std::int8_t>(TOP()));
          NEXT;
        case 0xC1:
        L_193:
          TOP() = put32(static_cast<std::int16_t>(TOP()));
          NEXT;
        case 0xC2:
        L_194:
          TOP() = put64(static_cast<std::int8_t>(TOP()));
          NEXT;
        case 0xC3:
        L_195:
          TOP() = put64(static_cast<std::int16_t>(TOP()));
          NEXT;
        case 0xC4:
        L_196:
          TOP() = put64(static_cast<std::int32_t>(TOP()));
          NEXT;
        // Null is the zero slot. The null test at 0xD1 and the check in the indirect call both
        // depend on that.
        case 0xD0:
        L_208:
          *sp++ = 0;
          NEXT;
        case 0xD1:
        L_209:
          TOP() = TOP() == 0 ? 1u : 0u;
          NEXT;
        // The reference is the address of the FuncInst, so the function has to live at least as
        // long as any table, global or stack slot that holds it.
        case 0xD2:
        L_210:
          *sp++ = reinterpret_cast<std::uint64_t>(inst->funcs_[o.a]);
          NEXT;
        case op::kPrefixFC + 0:
        L_256:
          SAT(std::int32_t, float, num::f32, put32)
        case op::kPrefixFC + 1:
        L_257:
          SAT(std::uint32_t, float, num::f32, put32)
        case op::kPrefixFC + 2:
        L_258:
          SAT(std::int32_t, double, num::f64, put32)
        case op::kPrefixFC + 3:
        L_259:
          SAT(std::uint32_t, double, num::f64, put32)
        case op::kPrefixFC + 4:
        L_260:
          SAT(std::int64_t, float, num::f32, put64)
        case op::kPrefixFC + 5:
        L_261:
          SAT(std::uint64_t, float, num::f32, put64)
        case op::kPrefixFC + 6:
        L_262:
          SAT(std::int64_t, double, num::f64, put64)
        case op::kPrefixFC + 7:
        L_263:
          SAT(std::uint64_t, double, num::f64, put64)
        case op::kPrefixFC + 8:
        L_264 : {  // memory.init
          // Three pops in one declaration are well defined, because each initialiser is complete
          // before the next one starts. The top is the count, then the source, then the target.
          // They are widened to 64 bits so that the sums below cannot wrap.
          const std::uint64_t n = u32(POP()), src = u32(POP()), dst = u32(POP());
          const auto& seg = inst->module().data().datas[o.a];
          // A dropped segment counts as empty. After a drop, only a copy of 0 bytes from offset 0
          // still passes the check.
          const std::uint64_t len = inst->dropped_datas_[o.a] ? 0 : seg.bytes.size();
          if (src + n > len || dst + n > mem->size_bytes()) TRAP("out of bounds memory access");
          // The bounds check above runs even for a count of 0, so a zero-length copy beyond the
          // end still traps. Here 0 is skipped because data() may be null for an empty buffer, and
          // memcpy does not allow a null pointer.
          if (n) std::memcpy(mem->bytes().data() + dst, seg.bytes.data() + src, n);
          NEXT;
        }
        // Only a flag in the instance is set. The bytes belong to the module's data and stay as
        // they are, and dropping the same segment twice changes nothing more.
        case op::kPrefixFC + 9:
        L_265:
          inst->dropped_datas_[o.a] = 1;
          NEXT;
        case op::kPrefixFC + 10:
        L_266 : {  // memory.copy
          const std::uint64_t n = u32(POP()), src = u32(POP()), dst = u32(POP());
          // Both ranges are checked before any byte moves, so a trap leaves memory untouched.
          if (src + n > mem->size_bytes() || dst + n > mem->size_bytes())
            TRAP("out of bounds memory access");
          // Source and target lie in the same memory and may overlap; memmove gives the result as
          // if the source had been read in full first.
          if (n) std::memmove(mem->bytes().data() + dst, mem->bytes().data() + src, n);
          NEXT;
        }
        case op::kPrefixFC + 11:
        L_267 : {  // memory.fill
          const std::uint64_t n = u32(POP());
          // Only the low byte of the i32 counts, so 0x1FF fills with 0xFF.
          const std::uint8_t v = static_cast<std::uint8_t>(POP());
          const std::uint64_t dst = u32(POP());
          if (dst + n > mem->size_bytes()) TRAP("out of bounds memory access");
          if (n) std::memset(mem->bytes().data() + dst, v, n);
          NEXT;
        }
        case op::kPrefixFC + 12:
        L_268 : {  // table.init
          const std::uint64_t n = u32(POP()), src = u32(POP()), dst = u32(POP());
          // The instance holds its own list of references for each element segment. The drop
          // handler below empties that list, so the size check here also covers dropped segments
          // without a flag.
          const auto& seg = inst->elems_[o.a];
          Table* t = inst->tables_[o.b];
          if (src + n > seg.size() || dst + n > t->elems.size()) TRAP("out of bounds table access");
          std::copy_n(seg.begin() + static_cast<std::ptrdiff_t>(src), n,
                      t->elems.begin() + static_cast<std::ptrdiff_t>(dst));
          NEXT;
        }
        case op::kPrefixFC + 13:
        L_269:
          inst->elems_[o.a].clear();
          // clear keeps the capacity of a vector, so this second call asks for the storage to be
          // given back as well.
          inst->elems_[o.a].shrink_to_fit();
          NEXT;
        case op::kPrefixFC + 14:
        L_270 : {  // table.copy
          const std::uint64_t n = u32(POP()), src = u32(POP()), dst = u32(POP());
          Table* td = inst->tables_[o.a];
          Table* ts = inst->tables_[o.b];
          if (src + n > ts->elems.size() || dst + n > td->elems.size())
            TRAP("out of bounds table access");
          // The two tables may be the same one, hence memmove. The elements are plain 64-bit
          // slots, so moving them as bytes is enough.
          if (n)
            std::memmove(td->elems.data() + dst, ts->elems.data() + src, n * sizeof(std::uint64_t));
          NEXT;
        }
        case op::kPrefixFC + 15:
        L_271 : {  // table.grow
          const std::uint32_t n = u32(POP());
          // The fill value lies below the count and stays on the stack, where the old size or the
          // failure value replaces it.
          const std::uint64_t init = TOP();
          Table* t = inst->tables_[o.a];
          const std::uint64_t old = t->elems.size();
          // The limit is the smaller of the table's declared maximum, if it has one, and
          // kMaxTableSize. For a table of 10 with a maximum of 12, growing by 2 gives 10 as the
          // result, while growing by 3 gives 0xFFFFFFFF and leaves the table unchanged.
          const std::uint64_t cap =
              std::min<std::uint64_t>(t->type.limits.max.value_or(0xFFFFFFFFu), kMaxTableSize);
          if (old + n > cap) {
            TOP() = 0xFFFFFFFFu;
          } else {
            // This may move the elements to new storage, so handlers go through the Table each
            // time and keep no pointer to its elements from one op to the next.
            t->elems.resize(old + n, init);
            TOP() = old;
          }
          NEXT;
        }
        case op::kPrefixFC + 16:
        L_272:
          *sp++ = inst->tables_[o.a]->elems.size();
          NEXT;
        case op::kPrefixFC + 17:
        L_273 : {  // table.fill
          // The pop order is count, value, target. The value is a whole reference slot and is not
          // cut to 32 bits like the other two.
          const std::uint64_t n = u32(POP());
          const std::uint64_t v = POP();
          const std::uint64_t dst = u32(POP());
          Table* t = inst->tables_[o.a];
          if (dst + n > t->elems.size()) TRAP("out of bounds table access");
          std::fill_n(t->elems.begin() + static_cast<std::ptrdiff_t>(dst), n, v);
          NEXT;
        }
// Makes two handlers for an i32 operation whose right operand was folded into the op: one reads it
// from local o.a, the other from the constant o.b. No value is popped, so the stack height stays
// as it is. With 5 on top and fp[2] = 3, the local form of 0x6B with o.a = 2 leaves 2. The code is
// pasted into the label name, so it must be written exactly as in kTable, down to the case of the
// hex digits.
#define FUSED(code, expr)                       \
  case op::kRightLocal + code:                  \
    L_local_##code : {                          \
      const std::uint32_t b = u32(fp[o.a]);     \
      const std::uint32_t a = u32(TOP());       \
      TOP() = static_cast<std::uint32_t>(expr); \
      NEXT;                                     \
    }                                           \
  case op::kRightConst + code:                  \
    L_const_##code : {                          \
      const std::uint32_t b = u32(o.b);         \
      const std::uint32_t a = u32(TOP());       \
      TOP() = static_cast<std::uint32_t>(expr); \
      NEXT;                                     \
    }
          // The expressions must match those of the plain handlers with the same code, or a
          // program would act differently once its operand is folded in. Division and remainder
          // are not in the list, so no fused op can trap.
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
        L_bad:
          // Lowering makes no other code.
          __builtin_unreachable();
      }
    }
    continue;

  // Reached with the arguments on top of the stack and with callee and tail set. A wasm callee
  // falls through to enter_callee.
  call_callee:
    if (callee->host) {
      // Host code runs inside this call and pushes no frame, so inst is still the calling
      // instance, which the host function gets to see. The new top is already past the results, or
      // null if the host reported an error.
      sp = host_call(s, inst, callee, sp, host_error);
      if (!sp) return std::unexpected(host_error);
      // After a plain call pc already points to the op that follows it. The cached mem is the same
      // object even if the host made the memory grow.
      if (!tail) NEXT;
      // A tail call of a host function returns its results at once.
      keep_n = static_cast<std::uint32_t>(callee->type.results.size());
      goto leave_frame;
    }
  enter_callee : {
    const std::size_t np = callee->type.params.size();
    const Code& c = *callee->code;
    // The arguments that the caller pushed become the first locals of the callee where they lie,
    // without a copy. With sp at slot 10 and 2 parameters, the new frame starts at slot 8.
    std::uint64_t* nfp = sp - np;
    // A tail call slides the arguments down over the current frame and reuses it. Neither frames
    // nor the depth changes, so an endless chain of tail calls needs no more room, and the later
    // return goes to the caller of the replaced function. The ranges can overlap, hence memmove.
    if (tail) {
      std::memmove(fp, nfp, np * sizeof(std::uint64_t));
      nfp = fp;
    } else {
      if (s.depth_ >= kMaxCallDepth) TRAP("call stack exhausted");
      ++s.depth_;
      // The saved pc is the op after the call, where leave_frame resumes.
      if (cur) frames.push_back(Frame{cur, pc, fp});
    }
    // Checks once for the whole function, locals and greatest operand height together, so the
    // handlers can push without testing for the end of the stack. It relies on max_height being
    // right for the code. It must come before the memset, which writes to the new slots.
    if (static_cast<std::size_t>(stack_end - nfp) < std::size_t{c.num_locals} + c.max_height + 1)
      TRAP("call stack exhausted");
    // Wasm locals start as zero, and for a reference zero is null. The slots still hold old values
    // from earlier calls. num_locals includes the parameters, which are skipped here: with 2
    // parameters and num_locals = 5, slots 2 to 4 are cleared.
    std::memset(nfp + np, 0, (c.num_locals - np) * sizeof(std::uint64_t));
    cur = callee;
    inst = callee->instance;
    // The callee may belong to another instance with its own memory, so both cached pointers
    // change together.
    mem = inst->memories_.empty() ? nullptr : inst->memories_[0];
    fp = nfp;
    // The operand stack starts right above the locals, which is why branch heights counted from fp
    // include them.
    sp = fp + c.num_locals;
    pc = c.ops.data();
    NEXT;
  }
  leave_frame : {
    // Back to the caller with the top `keep_n` values.
    if (keep_n && fp != sp - keep_n) std::memmove(fp, sp - keep_n, keep_n * sizeof(std::uint64_t));
    // fp is where the caller had put the first argument, so for the caller the results have taken
    // the place of the arguments. If its 2 arguments lay in slots 8 and 9 and there is 1 result,
    // that is now in slot 8 and sp is at slot 9.
    sp = fp + keep_n;
    --s.depth_;
    // The entry frame is done and its results lie at base, as run promises.
    if (frames.empty()) return {};
    const Frame f = frames.back();
    frames.pop_back();
    cur = f.func;
    pc = f.pc;
    fp = f.fp;
    // Everything that depends on the function must be restored with it: the caller can be from
    // another instance than the callee, and its ops index that instance's globals, tables and
    // functions.
    inst = cur->instance;
    mem = inst->memories_.empty() ? nullptr : inst->memories_[0];
    NEXT;
  }
  }
}

#undef o
#undef NEXT

// Runs a host function with its arguments on top of the stack; the new top, or null with
// the host's message.
std::uint64_t* Interp::host_call(Store& s, Instance* inst, FuncInst* g, std::uint64_t* sp,
                                 std::string& error) {
  const std::size_t np = g->type.params.size();
  const std::size_t nr = g->type.results.size();
  // Host functions mostly take and return a few values: those need no allocation.
  constexpr std::size_t kInline = 8;
  // One array serves both directions: the arguments come first and the results follow directly
  // after them, which is why it has room for twice the inline count.
  Value inline_values[2 * kInline];
  std::vector<Value> more_values;
  Value* values = inline_values;
  // Either count above 8 moves everything to the vector. With 9 parameters and 1 result it holds
  // 10 values, and the inline array is left alone.
  if (np > kInline || nr > kInline) {
    more_values.resize(np + nr);
    values = more_values.data();
  }
  // Both spans point into the chosen storage, so the vector must not be resized from here on.
  const std::span<Value> args(values, np);
  const std::span<Value> results(values + np, nr);
  // The first argument lies deepest. With 2 parameters, argument 0 comes from sp[-2] and argument
  // 1 from sp[-1]. The slot holds bits alone, so the type is added from the signature.
  for (std::size_t i = 0; i < np; ++i)
    args[i] = Value{g->type.params[i],
                    sp[-static_cast<std::ptrdiff_t>(np) + static_cast<std::ptrdiff_t>(i)]};
  // The arguments have been copied out, so their slots are free from here on, and the results will
  // be written from the same place.
  sp -= np;
  // The result types are filled in before the call, so the host finds each result already marked
  // with the type that the signature asks for.
  for (std::size_t i = 0; i < results.size(); ++i) results[i].type = g->type.results[i];
  // While the host function runs, the store's top is the first free slot, given as an index from
  // the start of the stack. The live slots of the waiting wasm frames all lie below it. The old
  // value is put back before the outcome is looked at, so an error restores it as well.
  const std::size_t saved_top = s.stack_top_;
  s.stack_top_ = static_cast<std::size_t>(sp - s.stack_.get());
  // Gives the host access to the store and to the calling instance, which is null when run was
  // started on the host function itself.
  Caller caller(s, inst);
  auto r = (*g->host)(caller, args, results);
  s.stack_top_ = saved_top;
  if (!r) {
    error = r.error();
    return nullptr;
  }
  // There may be more results than arguments, so the slots freed above need not be enough. The
  // room is tested before the first write, so nothing goes past the end of the stack.
  if (static_cast<std::size_t>(s.stack_.get() + kMaxValueStack - sp) < results.size()) {
    error = "call stack exhausted";
    return nullptr;
  }
  // Results are pushed in order, so the last one ends on top, as after a wasm call. Only the bits
  // go back to the stack.
  for (const Value& v : results) *sp++ = v.bits;
  return sp;
}

}  // namespace morvane::wasm
