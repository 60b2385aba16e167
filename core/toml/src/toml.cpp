// The adapter over toml++, the only translation unit that sees its headers.

// toml++ 3.3 asserts on some malformed input ("[[[" reaches an assertion in its key
// parser) instead of reporting it; with the assertion off it reports a parse error, so
// the check must never end the process on a user's file.
#define TOML_ASSERT(expr) static_assert(true)
// toml++ reads these macros while its headers are being included, so they have to stand above that
// include.
#define TOML_HEADER_ONLY 1
// Nothing here writes documents back through the library; dates and times use their plain stream
// operators instead.
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include "quarnel/toml/toml.hpp"

#include <algorithm>
#include <sstream>

namespace quarnel::toml {

namespace {

// Returns a view into the argument, so the caller must copy it before the source goes away. Text
// of nothing but blanks gives an empty view; past that check a last non-blank character is certain
// to exist. For "  abc " the start is 2 and the last is 4, giving a length of 3.
std::string_view trim(std::string_view s) {
    constexpr std::string_view ws = " \t\r\n\f\v";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// The first line holding more than kMaxDotsPerLine dots outside strings and comments, or 0.
// Every key (dotted key or table header) and every inline table sits on one line, so this
// bounds how deep a document's tables can nest; a line of a thousand floats is refused too,
// which no file of ours has a reason to hold.
std::uint32_t first_overdeep_line(std::string_view text) {
    // Just enough of TOML's syntax to tell where a dot counts. The states differ in how they end:
    // a newline closes Basic, Literal and Comment, while the two Multi states run on until their
    // triple quote.
    enum class State { Normal, Basic, Literal, MultiBasic, MultiLiteral, Comment };
    State state = State::Normal;
    std::uint32_t line = 1;
    std::size_t dots = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Handled ahead of the states, so lines are counted inside multi-line strings too.
        if (c == '\n') {
            ++line;
            dots = 0;
            // An unclosed single-line string ends here, so it cannot hide the dots of the lines
            // after it; the parser reports the string itself.
            if (state == State::Basic || state == State::Literal || state == State::Comment)
                state = State::Normal;
            continue;
        }
        switch (state) {
            case State::Normal:
                if (c == '.') {
                    // Exactly kMaxDotsPerLine dots pass and the next one is refused.
                    if (++dots > kMaxDotsPerLine) return line;
                } else if (c == '#') {
                    state = State::Comment;
                } else if (c == '"' || c == '\'') {
                    // Near the end of the text substr returns fewer characters, so the comparison
                    // fails without reading past it. An empty string "" is not triple: its first
                    // quote opens Basic and its second closes it.
                    const bool triple = text.substr(i, 3) == std::string(3, c);
                    // Together with the loop's own step this passes all three quotes, so none of
                    // them is taken for a closing quote.
                    if (triple) i += 2;
                    state = c == '"' ? (triple ? State::MultiBasic : State::Basic)
                                     : (triple ? State::MultiLiteral : State::Literal);
                }
                break;
            case State::Basic:
                if (c == '\\') ++i;
                else if (c == '"') state = State::Normal;
                break;
            case State::Literal:
                if (c == '\'') state = State::Normal;
                break;
            case State::MultiBasic:
                // A backslash at the end of a line leaves the newline in place for the next round,
                // otherwise the line count would fall behind.
                if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n') ++i;
                else if (text.substr(i, 3) == "\"\"\"") { i += 2; state = State::Normal; }
                break;
            case State::MultiLiteral:
                if (text.substr(i, 3) == "'''") { i += 2; state = State::Normal; }
                break;
            case State::Comment:
                break;
        }
    }
    // Lines are numbered from 1, so 0 is free to mean that no line is too deep.
    return 0;
}

// Dates and times have no field of their own in Value; this turns them into text through the
// library's stream output.
template <class T>
std::string streamed(const T& v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// Copies a library node into a Value that owns all its data. It calls itself for each level of
// arrays and tables, so the stack it uses grows with the nesting; parse limits the dots per line
// before it gets here. The switch on the type is what makes the as_ pointers below non-null.
Value convert(const ::toml::node& node) {
    Value out;
    switch (node.type()) {
        case ::toml::node_type::string:
            out.kind = Kind::String;
            out.text = node.as_string()->get();
            break;
        case ::toml::node_type::integer:
            out.kind = Kind::Integer;
            out.integer = node.as_integer()->get();
            break;
        case ::toml::node_type::floating_point:
            out.kind = Kind::Float;
            out.number = node.as_floating_point()->get();
            break;
        case ::toml::node_type::boolean:
            out.kind = Kind::Boolean;
            out.boolean = node.as_boolean()->get();
            break;
        case ::toml::node_type::date:
            out.kind = Kind::DateTime;
            out.text = streamed(node.as_date()->get());
            break;
        case ::toml::node_type::time:
            out.kind = Kind::DateTime;
            out.text = streamed(node.as_time()->get());
            break;
        case ::toml::node_type::date_time:
            out.kind = Kind::DateTime;
            out.text = streamed(node.as_date_time()->get());
            break;
        case ::toml::node_type::array: {
            out.kind = Kind::Array;
            const auto& arr = *node.as_array();
            out.items.reserve(arr.size());
            for (const auto& item : arr) out.items.push_back(convert(item));
            break;
        }
        case ::toml::node_type::table:
        case ::toml::node_type::none: {
            out.kind = Kind::Table;
            // A node of type none gives a null pointer here and ends up as an empty table.
            if (const auto* table = node.as_table()) {
                // toml::table is a std::map over std::less<>: its order is byte order.
                out.keys.reserve(table->size());
                out.items.reserve(table->size());
                // Key and value are appended together, so keys[i] names items[i]; Value::find
                // depends on that and on the ascending order.
                for (const auto& [key, value] : *table) {
                    out.keys.emplace_back(key.str());
                    out.items.push_back(convert(value));
                }
            }
            break;
        }
    }
    return out;
}

}  // namespace

const Value* Value::find(std::string_view key) const {
    if (kind != Kind::Table) return nullptr;
    // The binary search stops at the first key not less than the wanted one, which may be a
    // different, larger key or the end, hence the check below. Strings compare as unsigned bytes,
    // the same order the keys were stored in.
    const auto it = std::lower_bound(keys.begin(), keys.end(), key,
                                     [](const std::string& a, std::string_view b) { return a < b; });
    if (it == keys.end() || *it != key) return nullptr;
    // The pointer refers into items and lasts until that vector is changed or destroyed.
    return &items[static_cast<std::size_t>(it - keys.begin())];
}

std::expected<Value, ParseError> parse(std::string_view text) {
    // Runs before the library sees the text, because its parser recurses as well. The scan knows
    // the line but no column, so the column is 0.
    if (const auto line = first_overdeep_line(text); line != 0) {
        return std::unexpected(ParseError{
            "keys nest too deeply (more than " + std::to_string(kMaxDotsPerLine) + " dots on one line)", line, 0});
    }
    try {
        const ::toml::table root = ::toml::parse(text);
        // The library's tree ends with this block; the result is a full copy and refers neither to
        // it nor to the input text.
        return convert(root);
    } catch (const ::toml::parse_error& e) {
        const auto& begin = e.source().begin;
        // The description belongs to the exception, so the trimmed view is copied into a string
        // before the handler ends. Exceptions other than parse errors, such as running out of
        // memory, pass on to the caller.
        return std::unexpected(ParseError{std::string(trim(e.description())),
                                          static_cast<std::uint32_t>(begin.line),
                                          static_cast<std::uint32_t>(begin.column)});
    }
}

std::string basic_string(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        unsigned cp = b;
        std::size_t len = 1;
        // U+0080-U+009F arrive as C2 80 .. C2 9F.
        if (b == 0xC2 && i + 1 < text.size()) {
            const auto n = static_cast<unsigned char>(text[i + 1]);
            // Both bytes of the pair are taken as one code point: C2 85 gives 85 with length 2,
            // and the loop end then skips the second byte.
            if (n >= 0x80 && n <= 0x9F) { cp = n; len = 2; }
        }
        if (cp == '"') out += "\\\"";
        else if (cp == '\\') out += "\\\\";
        else if (cp == '\t') out += "\\t";
        else if (cp == '\n') out += "\\n";
        else if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F && (len == 2 || cp == 0x7F))) {
            out += "\\u00";
            // Two digits are enough after the fixed 00, since the code point is at most 9F here:
            // 0D gives "0" and "D".
            out.push_back(hex[cp >> 4]);
            out.push_back(hex[cp & 15]);
        } else {
            out.append(text.substr(i, len));
        }
        i += len - 1;
    }
    out.push_back('"');
    return out;
}

}  // namespace quarnel::toml
