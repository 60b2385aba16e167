#pragma once
// The engine-side handler files: every name the converter prints is defined by them (or is
// an engine built-in). The standard package's dictionary of command entries is written from the
// built-in command table, entry for entry, so the two cannot drift apart.

#include <span>
#include <string>
#include <string_view>

namespace kelvex::handlers {

struct HandlerFile {
  std::string_view path;  // the virtual path the export world serves it under
  std::string text;
};

// The module, the prelude and the standard package; built once per process.
std::span<const HandlerFile> handler_files();

}  // namespace kelvex::handlers
