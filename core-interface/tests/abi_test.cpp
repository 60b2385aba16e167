// The shared library as the front end meets it: exactly the generated names exported,
// the checksums the lock file records, the contract version, and the buffer entries.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ffi_op_table.hpp"
#include "quarnel_studio_ffi.h"

namespace {

// A file that cannot be opened gives an empty list, which the size checks in the tests then
// report.
std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') out.push_back(line);
  return out;
}

// Collects standard output only. If the command cannot be started the result is empty, and the
// comparison of the exported names fails.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char chunk[4096];
    std::size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
    pclose(p);
  }
  return out;
}

TEST(Abi, ExportsExactlyTheGeneratedSet) {
  const auto expected_list = lines_of(QUARNEL_FFI_GENERATED "/ffi_exports.txt");
  const std::set<std::string> expected(expected_list.begin(), expected_list.end());
  // With every family off: 125 checksums, the contract version, 2 buffer, 2 clone, 2 free.
  EXPECT_GE(expected.size(), 132u);

  std::istringstream nm(run("nm -D --defined-only '" QUARNEL_FFI_LIBRARY "'"));
  std::set<std::string> prefixed, others;
  for (std::string line; std::getline(nm, line);) {
    const std::string name = line.substr(line.rfind(' ') + 1);
    // A local symbol the linker kept in the dynamic table (vague-linkage objects of the
    // engine's templates) is no export: lower-case types are local.
    const std::size_t type = line.rfind(' ', line.size() - name.size() - 2) + 1;
    // In "0000000000001139 T foo" the name starts at 19, and the search backwards from 17 finds
    // the space at 16, so the type letter is at 17. 'T' is kept; 't' would be skipped.
    if (type < line.size() && std::islower(static_cast<unsigned char>(line[type]))) continue;
    (name.rfind("quarnel_studio_ffi_", 0) == 0 ? prefixed : others).insert(name);
  }
  // Comparing whole sets catches a missing export as well as a surplus one.
  EXPECT_EQ(prefixed, expected);
  // Nothing of the core leaks out; the sanitizer runtime may add its own hooks.
  for (const auto& name : others) EXPECT_EQ(name.rfind("__", 0), 0u) << name;
}

