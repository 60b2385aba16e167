/*
 * Turns one commit-graph file, or a chain of them, into tables in which a commit is known by its
 * position. Both ways of loading pass each layer's bytes to read_layer, which checks the sizes and
 * sets the raw pointers that later lookups follow. Positions run on from layer to layer, base
 * first, so a lookup by position first asks layer_of for the layer and the row in it. A walk can
 * enter with find, move on through the parent positions from node, and ask may_have_changed with
 * keys from keys_for. A damaged main table rejects the graph; unusable filters only make the
 * answer "may have changed".
 */
#include "commit_graph.hpp"
#include "git_library.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

namespace quarnel::history::graph {

namespace {

// Stands in the parent field of a commit without parents. read_layer keeps all real positions
// below it, so the two cannot be confused.
constexpr std::uint32_t kNoParent = 0x70000000;
constexpr std::uint32_t kOctopusBit = 0x80000000;
constexpr std::size_t kIdSize = 20;
// A row holds the 20-byte tree id, then the first parent at offset 20; the last 12 bytes are not
// read here.
constexpr std::size_t kCommitDataSize = kIdSize + 16;
constexpr std::size_t kBloomHeader = 12;
// More layers than any repository keeps; a longer chain file is taken as damaged.
constexpr std::size_t kMaxLayers = 64;

// Reads byte by byte, so p needs no alignment. The widening to 32 bits comes before the shift
// because a byte of 0x80 or more shifted by 24 would not fit an int. Bytes 00 00 01 02 give 258.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}
std::uint64_t be64(const std::uint8_t* p) { return (std::uint64_t{be32(p)} << 32) | be32(p + 4); }

// r must lie in 1 to 31: with 0 the right shift would be by 32, which is undefined.
std::uint32_t rotl(std::uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

// A read-only mapping of a whole file, unmapped on destruction. Git replaces graph files by
// rename and never rewrites one in place, so the mapped bytes stay put.
class Mapped {
 public:
  static std::optional<Mapped> open(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting when the path is a FIFO; the S_ISREG test below then
    // turns it away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<Mapped> out;
    // An empty file is refused here because mmap does not accept a length of zero.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      void* p =
          ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED)
        out.emplace(
            Mapped(static_cast<const std::uint8_t*>(p), static_cast<std::size_t>(st.st_size)));
    }
    ::close(fd);
    // The mapping stays valid after the descriptor is closed.
    return out;
  }
  // Clearing the source leaves one owner, so the region is unmapped once.
  Mapped(Mapped&& o) noexcept : data_(o.data_), size_(o.size_) { o.data_ = nullptr; }
  Mapped& operator=(Mapped&&) = delete;
  ~Mapped() {
    if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
  }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  Mapped(const std::uint8_t* d, std::size_t n) : data_(d), size_(n) {}
  const std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace

// The raw pointers below point into file or bytes of the same object. Layers are therefore held by
// unique_ptr and stay where they are when the graph moves; moving a short string could move its
// characters and leave the pointers dangling.
struct CommitGraph::Layer {
  std::optional<Mapped> file;  // a layer read from disk
  std::string bytes;           // or one given in memory
  std::uint32_t count = 0;
  std::uint32_t base = 0;  // commits in the layers below
  const std::uint8_t* fanout = nullptr;
  const std::uint8_t* ids = nullptr;
  const std::uint8_t* commits = nullptr;
  const std::uint8_t* bloom_index = nullptr;  // null without filters
  const std::uint8_t* bloom_data = nullptr;   // after the header
  std::size_t bloom_size = 0;
  std::uint32_t bloom_version = 0;
  std::uint32_t bloom_hashes = 0;
};

std::uint32_t murmur3(std::uint32_t seed, std::string_view data, int version) {
  constexpr std::uint32_t c1 = 0xcc9e2d51, c2 = 0x1b873593;
  const auto byte = [&](std::size_t i) -> std::uint32_t {
    const auto u = static_cast<unsigned char>(data[i]);
    // Version 1 sign-extended bytes from 0x80 up, as a plain char does on most machines.
    if (version == 1)
      return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(u)));
    return u;
  };
  std::uint32_t h = seed;
  const std::size_t blocks = data.size() / 4;
  for (std::size_t i = 0; i < blocks; ++i) {
    // In version 1 a sign-extended byte also sets all the bits above it: 0x80 as the first byte
    // makes k 0xFFFFFF80 whatever the next three are. The filters were written that way, so the OR
    // must stay as it is.
    std::uint32_t k =
        byte(4 * i) | (byte(4 * i + 1) << 8) | (byte(4 * i + 2) << 16) | (byte(4 * i + 3) << 24);
    k *= c1;
    k = rotl(k, 15);
    k *= c2;
    h ^= k;
    h = rotl(h, 13) * 5 + 0xe6546b64;
  }
  const std::size_t tail = blocks * 4;
  std::uint32_t k1 = 0;
  // Takes the 1 to 3 bytes left after the whole blocks. With 6 bytes, tail is 4 and case 2 mixes
  // in bytes 5 and 4; a multiple of four skips the switch.
  switch (data.size() & 3) {
    case 3:
      k1 ^= byte(tail + 2) << 16;
      [[fallthrough]];
    case 2:
      k1 ^= byte(tail + 1) << 8;
      [[fallthrough]];
    case 1:
      k1 ^= byte(tail);
      k1 *= c1;
      k1 = rotl(k1, 15);
      k1 *= c2;
      h ^= k1;
  }
  h ^= static_cast<std::uint32_t>(data.size());
  h ^= h >> 16;
  h *= 0x85ebca6b;
  h ^= h >> 13;
  h *= 0xc2b2ae35;
  h ^= h >> 16;
  return h;
}

