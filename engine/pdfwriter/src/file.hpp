#pragma once
// The file being written: objects go out as soon as they are complete, so a finished
// page costs only its offset; the cross-reference table and trailer close the file.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "morvane/parallel/pool.hpp"
#include "object.hpp"

struct XXH3_state_s;

namespace morvane::pdfw::detail {

enum class StreamData : std::uint8_t {
  Content,  // text operators: Flate when compressing, else as they are
  Binary,   // raw bytes: Flate when compressing, else ASCIIHex
  Encoded,  // already filtered (the dictionary names the filter): ASCIIHex in front when readable
  Plain,    // XML and other text kept readable for every reader: never filtered
};

// A page's compressed content, filled in when the file first compresses it, so that a
// record drawn again in a later document is not compressed again.
struct KeptDeflate {
  std::shared_ptr<const std::string> get() const {
    std::lock_guard lock(mutex);
    return deflated;
  }
  void set(std::shared_ptr<const std::string> d) {
    std::lock_guard lock(mutex);
    if (!deflated) deflated = std::move(d);
  }

 private:
  mutable std::mutex mutex;
  std::shared_ptr<const std::string> deflated;
};

// Flate at the default level.
std::string deflate(std::string_view data);
// The same with a compressor made for the call and let go after it: for what a process
// compresses once, where a compressor kept on the thread would stay for the thread's life.
std::string deflate_once(std::string_view data);
// The same at zlib's fastest level.
std::string deflate_fast(std::string_view data);
// Runs of one byte only, which costs little more than copying: for soft masks, where
// nearly everything is runs of clear and opaque.
std::string deflate_runs(std::string_view data);

// The 128-bit digest that names a file's bytes in its /ID: XXH3 (libxxhash), which reads
// a large file at about the speed of copying it. Nothing relies on its value, only on its
// following the bytes, which may come in pieces of any size.
class FileDigest {
 public:
  FileDigest();
  void write(const std::uint8_t* data, std::size_t n);
  utils::Hash128 finish() const;

 private:
  struct Free {
    void operator()(XXH3_state_s* s) const;
  };
  std::unique_ptr<XXH3_state_s, Free> state_;
};

struct DigestKey {
  std::size_t operator()(const utils::Hash128& h) const {
    return static_cast<std::size_t>(h.lo ^ (h.hi * 0x9e3779b97f4a7c15ULL));
  }
};

class File {
 public:
  explicit File(const Settings& settings);
  // A batch still being compressed refers to the file: it is not moved or copied.
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  Ref alloc();
  void write(Ref ref, const Obj& obj);
  // An object the caller serialised itself (in compact form, its limits checked).
  void write_serialized(Ref ref, std::string_view bytes);
  // `kept`, for page content: its compressed form when known already, else where to
  // keep it once made.
  void write_stream(Ref ref, Dict dict, std::string_view data, StreamData kind,
                    const std::shared_ptr<KeptDeflate>& kept = nullptr);
  // The same, taking the data over: page content queued for compression is not copied.
  void write_stream_taken(Ref ref, Dict dict, std::string&& data, StreamData kind,
                          const std::shared_ptr<KeptDeflate>& kept = nullptr);
  // Objects `build(i)` for every i below n, written as `ref_of(i)` in index order, as
  // `write` would write them one after another. Built and serialised on the workers, a
  // batch at a time: `build` is called on several threads at once, each i once. Fewer
  // than `alone` objects are built here, where small ones cost less than waking workers.
  template <class RefOf, class Build>
  void write_each(std::size_t n, RefOf&& ref_of, Build&& build, std::size_t alone = 512);
  // Compressed data written with the Flate filter whatever the settings (readable output
  // keeps it as hex text over the compressed bytes).
  void write_deflated(Ref ref, Dict dict, std::string_view deflated);

  // Writes out the objects queued behind page content: what is written next goes
  // straight into the file, as no page follows, and the page compressors are let go.
  void write_queued();
  // The bytes written so far, the queued objects written first.
  std::size_t size() {
    flush();
    return size_;
  }
  bool readable() const { return readable_; }
  bool compress() const { return compress_; }
  Limits& limits() { return limits_; }
  // Refs allocated and never written (a writer fault; the file would be unreadable).
  bool complete() const;

  // The cross-reference table and the trailer; /ID from `id_seed` and the bytes.
  std::vector<std::uint8_t> finish(Ref root, Ref info, std::string_view id_seed, bool has_seed);