TEST(Abi, ChecksumEntriesMatchTheLockFile) {
  // RTLD_NOW resolves the library's function references here, so an unresolved one fails the open
  // instead of a later call. RTLD_LOCAL keeps its names out of the lookup for other libraries.
  void* lib = dlopen(QUARNEL_FFI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  const auto locked = lines_of(QUARNEL_SOURCE_DIR "/core-interface/interface.lock");
  ASSERT_EQ(locked.size(), 125u);
  for (const auto& line : locked) {
    // "<hex> <kind>:<Class>.<name>(...": the entry's name follows from the signature.
    const std::string sig = line.substr(5);
    // "method:Workspace.tree(" splits into method, Workspace and tree, and leads to
    // quarnel_studio_ffi_checksum_method_workspace_tree. In "func:.core_version(" the class
    // between ':' and '.' is empty, so that part and its underscore are left out.
    const std::string kind = sig.substr(0, sig.find(':'));
    const std::string cls = sig.substr(kind.size() + 1, sig.find('.') - kind.size() - 1);
    const std::string op = sig.substr(sig.find('.') + 1, sig.find('(') - sig.find('.') - 1);
    std::string lower;
    for (char c : cls) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string symbol = "quarnel_studio_ffi_checksum_" +
                               (kind == "ctor" ? std::string("constructor") : kind) + "_" +
                               (lower.empty() ? "" : lower + "_") + op;
    auto* entry = reinterpret_cast<std::uint16_t (*)()>(dlsym(lib, symbol.c_str()));
    // This must stop the test, since the next line calls through the pointer.
    ASSERT_NE(entry, nullptr) << symbol;
    // The first four characters of the line are the checksum in hexadecimal.
    EXPECT_EQ(entry(), std::stoul(line.substr(0, 4), nullptr, 16)) << symbol;
  }
  auto* version =
      reinterpret_cast<std::uint32_t (*)()>(dlsym(lib, "quarnel_studio_ffi_contract_version"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 30u);
  // The library may be closed only after the last call through a pointer obtained from it.
  dlclose(lib);
}

TEST(Abi, EntriesExistExactlyForTheFamiliesTurnedOn) {
  void* lib = dlopen(QUARNEL_FFI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  std::size_t funcs = 0, methods = 0, ctors = 0;
  for (const auto& op : quarnel::ffi::tables::ops) {
    SCOPED_TRACE(op.entry);
    EXPECT_NE(dlsym(lib, op.checksum), nullptr);
    // Checks both directions: an operation turned on must have its entry, and one turned off must
    // not. The checksum above is required either way.
    EXPECT_EQ(dlsym(lib, op.entry) != nullptr, op.enabled);
    // As a std::string, kind is compared by its text and not by its address.
    const std::string kind = op.kind;
    (kind == "func" ? funcs : kind == "method" ? methods : ctors)++;
  }
  // 102 functions, 20 methods and 3 constructors make 125, the number of lines expected in the
  // lock file.
  EXPECT_EQ(funcs, 102u);
  EXPECT_EQ(methods, 20u);
  EXPECT_EQ(ctors, 3u);
  EXPECT_STREQ(quarnel::ffi::tables::ops[0].entry, "quarnel_studio_ffi_fn_func_core_version");
  dlclose(lib);
}

// Copies the text before freeing the buffer. Afterwards st.errorBuf still holds the old pointer,
// so this may be called once per failure. The free reports into a status of its own and leaves
// st.code as it was.
std::string message_of(CoreCallStatus& st) {
  std::string m(reinterpret_cast<const char*>(st.errorBuf.data), st.errorBuf.len);
  CoreCallStatus ignored{0, {0, 0, nullptr}};
  quarnel_studio_ffi_buffer_free(st.errorBuf, &ignored);
  return m;
}

TEST(Abi, BufferFromBytes) {
  CoreCallStatus st{0, {0, 0, nullptr}};
  const std::uint8_t bytes[] = {1, 2, 3};
  CoreBuffer b = quarnel_studio_ffi_buffer_from_bytes(CallerBytes{3, bytes}, &st);
  EXPECT_EQ(st.code, 0);
  EXPECT_EQ(b.capacity, 3u);
  EXPECT_EQ(b.len, 3u);
  EXPECT_EQ(std::vector<std::uint8_t>(b.data, b.data + 3), (std::vector<std::uint8_t>{1, 2, 3}));
  quarnel_studio_ffi_buffer_free(b, &st);

  // A null pointer is accepted when the length is 0. The result has capacity 0 yet a non-null data
  // pointer, and freeing it must succeed, as must freeing a buffer of zeros and null.
  CoreBuffer empty = quarnel_studio_ffi_buffer_from_bytes(CallerBytes{0, nullptr}, &st);
  EXPECT_EQ(empty.capacity, 0u);
  EXPECT_EQ(empty.len, 0u);
  EXPECT_NE(empty.data, nullptr);
  quarnel_studio_ffi_buffer_free(empty, &st);
  quarnel_studio_ffi_buffer_free(CoreBuffer{0, 0, nullptr}, &st);
  EXPECT_EQ(st.code, 0);
  EXPECT_EQ(st.errorBuf.data, nullptr);

  CoreCallStatus negative{0, {0, 0, nullptr}};
  // The length is signed, so -1 arrives as a negative number and has to be refused before it is
  // used as a size.
  CoreBuffer none = quarnel_studio_ffi_buffer_from_bytes(CallerBytes{-1, bytes}, &negative);
  EXPECT_EQ(none.data, nullptr);
  EXPECT_EQ(negative.code, 2);
  // Finding the text at position 0 makes this a test of the beginning; what follows it may vary.
  EXPECT_EQ(message_of(negative).rfind("bytes length negative or overflowed", 0), 0u);

  CoreCallStatus null{0, {0, 0, nullptr}};
  // Null with a length above 0 is an error, unlike the empty case earlier.
  none = quarnel_studio_ffi_buffer_from_bytes(CallerBytes{4, nullptr}, &null);
  EXPECT_EQ(none.data, nullptr);
  EXPECT_EQ(null.code, 2);
  EXPECT_FALSE(message_of(null).empty());
}

TEST(Abi, BufferFreeRefusesBrokenBuffers) {
  std::uint8_t byte = 0;
  struct Row {
    CoreBuffer b;
    const char* message;
  };
  // The rows cover the rule for a buffer: len is at most capacity, and null data goes with zero
  // for both.
  const Row rows[] = {
      {{4, 0, nullptr}, "buffer has no data but a non-zero capacity"},
      {{0, 4, nullptr}, "buffer has no data but a non-zero length"},
      {{1, 2, &byte}, "buffer length exceeds its capacity"},
  };
  for (const auto& row : rows) {
    CoreCallStatus st{0, {0, 0, nullptr}};
    quarnel_studio_ffi_buffer_free(row.b, &st);  // a free would crash on these pointers
    EXPECT_EQ(st.code, 2);
    EXPECT_EQ(message_of(st), row.message);
  }
}

TEST(Abi, CloneAndFreeOfTheNullHandleDoNothing) {
  CoreCallStatus st{0, {0, 0, nullptr}};
  // Handle 0 stands for no object: cloning it gives 0 again and freeing it reports no error.
  EXPECT_EQ(quarnel_studio_ffi_fn_clone_workspace(0, &st), 0u);
  EXPECT_EQ(quarnel_studio_ffi_fn_clone_readinghistory(0, &st), 0u);
  quarnel_studio_ffi_fn_free_workspace(0, &st);
  quarnel_studio_ffi_fn_free_readinghistory(0, &st);
  EXPECT_EQ(st.code, 0);
}

}  // namespace
