/*
 * Settles at build time which core the program gets: with QUARNEL_HAVE_REAL_CORE the factories
 * make the bound core and an unpacker over its zip function, otherwise stubs and an unpacker that
 * always fails. Both branches define the same three functions, so callers need no condition of
 * their own, and a changed signature has to be changed in both.
 */
#include "core_choice.hpp"

#ifdef QUARNEL_HAVE_REAL_CORE
#include "core_bindings.hpp"
#include "quarnel/app/real_core.hpp"
#include "quarnel/app/real_sent_core.hpp"
#else
#include "quarnel/app/stub_core.hpp"
#endif

namespace quarnel::app::studio {

#ifdef QUARNEL_HAVE_REAL_CORE
std::unique_ptr<core_api::CoreApi> make_core() {
  return std::make_unique<core_bindings::RealCore>();
}

std::unique_ptr<core_api::SentCore> make_sent_core() {
  return std::make_unique<core_bindings::RealSentCore>();
}

shell::received_zip::Unpacker make_unpacker() {
  return [](const std::filesystem::path& archive, const std::filesystem::path& into)
             -> std::expected<shell::received_zip::Unpacked, std::string> {
    namespace b = ::quarnel::app::bindings;
    auto unpacked = b::unpack_zip(archive.string(), into.string());
    if (!unpacked) return std::unexpected(b::failure_message(unpacked.error()));
    shell::received_zip::Unpacked out{unpacked->folder, std::nullopt};
    // An archive without an entry document still counts as unpacked; the field just stays empty.
    if (unpacked->entryDocument) out.entry_document = *unpacked->entryDocument;
    return out;
  };
}
#else
// Without the core's bindings every render fails with the stub's message.
std::unique_ptr<core_api::CoreApi> make_core() { return std::make_unique<core_api::StubCore>(); }

std::unique_ptr<core_api::SentCore> make_sent_core() {
  return std::make_unique<core_api::StubSentCore>();
}

shell::received_zip::Unpacker make_unpacker() {
  return [](const std::filesystem::path&, const std::filesystem::path&)
             -> std::expected<shell::received_zip::Unpacked, std::string> {
    // The refusal travels as an error value, like a failed unpack in the other branch, and neither
    // path is touched.
    return std::unexpected(std::string("This build can't unpack zip archives."));
  };
}
#endif

}  // namespace quarnel::app::studio
