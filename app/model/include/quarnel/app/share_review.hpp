#pragma once
// The model behind the share sheet: the audience (remembered) and scope of a shared review,
// the text an injected builder makes for them, copying it as rich or plain text, a short
// "copied" state and the proposed file name. Everything from outside comes in as functions,
// so it runs without a window or the core. Main executor only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/observable.hpp"

namespace quarnel::app::model {

class ShareReviewModel {
 public:
  static constexpr double kCopiedSeconds = 2;
  // Builds the text for an audience and scope; answers none when no text can be made.
  // It may answer later, on the main executor.
  using MakeText = std::function<void(core_api::ShareAudience, bool all,
                                      std::function<void(std::optional<std::string>)>)>;
  using CopyRich = std::function<void(const std::string& html, const std::string& plain)>;
  using CopyPlain = std::function<void(const std::string& plain)>;
  using Html = std::function<std::optional<std::string>(const std::string& markdown)>;

  struct Services {
    runtime::Executor& main;
    settings::DefaultsStore& defaults;
    std::string document_name;  // with its extension; empty without a path
    MakeText make_text;
    CopyRich copy_rich;
    CopyPlain copy_plain;
    Html html;
  };
  explicit ShareReviewModel(Services services);
  ~ShareReviewModel();
  ShareReviewModel(const ShareReviewModel&) = delete;
  ShareReviewModel& operator=(const ShareReviewModel&) = delete;

  // "message" and "report" name those audiences; anything else, none included, is `agent`.
  static core_api::ShareAudience audience_named(const std::optional<std::string>& name);
  static const char* audience_name(core_api::ShareAudience audience);

  const runtime::Observable<core_api::ShareAudience>& audience() const { return audience_; }
  const runtime::Observable<bool>& include_all() const { return include_all_; }
  const runtime::Observable<std::string>& text() const { return text_; }
  const runtime::Observable<bool>& copied() const { return copied_; }

  // Both rebuild the text even when the value is unchanged; the audience is remembered.
  void set_audience(core_api::ShareAudience audience);
  void set_include_all(bool all);
  // Starts a new build; the text of an earlier one that answers later is dropped.
  void reload();
  void copy();
  std::string suggested_file_name() const;

 private:
  Services s_;
  runtime::Observable<core_api::ShareAudience> audience_{core_api::ShareAudience::agent};
  runtime::Observable<bool> include_all_{false};
  runtime::Observable<std::string> text_;
  runtime::Observable<bool> copied_{false};
  std::uint64_t build_ = 0;
  struct CopiedTimer {
    std::shared_ptr<bool> fired;
    runtime::Registration timer;
  };
  std::vector<CopiedTimer> copied_timers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A saved review file read back as text: invalid UTF-8 becomes U+FFFD, never an error.
std::string review_file_text(std::string_view bytes);

inline constexpr const char* kShareTitle = "Share Review";
inline constexpr const char* kShareCopied = "Copied";

}  // namespace quarnel::app::model
