/*
 * Words an export error as one line of text. The kind picks the sentence, and the timeout case is
 * built from the duration, leaving the text unused.
 */
#include "quarnel/export/error.hpp"

#include <fmt/format.h>

namespace quarnel::exports {

std::string ExportError::display() const {
  switch (kind) {
    case Kind::Failed:
      return "typesetting failed: " + text;
    case Kind::Refused:
      return "not exported: " + text;
    case Kind::TimedOut:
      return fmt::format("typesetting took longer than {}s and was stopped", duration.count());
  }
  return text;
}

}  // namespace quarnel::exports
