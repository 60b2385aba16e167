#pragma once
// The TOML reader's message as the settings show it to users.

#include <string>

#include <fmt/format.h>

#include "quarnel/toml/toml.hpp"

namespace quarnel::settings {

inline std::string toml_message(const toml::ParseError& e) {
  if (e.line == 0) return e.message;
  return fmt::format("{} at line {}, column {}", e.message, e.line, e.column);
}

}  // namespace quarnel::settings