 private:
  // A page's compressed content, filled in by a compressor; shared by the streams of
  // the queue with the same bytes, which are compressed once.
  struct Deflated {
    std::shared_ptr<const std::string> bytes;
    bool ready = false;
  };
  // An object waiting for the page content queued before it: its bytes, or the stream's
  // dictionary and, until compressed, its data.
  struct Queued {
    Ref ref;
    std::string bytes;
    Dict dict;
    std::string data;
    std::shared_ptr<Deflated> deflated;
    utils::Hash128 digest{};
    bool first = false;  // the one of its bytes that is compressed, kept in the cache
    std::shared_ptr<KeptDeflate> kept;
    // Plain objects queued one after another share `bytes`: each one's number and where
    // it starts in them (`ref` is then unused). A structure tree queues tens of thousands
    // of small objects, each of which cost an allocation and a queue entry of its own.
    std::vector<std::pair<std::uint32_t, std::size_t>> packed;
  };
  // Pages waiting for a compressor before the drawing waits: each is held as plain text.
  static constexpr std::size_t kAhead = 8;
  // Compresses what is queued and writes the queue out in order.
  void flush();
  // Whether what is written now must wait behind queued or compressing content.
  bool behind() const { return !queue_.empty(); }
  // Writes out the front of the queue as far as it is compressed; with `all`, waits for
  // the rest.
  void drain(bool all);
  void put_queued(Queued& q);
  static void object_head(std::string& out, Ref ref);
  // A stream object up to its data, and after it.
  void stream_head(std::string& out, Ref ref, Dict dict, std::size_t length, Limits& limits);
  static constexpr std::string_view kStreamTail = "\nendstream\nendobj\n";
  void stream_object(std::string& out, Ref ref, Dict dict, std::string_view body, Limits& limits);
  // Queues page content for compression: taken over from `owned` when given, else copied
  // from `data`.
  void queue_content(Ref ref, Dict dict, std::string_view data,
                     const std::shared_ptr<KeptDeflate>& kept, std::string* owned);
  // Names `q`'s content by `digest` and looks it up among the streams on their way and the
  // kept ones: true when found (its plain data let go); else `q` is the one compressed and
  // kept. Under the compressors' lock while they run.
  bool found_compressed(Queued& q, const utils::Hash128& digest);
  // The bytes a plain object queued behind page content goes into, its head and number
  // set: packed behind the plain objects queued just before it.
  std::string& queue_object(Ref ref, std::size_t size);
  // Whole objects one after another (`refs[k]` starting at `starts[k]` in `bytes`).
  void write_objects(std::string_view bytes, std::span<const Ref> refs,
                     std::span<const std::size_t> starts);
  // Queued in order, referred to by the compressors until done: not moved as it grows.
  std::deque<Queued> queue_;
  // Streams of the queue whose bytes are being compressed, by digest (with a cache).
  std::unordered_map<utils::Hash128, std::shared_ptr<Deflated>, DigestKey> pending_;
  void begin(Ref ref);
  void end();
  void put(std::string_view s);
  // The file in blocks: a growing single buffer would hold its old and new copies at once.
  std::vector<std::vector<std::uint8_t>> blocks_;
  std::size_t size_ = 0;
  std::string scratch_;
  std::vector<std::uint64_t> offsets_{0};
  bool readable_;
  bool compress_;
  StreamCache* stream_cache_;
  Limits limits_;
  // The compressors, on threads of their own while pages are written.
  struct Compressors;
  std::unique_ptr<Compressors> compressors_;
  Compressors* compressors();
  // Once the queue is written out no page follows: the few streams left (text maps) are
  // compressed where they are written, rather than on compressors started again for
  // them, behind which every object after them (a structure tree's) would queue.
  bool settled_ = false;
};

template <class RefOf, class Build>
void File::write_each(std::size_t n, RefOf&& ref_of, Build&& build, std::size_t alone) {
  // A thousand objects at a time: the serialised batch, which the workers allocate, stays
  // small beside the file. Objects are handed out in tasks of 64, fewer when there are
  // few of them (large ones, given a small `alone`), so that each worker gets some.
  constexpr std::size_t kBatch = 1024;
  const std::size_t kPerTask = n < 512 ? std::max<std::size_t>(n / 16, 1) : 64;
  if (n < alone) {
    for (std::size_t i = 0; i < n; ++i) write(ref_of(i), build(i));
    return;
  }
  // Each object whole, head and end included, made on the workers: the objects of a part
  // then go into the file in one piece.
  struct Part {
    std::string bytes;
    std::vector<Ref> refs;
    std::vector<std::size_t> starts;
    Limits limits;
  };
  for (std::size_t from = 0; from < n; from += kBatch) {
    const std::size_t to = std::min(n, from + kBatch);
    auto parts =
        parallel::Pool::global().map((to - from + kPerTask - 1) / kPerTask, [&](std::size_t t) {
          Part part;
          part.limits.check = limits_.check;
          const std::size_t first = from + t * kPerTask, last = std::min(to, first + kPerTask);
          for (std::size_t i = first; i < last; ++i) {
            part.refs.push_back(ref_of(i));
            part.starts.push_back(part.bytes.size());
            object_head(part.bytes, part.refs.back());
            serialize(part.bytes, build(i), readable_, part.limits);
            part.bytes += "\nendobj\n";
          }
          return part;
        });
    for (const Part& part : parts) {
      // The first limit passed in the objects' order, as writing them in turn would find.
      if (!limits_.exceeded) limits_.exceeded = part.limits.exceeded;
      write_objects(part.bytes, part.refs, part.starts);
    }
  }
}

}  // namespace morvane::pdfw::detail
