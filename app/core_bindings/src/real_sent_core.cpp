// RealSentCore's calls: each one forwards to its generated entry and converts the records.

#include "quarnel/app/real_sent_core.hpp"

#include "convert.hpp"

namespace quarnel::app::core_bindings {

namespace b = bindings;
using namespace convert;

namespace {

// An overload of from() for this file's own record, used by send_to_devices and sent_copies.
// Members are filled by position, and several neighbours are strings, so the list must follow the
// member order of core_api::SentCopy exactly.
core_api::SentCopy from(b::SentCopy&& c) {
  return {std::move(c.path), std::move(c.originPath), std::move(c.originBookmark),
          c.folder,          std::move(c.document),   c.sentAt,
          c.refreshedAt};
}

}  // namespace

core_api::CoreResult<core_api::SentCopy> RealSentCore::send_to_devices(
    const std::string& source, const std::string& dest_root, const std::string& origin_bookmark) {
  // The same guard as in RealCore, with StubSentCore as the fallback. The qualified call does not
  // dispatch virtually, so it cannot come back here.
  if (b::entries().func_send_to_devices == nullptr)
    return StubSentCore::send_to_devices(source, dest_root, origin_bookmark);
  auto r = b::send_to_devices(source, dest_root, origin_bookmark);
  if (!r) return failed<core_api::SentCopy>(r.error());
  return from(std::move(*r));
}

std::vector<core_api::SentCopy> RealSentCore::sent_copies(const std::string& dest_root) {
  if (b::entries().func_sent_copies == nullptr) return StubSentCore::sent_copies(dest_root);
  // The list gets a name so that its size can be used for reserve() before the elements are moved
  // out.
  auto copies = b::sent_copies(dest_root);
  std::vector<core_api::SentCopy> out;
  out.reserve(copies.size());
  for (auto& c : copies) out.push_back(from(std::move(c)));
  return out;
}

// Returns a bare number with no error result, so zero is all a caller sees when nothing is
// reported.
std::uint32_t RealSentCore::sent_copies_needing_update(const std::string& dest_root) {
  if (b::entries().func_sent_copies_needing_update == nullptr)
    return StubSentCore::sent_copies_needing_update(dest_root);
  return b::sent_copies_needing_update(dest_root);
}

core_api::CoreResult<core_api::SentRefresh> RealSentCore::refresh_sent_copy(
    const std::string& copy, const std::string& origin) {
  if (b::entries().func_refresh_sent_copy == nullptr)
    return StubSentCore::refresh_sent_copy(copy, origin);
  auto r = b::refresh_sent_copy(copy, origin);
  if (!r) return failed<core_api::SentRefresh>(r.error());
  // Problems with single notes travel in noteErrors, and a missing origin in originMissing, both
  // inside a successful result. A caller must therefore look at these fields too and not only test
  // for an error.
  return core_api::SentRefresh{std::move(r->updated), std::move(r->removed),
                               std::move(r->notesMerged), std::move(r->noteErrors),
                               r->originMissing};
}

core_api::CoreResult<void> RealSentCore::update_sent_bookmark(const std::string& copy,
                                                              const std::string& bookmark) {
  if (b::entries().func_update_sent_bookmark == nullptr)
    return StubSentCore::update_sent_bookmark(copy, bookmark);
  auto r = b::update_sent_bookmark(copy, bookmark);
  // The error is unpacked by hand because the done() helper sits in an unnamed namespace of
  // another source file and is not visible here.
  if (!r) return failed<void>(r.error());
  return {};
}

core_api::CoreResult<core_api::UnpackedZip> RealSentCore::unpack_zip(const std::string& zip,
                                                                     const std::string& into) {
  if (b::entries().func_unpack_zip == nullptr) return StubSentCore::unpack_zip(zip, into);
  auto r = b::unpack_zip(zip, into);
  if (!r) return failed<core_api::UnpackedZip>(r.error());
  // Skipped items are part of a successful result, so success alone does not mean that everything
  // was unpacked. Only a failure of the whole call goes through failed().
  return core_api::UnpackedZip{std::move(r->folder), r->files, std::move(r->skipped),
                               std::move(r->entryDocument)};
}

}  // namespace quarnel::app::core_bindings
