#pragma once
// The user defaults: every setting and small store of the app, kept as one JSON file in the
// app's config folder. Values are strings, Booleans, numbers, data, arrays and dictionaries
// under dotted keys (some built at run time, such as "qnv.folder.lastPage." + a path).
// A value of another kind than asked reads as absent. Writes are gathered for a moment and
// then replace the file atomically; a file that cannot be read or is not ours is set aside
// and never overwritten. Use on the main executor only.

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/executor.hpp"
#include "quarnel/app/signal.hpp"
#include "quarnel/util/io_error.hpp"

namespace quarnel::app::settings {

class DefaultsStore {
 public:
  // How the file was found when the store opened.
  enum class Opened {
    fresh,  // no file yet
    loaded,
    set_aside,  // unreadable or not JSON of ours: renamed to "<name>.unreadable…", started empty
    newer_format,  // written by a newer version: left alone, nothing is written
    kept,          // unreadable and could not be set aside: left alone, nothing is written
  };

  static constexpr std::string_view kFileName = "defaults.json";
  static constexpr int kFormatVersion = 1;
  // Long enough to gather a burst of settings changes, short enough to survive a crash.
  static constexpr double kFlushDelay = 0.5;

  // $XDG_CONFIG_HOME/quarnel-studio/defaults.json
  static std::filesystem::path default_file();

  DefaultsStore(std::filesystem::path file, runtime::Executor& main);
  ~DefaultsStore();  // writes what is pending
  DefaultsStore(const DefaultsStore&) = delete;
  DefaultsStore& operator=(const DefaultsStore&) = delete;

  Opened opened() const { return opened_; }
  // The message for the user when the store cannot keep its changes, else empty.
  const std::string& problem() const { return problem_; }
  bool is_writable() const { return opened_ != Opened::newer_format && opened_ != Opened::kept; }

  bool has(std::string_view key) const;
  std::optional<std::string> string(std::string_view key) const;
  std::optional<bool> boolean(std::string_view key) const;
  std::optional<double> number(std::string_view key) const;
  std::optional<std::string> data(std::string_view key) const;  // bytes
  std::optional<std::vector<std::string>> strings(std::string_view key) const;
  std::optional<std::vector<std::string>> data_list(std::string_view key) const;
  std::optional<std::map<std::string, std::string>> string_map(std::string_view key) const;
  // Any stored value as compact JSON text (data as its tagged object).
  std::optional<std::string> json(std::string_view key) const;

  // The stored Boolean, or `fallback` when the key is absent or holds another kind.
  bool bool_for_key(std::string_view key, bool fallback) const;

  // Text is kept as UTF-8: invalid sequences become U+FFFD, in keys too.
  void set_string(std::string_view key, std::string_view value);
  void set_bool(std::string_view key, bool value);
  void set_number(std::string_view key, double value);  // NaN and infinities are not stored
  void set_data(std::string_view key, std::string_view bytes);
  void set_strings(std::string_view key, std::span<const std::string> values);
  void set_data_list(std::string_view key, std::span<const std::string> values);
  void set_string_map(std::string_view key, const std::map<std::string, std::string>& values);
  // Stores a value given as JSON text; refuses text that does not parse or nests too deep.
  std::expected<void, std::string> set_json(std::string_view key, std::string_view json_text);
  void remove(std::string_view key);

  // Called with the key after a write that changed what is stored (an equal write is silent).
  [[nodiscard]] runtime::Subscription on_change(std::function<void(std::string_view key)> f) {
    return changed_.connect([f = std::move(f)](const std::string& k) { f(k); });
  }

  // The JSON text of each of `keys` that has a value; equal snapshots mean nothing a
  // reader of those keys could see has changed.
  std::map<std::string, std::string> snapshot(std::span<const std::string_view> keys) const;

  // Writes now when something is pending.
  std::expected<void, util::IoError> flush();

  struct Values;
  struct Value;

 private:
  void store(std::string_view key, const Value& value);
  void schedule_flush();
  void load();

  std::filesystem::path file_;
  runtime::Executor& main_;
  std::unique_ptr<Values> values_;
  Opened opened_ = Opened::fresh;
  std::string problem_;
  bool dirty_ = false;
  runtime::Registration flush_timer_;
  runtime::Signal<const std::string&> changed_;
};

}  // namespace quarnel::app::settings
