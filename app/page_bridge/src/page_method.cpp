/*
 * Maps page methods to the names the page's script uses, and back. The enumerator's value is the
 * index into one table, so the table and the enumeration must keep the same order. The lookups
 * only read constants built at compile time.
 */
#include "quarnel/app/page_method.hpp"

namespace quarnel::app::page_bridge {

namespace {

// A new method needs its name at the same position as its enumerator. Swapping two entries still
// compiles but calls the wrong method, and a missing last entry would leave an empty name.
constexpr std::array<std::string_view, kPageMethodCount> kNames = {
    "apply",
    "setRemoteImages",
    "setTheme",
    "setAccent",
    "setReading",
    "setCodeOptions",
    "setTableOptions",
    "setPresenting",
    "setDiagramsEnabled",
    "refreshCharts",
    "reloadImages",
    "imagesChanged",
    "setTabs",
    "find",
    "findStep",
    "findClear",
    "scrollToLine",
    "restorePosition",
    "scrollToAnchor",
    "revealNote",
    "presentStep",
    "highlightReading",
    "highlightReadingWord",
    "followReading",
    "stepUnread",
    "stepCompare",
    "setCompare",
    "clearCompare",
    "foldAtReading",
    "holdAnchor",
    "releaseAnchor",
    "setDisplay",
    "setPillShown",
    "setLanguage",
    "beginSnapshot",
    "endSnapshot",
    "snapshotShow",
    "readingPosition",
    "selectionNote",
    "selectionText",
    "copyAtReading",
    "annotateReadingBlock",
    "annotateSelectedBlock",
    "keyMessage",
    "showLinkPreview",
    "pinchDiagram",
    "unlinkCodeRef",
    "clearChanges",
    "clearUnread",
    "setNotes",
    "setChangeHold",
    "setActive",
    "setAnnotatable",
    "setKeyTimeout",
    "setKeymap",
    "setStrings",
};

constexpr std::array<PageMethod, kPageMethodCount> make_all() {
  std::array<PageMethod, kPageMethodCount> all{};
  // Relies on the enumerators running from 0 without gaps.
  for (std::size_t i = 0; i < kPageMethodCount; ++i) all[i] = static_cast<PageMethod>(i);
  return all;
}

constexpr auto kAll = make_all();
// Stops the build when the count and the last enumerator drift apart, for example after adding one
// behind set_strings. It does not check the order of the names.
static_assert(static_cast<std::size_t>(PageMethod::set_strings) + 1 == kPageMethodCount);

}  // namespace

const std::array<PageMethod, kPageMethodCount>& all_page_methods() { return kAll; }

// There is no range check, so the value must be a real enumerator.
std::string_view name(PageMethod m) { return kNames[static_cast<std::size_t>(m)]; }

// Matches the exact spelling: "find" is entry 13, while "Find" gives none.
std::optional<PageMethod> page_method_named(std::string_view text) {
  for (std::size_t i = 0; i < kPageMethodCount; ++i)
    if (kNames[i] == text) return static_cast<PageMethod>(i);
  return std::nullopt;
}

}  // namespace quarnel::app::page_bridge
