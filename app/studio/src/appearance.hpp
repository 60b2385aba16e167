#pragma once
// The saved appearance as the style manager's colour scheme.

#include <optional>
#include <string>

namespace quarnel::app {

enum class Appearance { follow_system, light, dark };

// "light" and "dark" force a scheme; "auto", anything else or nothing follows the system.
inline Appearance appearance_from_setting(const std::optional<std::string>& value) {
    if (value == "light") return Appearance::light;
    if (value == "dark") return Appearance::dark;
    return Appearance::follow_system;
}

}  // namespace quarnel::app
