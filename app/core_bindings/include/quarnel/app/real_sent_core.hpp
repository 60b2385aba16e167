/*
 * Declares the operations on sent copies and the unpacking of zip files as overrides of
 * StubSentCore; the class has no fields, so the paths passed to each call say what it works on.
 */
#pragma once
// The SentCore over the core library, through the generated bindings; a library without the
// family answers as StubSentCore.

#include "quarnel/app/core_sent.hpp"

namespace quarnel::app::core_bindings {

class RealSentCore final : public core_api::StubSentCore {
 public:
  core_api::CoreResult<core_api::SentCopy> send_to_devices(
      const std::string& source, const std::string& dest_root,
      const std::string& origin_bookmark) override;
  std::vector<core_api::SentCopy> sent_copies(const std::string& dest_root) override;
  // A plain number leaves no room for an error, unlike refresh_sent_copy, whose CoreResult can
  // carry one.
  std::uint32_t sent_copies_needing_update(const std::string& dest_root) override;
  core_api::CoreResult<core_api::SentRefresh> refresh_sent_copy(const std::string& copy,
                                                                const std::string& origin) override;
  core_api::CoreResult<void> update_sent_bookmark(const std::string& copy,
                                                  const std::string& bookmark) override;
  core_api::CoreResult<core_api::UnpackedZip> unpack_zip(const std::string& zip,
                                                         const std::string& into) override;
};

}  // namespace quarnel::app::core_bindings