BloomKey bloom_key(std::string_view path, int version) {
  return {murmur3(0x293ae76f, path, version), murmur3(0x7e646e2c, path, version)};
}

bool bloom_may_contain(std::span<const std::uint8_t> filter, const BloomKey& key,
                       std::uint32_t hashes) {
  const std::uint64_t bits = std::uint64_t{filter.size()} * 8;
  if (bits == 0) return true;
  for (std::uint32_t i = 0; i < hashes; ++i) {
    // The sum wraps at 32 bits before the modulo, and the order matters for matching the writer's
    // bits. With 10 filter bytes (80 bits), hash0 100 and hash1 7, the first two probes are bits
    // 20 and 27: byte 2 bit 4, and byte 3 bit 3. One clear bit proves the path absent; all set may
    // still be chance.
    const std::uint64_t bit = static_cast<std::uint32_t>(key.hash0 + i * key.hash1) % bits;
    if ((filter[bit / 8] & (1u << (bit % 8))) == 0) return false;
  }
  return true;
}

namespace {

// The layer in its storage, checked chunk by chunk so that every later read stays inside it.
std::unique_ptr<CommitGraph::Layer> on_disk(Mapped file) {
  auto layer = std::make_unique<CommitGraph::Layer>();
  layer->file.emplace(std::move(file));
  return layer;
}

// Fills the pointers of a layer whose storage is already in place, and returns it, or null when a
// check fails, which frees the storage too. `base` is the number of commits in the layers below.
std::unique_ptr<CommitGraph::Layer> read_layer(std::unique_ptr<CommitGraph::Layer> layer,
                                               std::uint32_t base) {
  const std::uint8_t* d = layer->file ? layer->file->data()
                                      : reinterpret_cast<const std::uint8_t*>(layer->bytes.data());
  const std::size_t n = layer->file ? layer->file->size() : layer->bytes.size();
  layer->base = base;
  // The length test comes first, so that the header bytes up to d[6] exist before they are read.
  if (n < 8 || std::memcmp(d, "CGPH", 4) != 0 || d[4] != 1 || d[5] != 1) return nullptr;
  const std::size_t chunks = d[6];
  // The table has one more row than there are chunks, and the extra row tells where the last chunk
  // ends. Three chunks need 8 + 4 * 12 = 56 bytes.
  if (8 + (chunks + 1) * 12 > n) return nullptr;
  std::size_t ids_size = 0, commits_size = 0, index_size = 0, bloom_size = 0;
  const std::uint8_t* bloom = nullptr;
  for (std::size_t i = 0; i < chunks; ++i) {
    const std::uint8_t* row = d + 8 + i * 12;
    // Offsets sit 4 bytes into a 12-byte row, so row + 16 is the next row's offset, where this
    // chunk ends.
    const std::uint64_t start = be64(row + 4), end = be64(row + 16);
    if (start > end || end > n) return nullptr;
    const std::uint8_t* at = d + start;
    const std::size_t size = static_cast<std::size_t>(end - start);
    // A fanout of another size is passed over, which leaves the pointer null and fails the test
    // after the loop. Chunks with other names are ignored.
    if (std::memcmp(row, "OIDF", 4) == 0 && size == 256 * 4)
      layer->fanout = at;
    else if (std::memcmp(row, "OIDL", 4) == 0)
      layer->ids = at, ids_size = size;
    else if (std::memcmp(row, "CDAT", 4) == 0)
      layer->commits = at, commits_size = size;
    else if (std::memcmp(row, "BIDX", 4) == 0)
      layer->bloom_index = at, index_size = size;
    else if (std::memcmp(row, "BDAT", 4) == 0)
      bloom = at, bloom_size = size;
  }
  if (layer->fanout == nullptr || layer->ids == nullptr || layer->commits == nullptr)
    return nullptr;
  // Entry b counts the ids whose first byte is at most b, so the entries may not fall and the last
  // is the layer's total. This also keeps the range that find searches inside the id table.
  std::uint32_t previous = 0;
  for (int b = 0; b < 256; ++b) {
    const std::uint32_t c = be32(layer->fanout + 4 * b);
    if (c < previous) return nullptr;
    previous = c;
  }
  layer->count = previous;
  // Exact sizes let any row below count be read without another check: two commits need 40 bytes
  // of ids and 72 of commit data.
  if (ids_size != std::size_t{previous} * kIdSize ||
      commits_size != std::size_t{previous} * kCommitDataSize)
    return nullptr;
  // Added in 64 bits so that the sum cannot wrap; the callers' running base then fits 32 bits as
  // well.
  if (std::uint64_t{base} + previous > kNoParent) return nullptr;
  // From here on a fault costs only the filters. A null bloom_index is the sole sign of that, so
  // the other bloom fields mean something only while it is set.
  if (layer->bloom_index != nullptr && index_size == std::size_t{previous} * 4 &&
      bloom != nullptr && bloom_size >= kBloomHeader) {
    layer->bloom_version = be32(bloom);
    layer->bloom_hashes = be32(bloom + 4);
    layer->bloom_data = bloom + kBloomHeader;
    layer->bloom_size = bloom_size - kBloomHeader;
    // An unknown version or setting cannot be read; the layer is used without filters.
    if ((layer->bloom_version != 1 && layer->bloom_version != 2) || layer->bloom_hashes == 0 ||
        layer->bloom_hashes > 32)
      layer->bloom_index = nullptr;
  } else {
    layer->bloom_index = nullptr;
  }
  return layer;
}

// Gives the info folder under objects, with a closing slash so that file names can be appended
// directly.
std::string objects_dir(git_repository* repo) {
  const char* common = lib::git().repository_commondir(repo);
  std::string dir = common != nullptr ? common : "";
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + "objects/info/";
}

}  // namespace

