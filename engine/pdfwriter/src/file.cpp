#include "file.hpp"

#include <xxhash.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>
#include <unordered_map>

#include "morvane/parallel/pool.hpp"

namespace morvane::pdfw::detail {

namespace {

std::string_view header(PdfVersion v) {
  switch (v) {
    case PdfVersion::Pdf14:
      return "%PDF-1.4";
    case PdfVersion::Pdf15:
      return "%PDF-1.5";
    case PdfVersion::Pdf16:
      return "%PDF-1.6";
    case PdfVersion::Pdf17:
      return "%PDF-1.7";
    case PdfVersion::Pdf20:
      return "%PDF-2.0";
  }
  return "%PDF-1.7";
}

void append_decimal(std::string& out, std::uint64_t v) {
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

// "N 0 obj" and a newline, in `buf` (at least 24 bytes).
std::string_view head_of(char* buf, Ref ref) {
  const auto [end, ec] = std::to_chars(buf, buf + 16, ref.num);
  std::memcpy(end, " 0 obj\n", 7);
  return {buf, static_cast<std::size_t>(end - buf) + 7};
}

// The cross-reference table of objects at `offsets` (the first, object 0, is the free
// list's head), in one string with each entry formatted by hand: through the C library's
// formatting, parsing the format was most of the cost of a table of thousands of entries.
std::string xref_table(std::span<const std::uint64_t> offsets) {
  constexpr std::string_view kFree = "0000000000 65535 f\r\n";
  constexpr std::string_view kUsed = " 00000 n\r\n";
  std::string out = "xref\n0 ";
  append_decimal(out, offsets.size());
  out += '\n';
  out.reserve(out.size() + offsets.size() * kFree.size());
  out += kFree;
  for (std::size_t i = 1; i < offsets.size(); ++i) {
    // Ten digits, zero-filled; a larger offset keeps every digit. Made whole and appended
    // once: there is an entry per object.
    char entry[48];
    char* const digits = entry + 10;
    const auto [end, ec] = std::to_chars(digits, digits + 24, offsets[i]);
    const auto n = static_cast<std::size_t>(end - digits);
    const std::size_t pad = n < 10 ? 10 - n : 0;
    char* const start = digits - pad;
    std::memset(start, '0', pad);
    std::memcpy(end, kUsed.data(), kUsed.size());
    out.append(start, static_cast<std::size_t>(end + kUsed.size() - start));
  }
  return out;
}

void hex_lines(std::string& out, std::string_view data) {
  constexpr char kHex[] = "0123456789ABCDEF";
  out.reserve(out.size() + data.size() * 2 + data.size() / 32 + 2);
  for (std::size_t i = 0; i < data.size(); ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    out += kHex[c >> 4];
    out += kHex[c & 15];
    if (i % 32 == 31) out += '\n';
  }
  out += '>';
}

void set(Dict& d, std::string key, Obj value) {
  for (auto& [k, v] : d) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  d.emplace_back(std::move(key), std::move(value));
}

const Obj* get(const Dict& d, std::string_view key) {
  for (const auto& [k, v] : d)
    if (k == key) return &v;
  return nullptr;
}

}  // namespace

namespace {

// One compressor per thread, reset between streams: setting one up costs more than
// compressing a page's content.
struct Deflater {
  z_stream z{};
  bool ready = false;
  int level = Z_DEFAULT_COMPRESSION;
  int strategy = Z_DEFAULT_STRATEGY;
  ~Deflater() {
    if (ready) deflateEnd(&z);
  }
  z_stream* get() {
    if (!ready) {
      // Runs need no match hash: a small one makes each reset cheap (the memory level
      // sizes the hash, and the blocks, which the runs do not miss at this size).
      const int memory = strategy == Z_RLE ? 4 : 8;
      ready = deflateInit2(&z, level, Z_DEFLATED, 15, memory, strategy) == Z_OK;
    } else {
      deflateReset(&z);
    }
    return ready ? &z : nullptr;
  }
};

}  // namespace

namespace {

std::string deflate_with(Deflater& deflater, std::string_view data) {
  std::string out;
  z_stream* z = deflater.get();
  if (!z) return out;
  // zlib counts in 32 bits: feed very large inputs in pieces.
  std::size_t pos = 0;
  out.resize(std::min<std::size_t>(data.size() / 2 + 64, 1u << 20));
  std::size_t used = 0;
  int flush = Z_NO_FLUSH;
  do {
    const std::size_t chunk = std::min<std::size_t>(data.size() - pos, 1u << 30);
    z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + pos));
    z->avail_in = static_cast<uInt>(chunk);
    pos += chunk;
    flush = pos == data.size() ? Z_FINISH : Z_NO_FLUSH;
    do {
      if (used == out.size()) out.resize(out.size() * 2);
      const std::size_t room = std::min<std::size_t>(out.size() - used, 1u << 30);
      z->next_out = reinterpret_cast<Bytef*>(out.data() + used);
      z->avail_out = static_cast<uInt>(room);
      ::deflate(z, flush);
      used += room - z->avail_out;
    } while (z->avail_out == 0);
  } while (flush != Z_FINISH);
  out.resize(used);
  return out;
}

}  // namespace

