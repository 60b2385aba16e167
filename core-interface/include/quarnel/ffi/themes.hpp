#pragma once
// A core reading theme as the interface summarises it.

#include "ffi_records.hpp"
#include "quarnel/themes/theme.hpp"

namespace quarnel::ffi::themes {

ThemeSummary summary_of(const ::quarnel::themes::Theme& theme);

}  // namespace quarnel::ffi::themes
