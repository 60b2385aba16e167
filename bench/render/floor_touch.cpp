// The least a render of FILE must do, as a program of its own: read the text, write one
// record for each node of a minimal tree and write the page's bytes out. Run by
// floor_bench.cpp, which counts the nodes and the page's size.
//
// Usage: quarnel-render-floor-touch FILE NODES BYTES

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Kind, three links to the parent, first child and next sibling as indices, and where in
// the text the node stands: less than any tree that can be walked and written needs.
struct Record {
  std::uint32_t kind;
  std::uint32_t parent;
  std::uint32_t first;
  std::uint32_t next;
  std::uint64_t offset;
  std::uint64_t length;
};
static_assert(sizeof(Record) == 32);

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: quarnel-render-floor-touch FILE NODES BYTES\n");
    return 2;
  }
  const std::size_t nodes = std::strtoull(argv[2], nullptr, 10);
  const std::size_t bytes = std::strtoull(argv[3], nullptr, 10);
  const int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  const off_t end = ::lseek(fd, 0, SEEK_END);
  if (end <= 0 || ::lseek(fd, 0, SEEK_SET) != 0) return 1;
  const auto size = static_cast<std::size_t>(end);
  std::unique_ptr<char[]> text(new (std::nothrow) char[size]);
  if (!text) return 1;
  for (std::size_t at = 0; at < size;) {
    const ssize_t n = ::read(fd, text.get() + at, size - at);
    if (n <= 0) return 1;
    at += static_cast<std::size_t>(n);
  }
  ::close(fd);

  // Each node takes the next stretch of the text, so that the records depend on it.
  std::unique_ptr<Record[]> tree(new (std::nothrow) Record[nodes]);
  if (!tree) return 1;
  const std::size_t span = nodes ? size / nodes + 1 : 0;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < nodes; ++i) {
    const std::size_t offset = (i * span) % size;
    tree[i] = {static_cast<std::uint8_t>(text[offset]),
               static_cast<std::uint32_t>(i / 2),
               static_cast<std::uint32_t>(i + 1),
               static_cast<std::uint32_t>(i + 2),
               offset,
               span};
    sum += tree[i].kind;
  }

  // The page: the text's bytes again, up to its size.
  std::unique_ptr<char[]> page(new (std::nothrow) char[bytes + 1]);
  if (!page) return 1;
  for (std::size_t at = 0; at < bytes;) {
    const std::size_t n = bytes - at < size ? bytes - at : size;
    std::memcpy(page.get() + at, text.get(), n);
    at += n;
  }
  if (bytes > 0) page[0] = static_cast<char>(page[0] ^ (sum & 1));
  return write_all(1, page.get(), bytes) ? 0 : 1;
}
