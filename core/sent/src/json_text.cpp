/*
 * Turns a parsed JSON value back into text by one recursive walk that serves both the pretty and
 * the compact form. The pretty flag only adds line breaks, indentation and the space after a
 * colon, while strings take the same escaping path in both.
 */
#include "json_text.hpp"

namespace quarnel::sent::json_text {
namespace {

void newline(std::string& out, std::size_t indent) {
  out += '\n';
  out.append(indent, ' ');
}

// The reader bounds nesting, so this recursion is as deep as the value it was given.
void append(std::string& out, const json::Value& v, std::size_t indent, bool pretty) {
  switch (v.kind) {
    case json::Kind::Null:
      out += "null";
      return;
    case json::Kind::Boolean:
      out += v.boolean ? "true" : "false";
      return;
    case json::Kind::Number:
      // The number's stored text is written as it is, so no digits are lost through a conversion.
      out += v.text;
      return;
    case json::Kind::String:
      append_string(out, v.text);
      return;
    case json::Kind::Array:
      // An empty array stays "[]" in pretty text too, with no line break inside.
      if (v.items.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      for (std::size_t i = 0; i < v.items.size(); ++i) {
        if (i > 0) out += ',';
        if (pretty) newline(out, indent + 2);
        append(out, v.items[i], indent + 2, pretty);
      }
      if (pretty) newline(out, indent);
      out += ']';
      return;
    case json::Kind::Object:
      if (v.members.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      for (std::size_t i = 0; i < v.members.size(); ++i) {
        if (i > 0) out += ',';
        if (pretty) newline(out, indent + 2);
        append_string(out, v.members[i].key);
        out += pretty ? ": " : ":";
        append(out, v.members[i].value, indent + 2, pretty);
      }
      if (pretty) newline(out, indent);
      out += '}';
      return;
  }
}

}  // namespace

// Bytes from 0x20 up, apart from the quote and backslash, pass through unchanged, so multi-byte
// UTF-8 is kept and the input has to be valid UTF-8 already.
void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char ch : text) {
    // Where char is signed, a byte such as 0xC3 would be negative and fall under the
    // control-character test below.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          // The high and low half give one digit each: 0x1F becomes 1 and f.
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void append_pretty(std::string& out, const json::Value& value, std::size_t indent) {
  append(out, value, indent, true);
}

// Members keep their stored order, so two objects with the same members in a different order give
// different text.
std::string compact(const json::Value& value) {
  std::string out;
  append(out, value, 0, false);
  return out;
}

}  // namespace quarnel::sent::json_text
