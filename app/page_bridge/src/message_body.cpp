#include <vector>

#include "quarnel/app/page_message.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::app::page_bridge {

namespace {

// Builds the value as the parser reads it and refuses the text as soon as it nests deeper
// than the cap, so a hostile body costs neither stack nor unbounded time.
class BoundedBuilder final : public nlohmann::json_sax<PageValue> {
 public:
  explicit BoundedBuilder(PageValue& root) : root_(root) {}

  bool null() override { return add(PageValue(nullptr)); }
  bool boolean(bool v) override { return add(PageValue(v)); }
  bool number_integer(number_integer_t v) override { return add(PageValue(v)); }
  bool number_unsigned(number_unsigned_t v) override { return add(PageValue(v)); }
  bool number_float(number_float_t v, const string_t&) override { return add(PageValue(v)); }
  bool string(string_t& v) override { return add(PageValue(std::move(v))); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(PageValue::object()); }
  bool key(string_t& k) override {
    key_ = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(PageValue::array()); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  PageValue* place(PageValue v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    PageValue& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    // A repeated key keeps the last value, as script objects do.
    PageValue& slot = parent[key_];
    slot = std::move(v);
    return &slot;
  }
  bool add(PageValue v) {
    place(std::move(v));
    return true;
  }
  bool open(PageValue v) {
    if (stack_.size() >= page_limits::kDepth) return false;
    stack_.push_back(place(std::move(v)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  PageValue& root_;
  std::vector<PageValue*> stack_;
  std::string key_;
};

int hex4(std::string_view t, std::size_t at) {
  if (at + 4 > t.size()) return -1;
  int v = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = t[i];
    const int d = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Script strings may hold a lone surrogate, which their JSON form writes as an escape the
// parser refuses. It stands for no character, so it becomes U+FFFD as in every other text
// of the app, instead of the whole message being lost. Answers none when nothing changes.
std::optional<std::string> replace_lone_surrogates(std::string_view t) {
  std::optional<std::string> out;
  std::size_t copied = 0;
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] != '\\') continue;
    if (t[i + 1] != 'u') {
      ++i;  // an escaped character, possibly a backslash
      continue;
    }
    const int u = hex4(t, i + 2);
    if (u < 0xD800 || u > 0xDFFF) {
      i += 5;
      continue;
    }
    const bool paired = u <= 0xDBFF && i + 7 < t.size() && t[i + 6] == '\\' && t[i + 7] == 'u' &&
                        hex4(t, i + 8) >= 0xDC00 && hex4(t, i + 8) <= 0xDFFF;
    if (paired) {
      i += 11;
      continue;
    }
    if (!out) out.emplace();
    out->append(t.substr(copied, i - copied));
    out->append("\\uFFFD");
    copied = i + 6;
    i += 5;
  }
  if (out) out->append(t.substr(copied));
  return out;
}

}  // namespace

std::optional<PageValue> parse_message_body(std::string_view json_text) {
  if (json_text.size() > page_limits::kMessageText) return std::nullopt;
  // The parser checks the encoding of strings only; a stray byte elsewhere is a syntax error.
  if (!util::utf8::is_valid(json_text)) return std::nullopt;
  const auto replaced = replace_lone_surrogates(json_text);
  const std::string_view text = replaced ? std::string_view(*replaced) : json_text;
  PageValue root;
  BoundedBuilder builder(root);
  const bool ok = PageValue::sax_parse(text.begin(), text.end(), &builder,
                                       nlohmann::detail::input_format_t::json, true, false);
  if (!ok || !root.is_object()) return std::nullopt;
  return root;
}

}  // namespace quarnel::app::page_bridge
