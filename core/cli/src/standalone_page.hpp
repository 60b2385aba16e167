#pragma once
// A rendered document as one whole HTML page with the design tokens and, when one is given,
// a reading theme applied the way the preview page applies them (`quarnel render FILE
// --standalone [--theme ID]`): a way to look at a theme outside the application.

#include <string>
#include <string_view>

#include "quarnel/themes/theme.hpp"

namespace quarnel::cli {

std::string standalone_page(std::string_view body_html, std::string_view title,
                            const themes::Theme* theme);

}  // namespace quarnel::cli
