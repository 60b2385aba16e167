#pragma once
// Decoders of the page's replies and stored values that the preview's behaviours read.
// Anything of the wrong shape decodes to "nothing to do"; nothing here trusts the page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/app/older_version.hpp"
#include "quarnel/app/page_value.hpp"
#include "quarnel/app/version_target.hpp"

namespace quarnel::app::model {

// What a reply to stepping through unread changes asks for.
struct UnreadStepReply {
  enum class Effect { keep, remove, update };
  Effect effect = Effect::keep;
  std::int64_t count = 0;    // for update
  std::int64_t current = 0;  // for update; 0 when the reply gives none
  friend bool operator==(const UnreadStepReply&, const UnreadStepReply&) = default;

  // No reply or no object: keep. An object whose "count" is a non-zero number: update,
  // numbers beyond 64 bits clamped. Any other object: remove.
  static UnreadStepReply from(const page_bridge::PageValue* reply);
};

}  // namespace quarnel::app::model
