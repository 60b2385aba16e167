#pragma once
// What the program prints of names and texts that came from files: on one line, or with
// a note's own lines, and never a control character or bidirectional override a terminal
// would act on. JSON stays JSON, with those characters as \u escapes.

#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "quarnel/util/terminal.hpp"

namespace quarnel::cli {

inline std::string for_terminal(std::string_view text) { return util::terminal::shown(text); }
inline std::string for_terminal(const std::string& text) { return util::terminal::shown(text); }
inline std::string for_terminal(const char* text) { return util::terminal::shown(text); }
inline std::string for_terminal(const std::filesystem::path& path) {
  return util::terminal::shown(path.native());
}
// A note's text or a prompt: its newlines and tabs kept.
inline std::string body_for_terminal(std::string_view text) {
  return util::terminal::shown(text, util::terminal::Breaks::Kept);
}

template <class Json>
std::string json_for_terminal(const Json& j, int indent = 2) {
  return util::terminal::json(j.dump(indent, ' ', false, Json::error_handler_t::replace));
}

// The error stream as messages reach it: every line passes through body_for_terminal, so
// that a message naming a text no command thought of still cannot drive the terminal.
class TerminalLines : public std::streambuf {
 public:
  explicit TerminalLines(std::ostream& to) : to_(to) {}
  TerminalLines(const TerminalLines&) = delete;
  TerminalLines& operator=(const TerminalLines&) = delete;
  ~TerminalLines() override { flush_line(); }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    line_ += traits_type::to_char_type(c);
    if (c == '\n') flush_line();
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize k = 0; k < n; ++k) overflow(traits_type::to_int_type(s[k]));
    return n;
  }
  int sync() override {
    flush_line();
    return 0;
  }

 private:
  void flush_line() {
    if (line_.empty()) return;
    to_ << body_for_terminal(line_);
    to_.flush();
    line_.clear();
  }
  std::ostream& to_;
  std::string line_;
};

}  // namespace quarnel::cli
