#include "file.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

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
  ~Deflater() {
    if (ready) deflateEnd(&z);
  }
  z_stream* get() {
    if (!ready) {
      ready = deflateInit(&z, Z_DEFAULT_COMPRESSION) == Z_OK;
    } else {
      deflateReset(&z);
    }
    return ready ? &z : nullptr;
  }
};

}  // namespace

std::string deflate(std::string_view data) {
  std::string out;
  thread_local Deflater deflater;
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

File::File(const Settings& settings)
    : readable_(settings.readable),
      compress_(settings.compress && !settings.readable),
      stream_cache_(settings.stream_cache) {
  limits_.check = settings.conformance.version() == PdfVersion::Pdf14;
  put(header(settings.conformance.version()));
  // A comment of high bytes tells transfer programs the file is binary.
  put("\n%\xE2\xE3\xCF\xD3\n");
}

void File::put(std::string_view s) {
  constexpr std::size_t kBlock = 64 << 10;
  size_ += s.size();
  while (!s.empty()) {
    if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
      blocks_.emplace_back();
      blocks_.back().reserve(std::max(kBlock, s.size()));
    }
    auto& b = blocks_.back();
    const std::size_t n = std::min(s.size(), b.capacity() - b.size());
    b.insert(b.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
    s.remove_prefix(n);
  }
}

Ref File::alloc() {
  offsets_.push_back(0);
  return Ref{static_cast<std::uint32_t>(offsets_.size() - 1)};
}

bool File::complete() const {
  return std::all_of(offsets_.begin() + 1, offsets_.end(), [](std::uint64_t o) { return o != 0; });
}

void File::begin(Ref ref) {
  if (ref.num < offsets_.size()) offsets_[ref.num] = size_;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%u 0 obj\n", ref.num);
  put(buf);
}

void File::end() { put("\nendobj\n"); }

void File::write(Ref ref, const Obj& obj) {
  begin(ref);
  scratch_.clear();
  serialize(scratch_, obj, readable_, limits_);
  put(scratch_);
  end();
}

void File::write_stream(Ref ref, Dict dict, std::string_view data, StreamData kind) {
  std::string encoded;
  std::shared_ptr<const std::string> kept;
  std::string_view body = data;
  switch (kind) {
    case StreamData::Content:
    case StreamData::Binary:
      if (compress_ && kind == StreamData::Content && stream_cache_ != nullptr) {
        utils::StableHasher h;
        h.write(data);
        const auto digest = h.finish128();
        kept = stream_cache_->find(digest);
        if (!kept) {
          kept = std::make_shared<const std::string>(deflate(data));
          stream_cache_->keep(digest, kept);
        }
        body = *kept;
        set(dict, "Filter", name("FlateDecode"));
      } else if (compress_) {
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
  set(dict, "Length", Obj{body.size()});
  begin(ref);
  scratch_.clear();
  serialize(scratch_, Obj{std::move(dict)}, readable_, limits_);
  put(scratch_);
  put("\nstream\n");
  put(body);
  put("\nendstream");
  end();
}

void File::write_deflated(Ref ref, Dict dict, std::string_view deflated) {
  set(dict, "Filter", name("FlateDecode"));
  write_stream(ref, std::move(dict), deflated, StreamData::Encoded);
}

std::vector<std::uint8_t> File::finish(Ref root, Ref info, std::string_view id_seed,
                                       bool has_seed) {
  const std::uint64_t xref = size_;
  char buf[64];
  std::snprintf(buf, sizeof buf, "xref\n0 %zu\n", offsets_.size());
  put(buf);
  put("0000000000 65535 f\r\n");
  for (std::size_t i = 1; i < offsets_.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%010llu 00000 n\r\n",
                  static_cast<unsigned long long>(offsets_[i]));
    put(buf);
  }
  // The first /ID element names the document (stable across versions of one document),
  // the second this file's bytes.
  utils::StableHasher content;
  for (const auto& b : blocks_) content.write(b.data(), b.size());
  utils::StableHasher seed;
  if (has_seed) {
    seed.write_str(id_seed);
  } else {
    for (const auto& b : blocks_) seed.write(b.data(), b.size());
  }
  auto bytes = [](utils::Hash128 h) {
    std::string s(16, '\0');
    for (int i = 0; i < 8; ++i) {
      s[i] = static_cast<char>(h.lo >> (8 * i));
      s[8 + i] = static_cast<char>(h.hi >> (8 * i));
    }
    return s;
  };
  Dict trailer{
      {"Size", Obj{offsets_.size()}},
      {"Root", root},
      {"Info", info},
      {"ID", Array{Str{bytes(seed.finish128()), true}, Str{bytes(content.finish128()), true}}}};
  scratch_ = "trailer\n";
  serialize(scratch_, Obj{std::move(trailer)}, readable_, limits_);
  put(scratch_);
  std::snprintf(buf, sizeof buf, "\nstartxref\n%llu\n%%%%EOF\n",
                static_cast<unsigned long long>(xref));
  put(buf);
  std::vector<std::uint8_t> file;
  file.reserve(size_);
  for (auto& b : blocks_) {
    file.insert(file.end(), b.begin(), b.end());
    std::vector<std::uint8_t>().swap(b);
  }
  blocks_.clear();
  return file;
}

}  // namespace morvane::pdfw::detail