// Defaulted here rather than in the header, because destroying the layers needs the complete Layer
// type.
CommitGraph::CommitGraph(CommitGraph&&) noexcept = default;
CommitGraph& CommitGraph::operator=(CommitGraph&&) noexcept = default;
CommitGraph::~CommitGraph() = default;

std::optional<CommitGraph> CommitGraph::open(git_repository* repo) {
  if (repo == nullptr || lib::git().repository_is_shallow(repo) != 0) return std::nullopt;
  const std::string info = objects_dir(repo);
  CommitGraph graph;
  // A single file that can be mapped takes precedence over a chain; if it then fails its checks,
  // the chain is not tried.
  if (auto single = Mapped::open(info + "commit-graph")) {
    auto layer = read_layer(on_disk(std::move(*single)), 0);
    if (!layer) return std::nullopt;
    graph.m_layers.push_back(std::move(layer));
    return graph;
  }
  std::ifstream chain(info + "commit-graphs/commit-graph-chain");
  if (!chain) return std::nullopt;
  std::uint32_t base = 0;
  for (std::string line; std::getline(chain, line);) {
    // Each line becomes part of a file name, so it must be exactly 40 lowercase hex digits. A
    // blank line also rejects the chain.
    if (line.size() != 2 * kIdSize || !std::all_of(line.begin(), line.end(), [](char c) {
          return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        }))
      return std::nullopt;
    if (graph.m_layers.size() == kMaxLayers) return std::nullopt;
    auto file = Mapped::open(info + "commit-graphs/graph-" + line + ".graph");
    if (!file) return std::nullopt;
    auto layer = read_layer(on_disk(std::move(*file)), base);
    if (!layer) return std::nullopt;
    base += layer->count;
    graph.m_layers.push_back(std::move(layer));
  }
  if (graph.m_layers.empty()) return std::nullopt;
  return graph;
}

std::optional<CommitGraph> CommitGraph::from_bytes(std::span<const std::string> layers) {
  if (layers.empty() || layers.size() > kMaxLayers) return std::nullopt;
  CommitGraph graph;
  std::uint32_t base = 0;
  for (const auto& bytes : layers) {
    auto storage = std::make_unique<Layer>();
    // Copied before read_layer runs, so its pointers refer to the layer's own bytes and not to the
    // caller's.
    storage->bytes = bytes;
    auto layer = read_layer(std::move(storage), base);
    if (!layer) return std::nullopt;
    base += layer->count;
    graph.m_layers.push_back(std::move(layer));
  }
  return graph;
}

