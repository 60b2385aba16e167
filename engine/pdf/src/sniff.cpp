// The data types whose files are compressed already: archives, audio and video, known
// by their first bytes. Attached files of these types are stored as they are.

#include <array>

#include "context.hpp"

namespace morvane::pdf {

namespace {

struct Magic {
  std::size_t offset;
  std::string_view bytes;
  std::string_view mime;
};

using namespace std::string_view_literals;

// Longer and more specific signatures first where two share a prefix.
constexpr std::array kMagic = {
    Magic{0, "PK\x03\x04"sv, "application/zip"},
    Magic{0, "PK\x05\x06"sv, "application/zip"},
    Magic{0, "\x1f\x8b"sv, "application/gzip"},
    Magic{0,
          "\xfd"
          "7zXZ\x00"sv,
          "application/x-xz"},
    Magic{0, "\x28\xb5\x2f\xfd"sv, "application/zstd"},
    Magic{0, "\xed\xab\xee\xdb"sv, "application/x-rpm"},
    Magic{0, "\x04\x22\x4d\x18"sv, "application/x-lz4"},
    Magic{0, "LZIP"sv, "application/x-lzip"},
    Magic{0, "Rar!\x1a\x07"sv, "application/vnd.rar"},
    Magic{0, "BZh"sv, "application/x-bzip2"},
    Magic{0, "BZ3v1"sv, "application/vnd.bzip3"},
    Magic{0, "\x1f\x9d"sv, "application/x-compress"},
    Magic{0, "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"sv, "application/x-ole-storage"},
    Magic{0, "7z\xbc\xaf\x27\x1c"sv, "application/x-7z-compressed"},
    Magic{0, "MSCF"sv, "application/vnd.ms-cab-compressed"},
    Magic{0, "!<arch>\ndebian"sv, "application/vnd.debian.binary-package"},
    Magic{4, "ftypM4A"sv, "audio/m4a"},
    Magic{4, "ftypM4V"sv, "video/x-m4v"},
    Magic{4, "ftypqt"sv, "video/quicktime"},
    Magic{4, "ftyp"sv, "video/mp4"},
    Magic{28, "OpusHead"sv, "audio/opus"},
    Magic{0, "OggS"sv, "audio/ogg"},
    Magic{0, "#!AMR"sv, "audio/amr"},
    Magic{0, "\xff\xf1"sv, "audio/aac"},
    Magic{0, "\xff\xf9"sv, "audio/aac"},
    Magic{0, "ID3"sv, "audio/mpeg"},
    Magic{0, "\xff\xfb"sv, "audio/mpeg"},
    Magic{0, "\xff\xf3"sv, "audio/mpeg"},
    Magic{0, "\xff\xf2"sv, "audio/mpeg"},
    Magic{0, "MAC "sv, "audio/x-ape"},
    Magic{0, "fLaC"sv, "audio/x-flac"},
    Magic{0, "\x1a\x45\xdf\xa3"sv, "video/x-matroska"},
    Magic{0, "FLV"sv, "video/x-flv"},
};

}  // namespace

std::optional<std::string_view> sniff_compressed(std::string_view data) {
  for (const auto& m : kMagic) {
    if (data.size() < m.offset + m.bytes.size()) continue;
    if (data.substr(m.offset, m.bytes.size()) != m.bytes) continue;
    // Matroska and WebM share their header: the doc type tells them apart.
    if (m.mime == "video/x-matroska" && data.substr(0, 64).find("webm") != std::string_view::npos)
      return "video/webm";
    return m.mime;
  }
  return std::nullopt;
}

}  // namespace morvane::pdf