namespace {

// A page content's name in the stream cache.
utils::Hash128 content_digest(std::string_view data) {
  utils::StableHasher h;
  h.write(data);
  return h.finish128();
}

}  // namespace

// A file's page compressors, each on a thread of its own taking the queue's streams in
// turn: a compressor holds a quarter of a megabyte, and one on every worker would hold more
// than most files being written; a few, working while the next pages are drawn, keep up
// with the drawing.
struct File::Compressors {
  static constexpr std::size_t kCount = 2;
  struct Job {
    Queued* q;
    std::shared_ptr<Deflated> out;
  };
  // The file whose streams these are: a stream it keeps (`File::stream_cache_`) is
  // named by its digest, taken here rather than while the pages are drawn, and looked
  // up under `mutex` among the file's streams on their way (`File::pending_`) and the
  // kept ones.
  File* file = nullptr;
  std::mutex mutex;
  std::condition_variable work, done;
  std::deque<Job> jobs;
  bool stop = false;
  std::exception_ptr error;
  std::array<Deflater, kCount> deflaters;
  std::vector<std::thread> threads;

  // Another compressor, while there are fewer than kCount; false when no thread is to be
  // had.
  bool add_thread() {
    if (threads.size() >= kCount) return false;
    try {
      threads.emplace_back([this, &d = deflaters[threads.size()]] { run(d); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  void run(Deflater& deflater) {
    std::unique_lock lock(mutex);
    for (;;) {
      work.wait(lock, [&] { return stop || !jobs.empty(); });
      if (jobs.empty()) return;
      take_one(deflater, lock);
    }
  }

  // Compresses the first job waiting: `lock` holds `mutex` on the way in and out.
  void take_one(Deflater& deflater, std::unique_lock<std::mutex>& lock) {
    Job job = std::move(jobs.front());
    jobs.pop_front();
    lock.unlock();
    std::shared_ptr<const std::string> made;
    std::exception_ptr failed;
    try {
      if (file->stream_cache_ != nullptr) {
        const utils::Hash128 digest = content_digest(job.q->data);
        lock.lock();
        if (file->found_compressed(*job.q, digest)) {
          done.notify_all();
          return;
        }
        lock.unlock();
      }
      made = std::make_shared<const std::string>(deflate_with(deflater, job.q->data));
    } catch (...) {
      failed = std::current_exception();
    }
    lock.lock();
    if (failed && !error) error = failed;
    job.out->bytes = std::move(made);
    job.out->ready = true;
    // Let go at once: the plain page is not needed once compressed.
    std::string().swap(job.q->data);
    done.notify_all();
  }

  // The writer's own, for the jobs it takes itself while it waits for the last pages.
  Deflater writer;
  ~Compressors() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    work.notify_all();
    for (auto& t : threads) t.join();
  }
};

std::string deflate(std::string_view data) {
  thread_local Deflater deflater;
  return deflate_with(deflater, data);
}

std::string deflate_once(std::string_view data) {
  Deflater deflater;
  return deflate_with(deflater, data);
}

std::string deflate_fast(std::string_view data) {
  thread_local Deflater deflater{.level = Z_BEST_SPEED};
  return deflate_with(deflater, data);
}

std::string deflate_runs(std::string_view data) {
  thread_local Deflater deflater{.level = Z_BEST_SPEED, .strategy = Z_RLE};
  return deflate_with(deflater, data);
}

void FileDigest::Free::operator()(XXH3_state_s* s) const { XXH3_freeState(s); }

FileDigest::FileDigest() : state_(XXH3_createState()) {
  if (state_) XXH3_128bits_reset(state_.get());
}

void FileDigest::write(const std::uint8_t* data, std::size_t n) {
  if (state_) XXH3_128bits_update(state_.get(), data, n);
}

utils::Hash128 FileDigest::finish() const {
  if (!state_) return {};
  const XXH128_hash_t h = XXH3_128bits_digest(state_.get());
  return {h.low64, h.high64};
}

namespace {

constexpr std::size_t kBlock = 64 << 10;
// The size of the file finished last in this process. The next one mostly comes close (a
// document exported again), so the first block is reserved at about that size once: a
// file that fits is handed back as it is, neither copied nor grown into fresh pages.
std::atomic<std::size_t> g_last_file_size{0};
constexpr std::size_t kMaxFirstBlock = 64 << 20;

}  // namespace

File::File(const Settings& settings)
    : readable_(settings.readable),
      compress_(settings.compress && !settings.readable),
      stream_cache_(settings.stream_cache) {
  const std::size_t last = g_last_file_size.load(std::memory_order_relaxed);
  blocks_.emplace_back();
  blocks_.back().reserve(std::clamp(last + last / 8, kBlock, kMaxFirstBlock));
  limits_.check = settings.conformance.version() == PdfVersion::Pdf14;
  put(header(settings.conformance.version()));
  // A comment of high bytes tells transfer programs the file is binary.
  put("\n%\xE2\xE3\xCF\xD3\n");
}

void File::put(std::string_view s) {
  size_ += s.size();
  while (!s.empty()) {
    if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
      blocks_.emplace_back();
      blocks_.back().reserve(std::max(kBlock, s.size()));
    }
    auto& b = blocks_.back();
    const std::size_t n = std::min(s.size(), b.capacity() - b.size());
    // As bytes, so the copy is one block move rather than a converting loop.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    b.insert(b.end(), bytes, bytes + n);
    s.remove_prefix(n);
  }
}

Ref File::alloc() {
  offsets_.push_back(0);
  return Ref{static_cast<std::uint32_t>(offsets_.size() - 1)};
}

bool File::complete() const {
  std::vector<bool> written(offsets_.size());
  for (std::size_t i = 1; i < offsets_.size(); ++i) written[i] = offsets_[i] != 0;
  for (const auto& q : queue_) {
    if (q.ref.num < written.size()) written[q.ref.num] = true;
    for (const auto& [num, at] : q.packed)
      if (num < written.size()) written[num] = true;
  }
  return std::all_of(written.begin() + 1, written.end(), [](bool w) { return w; });
}

void File::begin(Ref ref) {
  if (ref.num < offsets_.size()) offsets_[ref.num] = size_;
  char buf[32];
  put(head_of(buf, ref));
}

void File::end() { put("\nendobj\n"); }

std::string& File::queue_object(Ref ref, std::size_t size) {
  // Packs stay small beside the file: one grows by doubling, each step copying what it has.
  constexpr std::size_t kPack = std::size_t{64} << 10;
  if (queue_.back().packed.empty() || queue_.back().bytes.size() + size > kPack) {
    Queued& q = queue_.emplace_back();
    q.bytes.reserve(size);
  }
  Queued& q = queue_.back();
  q.packed.emplace_back(ref.num, q.bytes.size());
  object_head(q.bytes, ref);
  return q.bytes;
}

void File::write_objects(std::string_view bytes, std::span<const Ref> refs,
                         std::span<const std::size_t> starts) {
  if (refs.empty()) return;
  if (behind()) {
    Queued& q = queue_.emplace_back();
    q.bytes.assign(bytes);
    for (std::size_t k = 0; k < refs.size() && k < starts.size(); ++k)
      q.packed.emplace_back(refs[k].num, starts[k]);
    return;
  }
  for (std::size_t k = 0; k < refs.size() && k < starts.size(); ++k)
    if (refs[k].num < offsets_.size()) offsets_[refs[k].num] = size_ + starts[k];
  put(bytes);
}

void File::write(Ref ref, const Obj& obj) {
  if (behind()) {
    std::string& bytes = queue_object(ref, 64);
    serialize(bytes, obj, readable_, limits_);
    bytes += "\nendobj\n";
    return;
  }
  begin(ref);
  scratch_.clear();
  serialize(scratch_, obj, readable_, limits_);
  put(scratch_);
  end();
}

void File::write_serialized(Ref ref, std::string_view bytes) {
  if (behind()) {
    std::string& queued = queue_object(ref, bytes.size() + 32);
    queued += bytes;
    queued += "\nendobj\n";
    return;
  }
  begin(ref);
  put(bytes);
  end();
}

void File::write_stream_taken(Ref ref, Dict dict, std::string&& data, StreamData kind,
                              const std::shared_ptr<KeptDeflate>& kept) {
  if (!(compress_ && kind == StreamData::Content)) {
    write_stream(ref, std::move(dict), std::string_view(data), kind, kept);
    return;
  }
  const std::string_view view = data;
  queue_content(ref, std::move(dict), view, kept, &data);
}

void File::queue_content(Ref ref, Dict dict, std::string_view data,
                         const std::shared_ptr<KeptDeflate>& kept, std::string* owned) {
  // Page content is compressed on the file's compressors; what is written meanwhile waits
  // behind it, so the file keeps the order of the calls.
  set(dict, "Filter", name("FlateDecode"));
  // The limits are checked now, as an object written at once would be; unchecked,
  // writing the dictionary out would only be thrown away.
  if (limits_.check) {
    Dict probe = dict;
    set(probe, "Length", Obj{data.size()});
    scratch_.clear();
    serialize(scratch_, Obj{std::move(probe)}, readable_, limits_);
  }
  Queued& q = queue_.emplace_back();
  q.ref = ref;
  q.dict = std::move(dict);
  q.deflated = std::make_shared<Deflated>();
  if (kept) q.deflated->bytes = kept->get();
  if (q.deflated->bytes) {
    // A replayed page's, compressed already: neither digest nor compression.
    q.deflated->ready = true;
    drain(false);
    return;
  }
  q.data = owned != nullptr ? std::move(*owned) : std::string(data);
  q.kept = kept;
  Compressors* c = settled_ ? nullptr : compressors();
  if (c != nullptr) {
    // Digest, lookup and compression on a compressor: hashing each page's content here
    // cost the drawing about as much as a tenth of a tagged page's conversion.
    {
      std::lock_guard lock(c->mutex);
      c->jobs.push_back({&q, q.deflated});
      // The second compressor once a page waits behind another: an export after an edit
      // compresses a page or two, and starting it then would cost more than it saves.
      if (c->jobs.size() > 1) (void)c->add_thread();
    }
    c->work.notify_one();
    drain(false);
    return;
  }
  // No thread to be had, or none wanted: compressed here, unless the cache has it.
  if (stream_cache_ == nullptr || !found_compressed(q, content_digest(q.data))) {
    q.deflated->bytes = std::make_shared<const std::string>(deflate(q.data));
    q.deflated->ready = true;
    std::string().swap(q.data);
  }
  drain(false);
}

bool File::found_compressed(Queued& q, const utils::Hash128& digest) {
  q.digest = digest;
  if (auto it = pending_.find(digest); it != pending_.end()) {
    // The same bytes on their way already: the queue waits for those.
    q.deflated = it->second;
  } else if (auto found = stream_cache_->find(digest)) {
    q.deflated->bytes = std::move(found);
    q.deflated->ready = true;
  } else {
    q.first = true;
    pending_.emplace(digest, q.deflated);
    return false;
  }
  std::string().swap(q.data);
  return true;
}

void File::write_stream(Ref ref, Dict dict, std::string_view data, StreamData kind,
                        const std::shared_ptr<KeptDeflate>& kept) {
  if (compress_ && kind == StreamData::Content) {
    queue_content(ref, std::move(dict), data, kept, nullptr);
    return;
  }
  std::string encoded;
  std::string_view body = data;
  switch (kind) {
    case StreamData::Content:
    case StreamData::Binary:
      if (compress_) {
        encoded = deflate(data);
        body = encoded;
        set(dict, "Filter", name("FlateDecode"));
      } else if (kind == StreamData::Binary) {
        hex_lines(encoded, data);
        body = encoded;
        set(dict, "Filter", name("ASCIIHexDecode"));
      }
      break;
    case StreamData::Encoded:
      if (readable_) {
        hex_lines(encoded, data);
        body = encoded;
        Array filters{name("ASCIIHexDecode")};
        Array parms{Obj{}};
        if (const Obj* f = get(dict, "Filter")) {
          if (const auto* a = std::get_if<Array>(&f->v)) {
            filters.insert(filters.end(), a->begin(), a->end());
          } else {
            filters.push_back(*f);
          }
        }
        if (const Obj* p = get(dict, "DecodeParms")) {
          if (const auto* a = std::get_if<Array>(&p->v)) {
            parms.insert(parms.end(), a->begin(), a->end());
          } else {
            parms.push_back(*p);
          }
        } else {
          parms.resize(filters.size());
        }
        parms.resize(filters.size());
        set(dict, "Filter", std::move(filters));
        set(dict, "DecodeParms", std::move(parms));
      }
      break;
    case StreamData::Plain:
      break;
  }
  if (behind()) {
    std::string bytes;
    stream_object(bytes, ref, std::move(dict), body, limits_);
    queue_.push_back({ref, std::move(bytes), {}, {}, {}, {}, false, {}, {}});
    return;
  }
  scratch_.clear();
  stream_object(scratch_, ref, std::move(dict), body, limits_);
  if (ref.num < offsets_.size()) offsets_[ref.num] = size_;
  put(scratch_);
}

void File::object_head(std::string& out, Ref ref) {
  char buf[32];
  out += head_of(buf, ref);
}

void File::stream_head(std::string& out, Ref ref, Dict dict, std::size_t length, Limits& limits) {
  set(dict, "Length", Obj{length});
  object_head(out, ref);
  serialize(out, Obj{std::move(dict)}, readable_, limits);
  out += "\nstream\n";
}

void File::stream_object(std::string& out, Ref ref, Dict dict, std::string_view body,
                         Limits& limits) {
  stream_head(out, ref, std::move(dict), body.size(), limits);
  out += body;
  out += kStreamTail;
}

void File::put_queued(Queued& q) {
  if (!q.packed.empty()) {
    for (const auto& [num, at] : q.packed)
      if (num < offsets_.size()) offsets_[num] = size_ + at;
    put(q.bytes);
    return;
  }
  if (q.ref.num < offsets_.size()) offsets_[q.ref.num] = size_;
  if (!q.deflated) {
    put(q.bytes);
    return;
  }
  const std::shared_ptr<const std::string>& deflated = q.deflated->bytes;
  if (q.kept) q.kept->set(deflated);
  // The compressed body goes into the file as it is, not through the scratch string.
  Limits checked = limits_;  // already checked when queued
  scratch_.clear();
  stream_head(scratch_, q.ref, std::move(q.dict), deflated->size(), checked);
  put(scratch_);
  put(*deflated);
  put(kStreamTail);
}

File::Compressors* File::compressors() {
  if (compressors_) return compressors_.get();
  auto made = std::make_unique<Compressors>();
  made->file = this;
  if (!made->add_thread()) return nullptr;
  compressors_ = std::move(made);
  return compressors_.get();
}

void File::drain(bool all) {
  Compressors* c = compressors_.get();
  std::unique_lock<std::mutex> lock;
  if (c != nullptr) lock = std::unique_lock(c->mutex);
  // Pages waiting as plain text beyond the few being compressed: the drawing waits.
  std::size_t waiting = c != nullptr ? c->jobs.size() : 0;
  while (!queue_.empty()) {
    Queued& q = queue_.front();
    if (q.deflated && !q.deflated->ready) {
      if (!all && waiting <= kAhead) break;
      // At the end the writer compresses what no compressor took yet rather than wait
      // for one to come round to it: after an edit that is the one page drawn again, and
      // a thread just started may take longer to run than the page to compress.
      while (all && !q.deflated->ready && !c->jobs.empty()) c->take_one(c->writer, lock);
      c->done.wait(lock, [&] { return q.deflated->ready; });
      waiting = c->jobs.size();
    }
    if (c != nullptr && c->error) {
      // What failed is passed on; the compressors, which refer to the queue, stop first.
      const std::exception_ptr error = std::exchange(c->error, nullptr);
      lock.unlock();
      compressors_.reset();
      queue_.clear();
      pending_.clear();
      std::rethrow_exception(error);
    }
    // Kept and no longer on its way in one step under the lock the compressors look
    // streams up under: a stream of the same bytes finds it one place or the other.
    if (q.first) {
      stream_cache_->keep(q.digest, q.deflated->bytes);
      pending_.erase(q.digest);
      q.first = false;
    }
    // The compressors touch only streams not ready, and their data: the rest is ours.
    if (lock.owns_lock()) lock.unlock();
    put_queued(q);
    queue_.pop_front();
    if (c != nullptr) lock.lock();
  }
}

void File::write_queued() {
  flush();
  compressors_.reset();
  settled_ = true;
}

void File::flush() { drain(true); }

File::~File() {
  // The compressors refer to the queue: stopped before it goes.
  compressors_.reset();
}

void File::write_deflated(Ref ref, Dict dict, std::string_view deflated) {
  set(dict, "Filter", name("FlateDecode"));
  write_stream(ref, std::move(dict), deflated, StreamData::Encoded);
}

std::vector<std::uint8_t> File::finish(Ref root, Ref info, std::string_view id_seed,
                                       bool has_seed) {
  write_queued();
  const std::uint64_t xref = size_;
  put(xref_table(offsets_));
  // The first /ID element names the document (stable across versions of one document),
  // the second this file's bytes.
  // Without a seed both elements hash the same bytes: they are hashed once.
  // A file of several blocks is copied into one buffer as well. The copy and the hash
  // read the same blocks: for a large file, each on a thread of its own (the copy where
  // the map starts); a small one is done with before a worker would be awake.
  constexpr std::size_t kHashBeside = 1 << 20;
  std::vector<std::uint8_t> file;
  const bool gather = blocks_.size() > 1;
  utils::Hash128 content_hash{};
  const auto hash = [&] {
    FileDigest content;
    for (const auto& b : blocks_) content.write(b.data(), b.size());
    content_hash = content.finish();
  };
  const auto copy = [&] {
    // Room for the trailer too, which comes after the hash.
    file.reserve(size_ + 512);
    for (const auto& b : blocks_) file.insert(file.end(), b.begin(), b.end());
  };
  if (gather && size_ >= kHashBeside) {
    (void)parallel::Pool::global().map(2, [&](std::size_t task) {
      task == 1 ? hash() : copy();
      return true;
    });
  } else {
    hash();
    if (gather) copy();
  }
  if (gather) {
    // Let go once both have read them.
    for (auto& b : blocks_) std::vector<std::uint8_t>().swap(b);
    blocks_.clear();
  }
  utils::Hash128 seed_hash = content_hash;
  if (has_seed) {
    utils::StableHasher seed;
    seed.write_str(id_seed);
    seed_hash = seed.finish128();
  }
  auto bytes = [](utils::Hash128 h) {
    std::string s(16, '\0');
    for (int i = 0; i < 8; ++i) {
      s[i] = static_cast<char>(h.lo >> (8 * i));
      s[8 + i] = static_cast<char>(h.hi >> (8 * i));
    }
    return s;
  };
  Dict trailer{{"Size", Obj{offsets_.size()}},
               {"Root", root},
               {"Info", info},
               {"ID", Array{Str{bytes(seed_hash), true}, Str{bytes(content_hash), true}}}};
  scratch_ = "trailer\n";
  serialize(scratch_, Obj{std::move(trailer)}, readable_, limits_);
  scratch_ += "\nstartxref\n";
  append_decimal(scratch_, xref);
  scratch_ += "\n%%EOF\n";
  if (gather) {
    size_ += scratch_.size();
    const auto* tail = reinterpret_cast<const std::uint8_t*>(scratch_.data());
    file.insert(file.end(), tail, tail + scratch_.size());
    g_last_file_size.store(size_, std::memory_order_relaxed);
    return file;
  }
  put(scratch_);
  g_last_file_size.store(size_, std::memory_order_relaxed);
  if (blocks_.size() == 1) {
    file = std::move(blocks_.front());
    blocks_.clear();
    // Room reserved for a much larger file is given back.
    if (file.capacity() - file.size() > file.size() + kBlock) file.shrink_to_fit();
    return file;
  }
  // The trailer began a block of its own.
  file.reserve(size_);
  for (auto& b : blocks_) {
    file.insert(file.end(), b.begin(), b.end());
    std::vector<std::uint8_t>().swap(b);
  }
  blocks_.clear();
  return file;
}

}  // namespace morvane::pdfw::detail
