/*
 * Holds one global set of name and number checks. with_defaults() fills its null slots, and
 * install_services() replaces the set under a mutex until freeze_services() is called, after which
 * it returns false. services() takes no lock, so installing belongs before concurrent reads begin.
 */
#include "quarnel/html/services.hpp"

#include <atomic>
#include <mutex>

#include "shared_state.hpp"

namespace quarnel::html {

bool default_valid_icon_name(std::string_view name) {
  if (name.empty() || name.size() > 100) return false;
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

// Accepts 1 to 9999 without leading zeros: "12" passes, while "0", "07" and "12345" do not.
bool default_valid_annotation_number(std::string_view text) {
  if (text.empty() || text.size() > 4 || text[0] == '0') return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

namespace {

bool no_key_name(std::string_view) { return false; }

std::mutex g_mutex;
Services g_services = with_defaults({});
std::atomic<bool> g_frozen{false};

}  // namespace

Services with_defaults(Services s) {
  if (s.is_key_name == nullptr) s.is_key_name = no_key_name;
  if (s.valid_icon_name == nullptr) s.valid_icon_name = default_valid_icon_name;
  if (s.valid_annotation_number == nullptr)
    s.valid_annotation_number = default_valid_annotation_number;
  return s;
}

bool install_services(Services s) {
  std::lock_guard lock(g_mutex);
  if (g_frozen.load()) return false;
  g_services = with_defaults(std::move(s));
  return true;
}

const Services& services() { return g_services; }

void freeze_services() {
  std::lock_guard lock(g_mutex);
  g_frozen.store(true);
}

}  // namespace quarnel::html
