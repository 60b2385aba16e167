/*
 * Checks how the annotation popover turns keys and button presses into saved or cancelled notes. A
 * small rig records the calls, so each test looks both at whether a key was handled and at what
 * came out of it.
 */
#include <gtest/gtest.h>

#include "quarnel/app/annotation_popover.hpp"

namespace quarnel::app::model {
namespace {

// The callbacks capture this, so a rig must stay where it was built; a copy's callbacks would
// write into the first one. The recording fields stand before the popover and so outlive it.
struct Rig {
  std::vector<std::pair<core_api::NoteAction, std::string>> saved;
  int cancelled = 0;
  AnnotationPopoverModel popover{
      NoteRequest{"r1", core_api::NoteKind::text, "the passage", 3, 4, {}},
      [this](core_api::NoteAction a, const std::string& note) { saved.emplace_back(a, note); },
      [this] { ++cancelled; }};
};

TEST(AnnotationPopover, KeysMapToActionsByNumber) {
  struct Case {
    const char* chars;
    std::optional<core_api::NoteAction> action;
  };
  // Only a single ASCII digit with an action counts: "12", empty text and the non-ASCII character
  // at the end must give none.
  for (const auto& c :
       {Case{"1", core_api::NoteAction::fix}, Case{"2", core_api::NoteAction::simplify},
        Case{"7", core_api::NoteAction::keep}, Case{"8", core_api::NoteAction::note}, Case{"0", {}},
        Case{"9", {}}, Case{"a", {}}, Case{"12", {}}, Case{"", {}}, Case{"\xd9\xa3", {}}})
    EXPECT_EQ(action_for_key(c.chars), c.action) << c.chars;
}

TEST(AnnotationPopover, WithTheGridFocusedADigitSavesAtOnce) {
  Rig rig;
  rig.popover.appeared();
  // False means the key was not handled; the check after the loop makes sure nothing was saved
  // either.
  for (const char* ignored : {"0", "9", "x", "88"})
    EXPECT_FALSE(rig.popover.key({ignored})) << ignored;
  EXPECT_TRUE(rig.saved.empty());
  EXPECT_TRUE(rig.popover.key({"8"}));
  ASSERT_EQ(rig.saved.size(), 1u);
  EXPECT_EQ(rig.saved[0], std::make_pair(core_api::NoteAction::note, std::string()));
}

TEST(AnnotationPopover, ControlDigitSavesTheTypedNoteFromTheField) {
  Rig rig;
  rig.popover.appeared();
  rig.popover.focus = AnnotationPopoverModel::Focus::note;
  rig.popover.note = "  shorter, please ";
  // A plain digit goes into the field, not to the grid.
  EXPECT_FALSE(rig.popover.key({"3"}));
  // The second value is the control key, which makes the digit work from the field. The note is
  // saved with its spaces untrimmed.
  EXPECT_TRUE(rig.popover.key({"2", true}));
  ASSERT_EQ(rig.saved.size(), 1u);
  EXPECT_EQ(rig.saved[0],
            std::make_pair(core_api::NoteAction::simplify, std::string("  shorter, please ")));
}

TEST(AnnotationPopover, ControlOneUntypedSavesAnEmptyFixAndEscapeDiscards) {
  Rig rig;
  rig.popover.appeared();
  EXPECT_TRUE(rig.popover.key({"1", true}));
  EXPECT_EQ(rig.saved.at(0), std::make_pair(core_api::NoteAction::fix, std::string()));

  // A second rig, since the first has saved already. The third value is Escape, which must cancel
  // once and save nothing, even with text typed.
  Rig typed;
  typed.popover.note = "typed";
  EXPECT_TRUE(typed.popover.key({"", false, true}));
  EXPECT_EQ(typed.cancelled, 1);
  EXPECT_TRUE(typed.saved.empty());
}

TEST(AnnotationPopover, ButtonsAndHelpText) {
  Rig rig;
  rig.popover.note = "n";
  // Buttons count from zero, so 3 is the fourth one. An index past the end must do nothing, hence
  // the single save expected below.
  rig.popover.press(3);
  rig.popover.press(8);  // no ninth button
  ASSERT_EQ(rig.saved.size(), 1u);
  EXPECT_EQ(rig.saved[0], std::make_pair(core_api::NoteAction::verify, std::string("n")));
  EXPECT_EQ(annotation_help_text(4, "Check it."), "4 \u00B7 Check it.");
}

}  // namespace
}  // namespace quarnel::app::model
