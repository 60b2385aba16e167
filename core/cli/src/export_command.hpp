#pragma once
// `quarnel export --format html|epub|docx FILE -o OUT [--theme NAME | --theme-pair LIGHT,DARK]
// [--preset NAME] [--set KEY=VALUE...]`: a document exported to a file of its own.

#include <iosfwd>
#include <span>
#include <string_view>

namespace quarnel::cli {

int export_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                   std::string_view usage);

}  // namespace quarnel::cli
