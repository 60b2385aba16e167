#pragma once
// Reads back the archives the exports write, the way a streaming reader walks them.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quarnel::exports::zip {

inline std::uint32_t u16(const std::string& s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}
inline std::uint32_t u32(const std::string& s, std::size_t at) {
  return u16(s, at) | u16(s, at + 2) << 16;
}

struct Entry {
  std::string name;
  std::uint32_t method, time, date, extra, crc;
  std::string data;  // as stored
  std::uint32_t usize;
};

// Reads the local headers one after the other, as a streaming reader (and epubcheck) does.
inline std::vector<Entry> local_entries(const std::string& zip) {
  std::vector<Entry> out;
  std::size_t at = 0;
  while (at + 30 <= zip.size() && u32(zip, at) == 0x04034b50) {
    Entry e;
    e.method = u16(zip, at + 8);
    e.time = u16(zip, at + 10);
    e.date = u16(zip, at + 12);
    e.crc = u32(zip, at + 14);
    const std::uint32_t csize = u32(zip, at + 18);
    e.usize = u32(zip, at + 22);
    const std::uint32_t nlen = u16(zip, at + 26);
    e.extra = u16(zip, at + 28);
    e.name = zip.substr(at + 30, nlen);
    e.data = zip.substr(at + 30 + nlen + e.extra, csize);
    at += 30 + nlen + e.extra + csize;
    out.push_back(e);
  }
  return out;
}

inline std::string inflate_raw(const std::string& data, std::size_t size) {
  std::string out(size, '\0');
  z_stream s{};
  inflateInit2(&s, -15);
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&s, Z_FINISH);
  inflateEnd(&s);
  return rc == Z_STREAM_END ? out : std::string("<inflate failed>");
}

// The entry's content, inflated when it was deflated.
inline std::string content(const Entry& e) {
  return e.method == 8 ? inflate_raw(e.data, e.usize) : e.data;
}

}  // namespace quarnel::exports::zip
