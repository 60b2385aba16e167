#pragma once
// Why an export produced nothing. Every export format shares this error, so that the
// interface can tell a policy refusal from a failure the same way for each.

#include <chrono>
#include <string>

namespace quarnel::exports {

struct ExportError {
  enum class Kind { Failed, Refused, TimedOut };
  Kind kind = Kind::Failed;
  std::string text;                 // the detail of Failed, the reason of Refused
  std::chrono::seconds duration{};  // TimedOut only

  static ExportError failed(std::string detail) { return {Kind::Failed, std::move(detail), {}}; }
  static ExportError refused(std::string reason) { return {Kind::Refused, std::move(reason), {}}; }
  static ExportError timed_out(std::chrono::seconds limit) { return {Kind::TimedOut, {}, limit}; }

  // "typesetting failed: …", "not exported: …", "typesetting took longer than 60s and was stopped".
  std::string display() const;
  friend bool operator==(const ExportError&, const ExportError&) = default;
};

}  // namespace quarnel::exports
