/*
 * Holds a fixed table of paper names with their sizes in millimeters and converts between dynamic
 * strings and table entries. Lookups go through an index by name length that is built on first use
 * and points into the table. The castable check and the cast itself share that lookup, so they
 * accept the same strings, matched byte for byte. The list of names in a cast error comes from the
 * same table.
 */
#include "morvane/library/layout/paper.hpp"

#include <string>
#include <vector>

#include "morvane/library/foundations/repr.hpp"

namespace morvane::library {

namespace {

// In the order of the documentation; the cast error lists the names in this order.
constexpr Paper kPapers[] = {
    {"a0", 841.0, 1189.0},
    {"a1", 594.0, 841.0},
    {"a2", 420.0, 594.0},
    {"a3", 297.0, 420.0},
    {"a4", 210.0, 297.0},
    {"a5", 148.0, 210.0},
    {"a6", 105.0, 148.0},
    {"a7", 74.0, 105.0},
    {"a8", 52.0, 74.0},
    {"a9", 37.0, 52.0},
    {"a10", 26.0, 37.0},
    {"a11", 18.0, 26.0},
    {"iso-b1", 707.0, 1000.0},
    {"iso-b2", 500.0, 707.0},
    {"iso-b3", 353.0, 500.0},
    {"iso-b4", 250.0, 353.0},
    {"iso-b5", 176.0, 250.0},
    {"iso-b6", 125.0, 176.0},
    {"iso-b7", 88.0, 125.0},
    {"iso-b8", 62.0, 88.0},
    {"iso-c3", 324.0, 458.0},
    {"iso-c4", 229.0, 324.0},
    {"iso-c5", 162.0, 229.0},
    {"iso-c6", 114.0, 162.0},
    {"iso-c7", 81.0, 114.0},
    {"iso-c8", 57.0, 81.0},
    {"din-d3", 272.0, 385.0},
    {"din-d4", 192.0, 272.0},
    {"din-d5", 136.0, 192.0},
    {"din-d6", 96.0, 136.0},
    {"din-d7", 68.0, 96.0},
    {"din-d8", 48.0, 68.0},
    {"sis-g5", 169.0, 239.0},
    {"sis-e5", 115.0, 220.0},
    {"ansi-a", 216.0, 279.0},
    {"ansi-b", 279.0, 432.0},
    {"ansi-c", 432.0, 559.0},
    {"ansi-d", 559.0, 864.0},
    {"ansi-e", 864.0, 1118.0},
    {"arch-a", 229.0, 305.0},
    {"arch-b", 305.0, 457.0},
    {"arch-c", 457.0, 610.0},
    {"arch-d", 610.0, 914.0},
    {"arch-e1", 762.0, 1067.0},
    {"arch-e", 914.0, 1219.0},
    {"jis-b0", 1030.0, 1456.0},
    {"jis-b1", 728.0, 1030.0},
    {"jis-b2", 515.0, 728.0},
    {"jis-b3", 364.0, 515.0},
    {"jis-b4", 257.0, 364.0},
    {"jis-b5", 182.0, 257.0},
    {"jis-b6", 128.0, 182.0},
    {"jis-b7", 91.0, 128.0},
    {"jis-b8", 64.0, 91.0},
    {"jis-b9", 45.0, 64.0},
    {"jis-b10", 32.0, 45.0},
    {"jis-b11", 22.0, 32.0},
    {"sac-d0", 764.0, 1064.0},
    {"sac-d1", 532.0, 760.0},
    {"sac-d2", 380.0, 528.0},
    {"sac-d3", 264.0, 376.0},
    {"sac-d4", 188.0, 260.0},
    {"sac-d5", 130.0, 184.0},
    {"sac-d6", 92.0, 126.0},
    {"iso-id-1", 85.6, 53.98},
    {"iso-id-2", 74.0, 105.0},
    {"iso-id-3", 88.0, 125.0},
    {"asia-f4", 210.0, 330.0},
    {"jp-shiroku-ban-4", 264.0, 379.0},
    {"jp-shiroku-ban-5", 189.0, 262.0},
    {"jp-shiroku-ban-6", 127.0, 188.0},
    {"jp-kiku-4", 227.0, 306.0},
    {"jp-kiku-5", 151.0, 227.0},
    {"jp-business-card", 91.0, 55.0},
    {"cn-business-card", 90.0, 54.0},
    {"eu-business-card", 85.0, 55.0},
    {"fr-tellière", 340.0, 440.0},
    {"fr-couronne-écriture", 360.0, 460.0},
    {"fr-couronne-édition", 370.0, 470.0},
    {"fr-raisin", 500.0, 650.0},
    {"fr-carré", 450.0, 560.0},
    {"fr-jésus", 560.0, 760.0},
    {"uk-brief", 406.4, 342.9},
    {"uk-draft", 254.0, 406.4},
    {"uk-foolscap", 203.2, 330.2},
    {"uk-quarto", 203.2, 254.0},
    {"uk-crown", 508.0, 381.0},
    {"uk-book-a", 111.0, 178.0},
    {"uk-book-b", 129.0, 198.0},
    {"us-letter", 215.9, 279.4},
    {"us-legal", 215.9, 355.6},
    {"us-tabloid", 279.4, 431.8},
    {"us-executive", 184.15, 266.7},
    {"us-foolscap-folio", 215.9, 342.9},
    {"us-statement", 139.7, 215.9},
    {"us-ledger", 431.8, 279.4},
    {"us-oficio", 215.9, 340.36},
    {"us-gov-letter", 203.2, 266.7},
    {"us-gov-legal", 215.9, 330.2},
    {"us-business-card", 88.9, 50.8},
    {"us-digest", 139.7, 215.9},
    {"us-trade", 152.4, 228.6},
    {"newspaper-compact", 280.0, 430.0},
    {"newspaper-berliner", 315.0, 470.0},
    {"newspaper-broadsheet", 381.0, 578.0},
    {"presentation-16-9", 297.0, 167.0625},
    {"presentation-4-3", 280.0, 210.0},
};

// The entries by the byte length of their names (2 to 21), so a lookup compares a few
// names of the same length and nothing else.
struct ByLength {
  // The byte length is the subscript, so 22 slots cover lengths 0 to 21. Accented letters count as
  // two bytes in UTF-8: "fr-couronne-écriture" has 20 characters but fills slot 21. A longer name
  // in the table needs a larger array here and a higher limit in Paper::lookup.
  std::vector<const Paper*> of[22];
  ByLength() {
    // The pointers stay valid because kPapers has static storage, and names of equal length keep
    // their table order.
    for (const Paper& p : kPapers) of[p.name.size()].push_back(&p);
  }
};

const ByLength& by_length() {
  // Built once, on the first call; C++ makes this initialization thread-safe, and the index is
  // const afterwards.
  static const ByLength index;
  return index;
}

// "841.0", "85.6", "167.0625": the shortest text that reads back as the number, with at
// least one digit after the point.
std::string mm_text(double v) {
  std::string s = format_float(v, std::nullopt, false, "");
  // A text without a point stands for a whole number, so "841" gains ".0" while "85.6" stays as it
  // is.
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

}  // namespace

const Paper* Paper::lookup(std::string_view name) {
  // This must run before the subscript below, which has no bounds check of its own. The lower
  // limit turns away empty and one-byte names, which no entry has.
  if (name.size() < 2 || name.size() > 21) return nullptr;
  for (const Paper* p : by_length().of[name.size()]) {
    if (p->name == name) return p;
  }
  return nullptr;
}

std::span<const Paper> Paper::all() { return kPapers; }

// Only the name goes into the value; from() gets the dimensions back by looking the name up again.
Value Cast<Paper>::into(const Paper& p) {
  return Value(Str{utils::SharedString(std::string(p.name))});
}

bool Cast<Paper>::castable(const Value& v) {
  const Str* s = v.get_if<Str>();
  return s != nullptr && Paper::lookup(s->text.view()) != nullptr;
}

HintedStrResult<Paper> Cast<Paper>::from(const Value& v) {
  if (const Str* s = v.get_if<Str>()) {
    // The caller gets a copy of the entry. An unknown name and a value that is no string both fall
    // through to the same error.
    if (const Paper* p = Paper::lookup(s->text.view())) return *p;
  }
  return std::unexpected(info().error(v));
}

// Built only for documentation and the error path; the texts live as long as the process.
CastInfo Cast<Paper>::info() {
  // The vector is complete before any c_str() is taken and is never changed later, so the pointers
  // handed out below stay valid after this function returns.
  static const std::vector<std::string> docs = [] {
    std::vector<std::string> out;
    // For "a4" the text reads "A paper that is", "210.0", "×", "297.0" and "millimeters in size.",
    // each on its own line.
    for (const Paper& p : kPapers)
      out.push_back("A paper that is\n" + mm_text(p.width_mm) + "\n×\n" + mm_text(p.height_mm) +
                    "\nmillimeters in size.");
    return out;
  }();
  CastInfo info;
  for (std::size_t i = 0; i < std::size(kPapers); ++i) {
    // docs was filled in table order, so the same index pairs a name with its own text.
    info.members.push_back(CastInfo::of_value(Cast<Paper>::into(kPapers[i]), docs[i].c_str()));
  }
  return info;
}

}  // namespace morvane::library