const CommitGraph::Layer* CommitGraph::layer_of(std::uint32_t position,
                                                std::uint32_t& local) const {
  for (const auto& layer : m_layers) {
    // The first comparison keeps the subtraction from wrapping below zero. With layers of 100 and
    // 20 commits, position 105 is row 5 of the second.
    if (position >= layer->base && position - layer->base < layer->count) {
      local = position - layer->base;
      return layer.get();
    }
  }
  return nullptr;
}

std::optional<std::uint32_t> CommitGraph::find(const ObjectId& id) const {
  // Newest layer first: a commit sits in exactly one layer.
  for (auto it = m_layers.rbegin(); it != m_layers.rend(); ++it) {
    const Layer& layer = **it;
    // If the entries for 0x11 and 0x12 are 40 and 43, an id starting with 0x12 can only be in rows
    // 40 to 42. First byte 0 has no entry before it, so its range starts at 0.
    const std::uint32_t low = id[0] == 0 ? 0 : be32(layer.fanout + 4 * (id[0] - 1));
    const std::uint32_t high = be32(layer.fanout + 4 * id[0]);
    std::uint32_t lo = low, hi = high;
    while (lo < hi) {
      const std::uint32_t mid = lo + (hi - lo) / 2;
      const int c = std::memcmp(layer.ids + std::size_t{mid} * kIdSize, id.data(), kIdSize);
      if (c == 0) return layer.base + mid;
      if (c < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
  }
  return std::nullopt;
}

std::optional<ObjectId> CommitGraph::id(std::uint32_t position) const {
  std::uint32_t local = 0;
  const Layer* layer = layer_of(position, local);
  if (layer == nullptr) return std::nullopt;
  ObjectId out;
  std::memcpy(out.data(), layer->ids + std::size_t{local} * kIdSize, kIdSize);
  return out;
}

std::optional<CommitGraph::Node> CommitGraph::node(std::uint32_t position) const {
  std::uint32_t local = 0;
  const Layer* layer = layer_of(position, local);
  if (layer == nullptr) return std::nullopt;
  const std::uint8_t* row = layer->commits + std::size_t{local} * kCommitDataSize;
  Node out;
  std::memcpy(out.tree.data(), row, kIdSize);
  const std::uint32_t parent = be32(row + kIdSize);
  // Must come before the range test, which the marker would fail. A root commit yields a node
  // without a parent, whereas a bad parent yields no node at all.
  if (parent == kNoParent) return out;
  // A first parent is never an octopus index, and it must lie in this layer or below.
  if ((parent & kOctopusBit) != 0 || parent >= layer->base + layer->count) return std::nullopt;
  out.first_parent = parent;
  return out;
}

CommitGraph::PathKeys CommitGraph::keys_for(std::string_view path) {
  const bool ascii = std::all_of(path.begin(), path.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Both versions are made because the layers of one chain may differ in theirs.
  return {bloom_key(path, 1), bloom_key(path, 2), ascii};
}

bool CommitGraph::has_filters() const {
  // One layer with filters is enough; for commits in the others, may_have_changed answers true.
  return std::any_of(m_layers.begin(), m_layers.end(),
                     [](const auto& l) { return l->bloom_index != nullptr; });
}

bool CommitGraph::may_have_changed(std::uint32_t position, const PathKeys& keys) const {
  std::uint32_t local = 0;
  const Layer* layer = layer_of(position, local);
  if (layer == nullptr || layer->bloom_index == nullptr) return true;
  if (layer->bloom_version == 1 && !keys.ascii) return true;
  // The index holds each filter's end, counted from after the header, and a filter starts where
  // the one before it ended. Ends of 10, 10 and 26 give row 1 an empty filter, which counts as a
  // possible change, and row 2 the 16 bytes from 10.
  const std::uint32_t end = be32(layer->bloom_index + std::size_t{local} * 4);
  const std::uint32_t start =
      local == 0 ? 0 : be32(layer->bloom_index + std::size_t{local - 1} * 4);
  // These offsets are not checked on loading, so they are checked here before the span is made; a
  // bad pair means the filter cannot rule anything out.
  if (start > end || end > layer->bloom_size) return true;
  const std::span<const std::uint8_t> filter(layer->bloom_data + start, end - start);
  return bloom_may_contain(filter, layer->bloom_version == 1 ? keys.v1 : keys.v2,
                           layer->bloom_hashes);
}

}  // namespace quarnel::history::graph
