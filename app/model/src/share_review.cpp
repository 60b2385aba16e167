/*
 * Keeps the text for sharing review notes with a chosen audience, and copies it or suggests a file
 * name for it. Changing the audience or the include-all choice leads to reload(), which requests
 * new text and ignores answers that a later request has overtaken. Copying and naming use whatever
 * audience and text are held at that moment. A separate function at the end turns raw bytes into
 * valid UTF-8.
 */
#include "quarnel/app/share_review.hpp"

#include <glib.h>

#include "quarnel/app/defaults_keys.hpp"

namespace quarnel::app::model {

ShareReviewModel::ShareReviewModel(Services services) : s_(std::move(services)) {
  // Read without writing it back: only a choice of the reader is stored.
  audience_.set(audience_named(s_.defaults.string(settings::defaults::key::share_audience)));
  reload();
}

ShareReviewModel::~ShareReviewModel() = default;

// Reads back the names that audience_name() stores, so the two must change together. A missing or
// unknown name gives agent.
core_api::ShareAudience ShareReviewModel::audience_named(const std::optional<std::string>& name) {
  if (name == "message") return core_api::ShareAudience::message;
  if (name == "report") return core_api::ShareAudience::report;
  return core_api::ShareAudience::agent;
}

const char* ShareReviewModel::audience_name(core_api::ShareAudience audience) {
  switch (audience) {
    case core_api::ShareAudience::agent:
      return "agent";
    case core_api::ShareAudience::message:
      return "message";
    case core_api::ShareAudience::report:
      return "report";
  }
  return "agent";
}

void ShareReviewModel::set_audience(core_api::ShareAudience audience) {
  s_.defaults.set_string(settings::defaults::key::share_audience, audience_name(audience));
  audience_.set(audience);
  reload();
}

void ShareReviewModel::set_include_all(bool all) {
  include_all_.set(all);
  reload();
}

void ShareReviewModel::reload() {
  const std::uint64_t build = ++build_;
  if (!s_.make_text) return;
  std::weak_ptr<bool> alive = alive_;
  s_.make_text(audience_.peek(), include_all_.peek(),
               [this, alive, build](std::optional<std::string> text) {
                 // The expiry test must come first, because build_ belongs to an object that may
                 // be gone. Until an accepted answer arrives, the previous text stays in place.
                 if (alive.expired() || build != build_) return;
                 text_.set(text.value_or(std::string{}));
               });
}

void ShareReviewModel::copy() {
  const std::string& text = text_.peek();
  if (text.empty()) return;
  std::optional<std::string> html;
  // Text for an agent is copied plain. The other audiences get HTML with the plain text beside it,
  // or plain text alone if either hook is missing.
  if (audience_.peek() != core_api::ShareAudience::agent && s_.html) html = s_.html(text);
  if (html && s_.copy_rich)
    s_.copy_rich(*html, text);
  else if (s_.copy_plain)
    s_.copy_plain(text);
  copied_.set(true);
  // A later copy does not cancel an earlier one's timer: "copied" falls back two seconds
  // after the first of several quick copies.
  std::erase_if(copied_timers_, [](const CopiedTimer& t) { return *t.fired; });
  // The shared flag lets a timer mark itself as finished without erasing its own entry while its
  // callback runs; the next copy sweeps it out.
  auto fired = std::make_shared<bool>(false);
  copied_timers_.push_back(
      {fired, s_.main.schedule_after(runtime::seconds(kCopiedSeconds), [this, fired] {
         *fired = true;
         copied_.set(false);
       })});
}

std::string ShareReviewModel::suggested_file_name() const {
  std::string stem = s_.document_name;
  // "docs/guide.v2.md" becomes "guide.v2", and ".draft" stays as it is. A name ending in a slash
  // leaves nothing, and "notes" takes its place.
  if (const auto slash = stem.rfind('/'); slash != std::string::npos) stem.erase(0, slash + 1);
  // A leading dot starts a hidden name, not an extension.
  if (const auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.erase(dot);
  if (stem.empty()) stem = "notes";
  return stem + (audience_.peek() == core_api::ShareAudience::agent ? "-prompt.md" : "-review.md");
}

// Replaces each bad byte with U+FFFD and keeps the rest, so "a", 0xFF, "b" gives "a", U+FFFD, "b".
// Every round that does not finish removes at least one byte, so the loop ends on any input.
std::string review_file_text(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const gchar* end = nullptr;
    g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), &end);
    const auto good = static_cast<std::size_t>(end - bytes.data());
    text.append(bytes.substr(0, good));
    bytes.remove_prefix(good);
    if (bytes.empty()) break;
    // A NUL is valid text that the validator stops at; any other stop is one bad byte.
    text.append(bytes[0] == '\0' ? std::string_view("\0", 1) : std::string_view("\xEF\xBF\xBD"));
    bytes.remove_prefix(1);
  }
  return text;
}

}  // namespace quarnel::app::model
