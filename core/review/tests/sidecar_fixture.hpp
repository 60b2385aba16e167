/*
 * Builds one fixed Review by hand, so that tests can hold it against the example file in both
 * directions: writing it must give the file's bytes, and reading the file must give an equal
 * value. Any change to a field here therefore needs the matching change in that file.
 */
#pragma once
// The review of the writer's worked example: instruction, one front-matter key, a fix note,
// a question with a two-line quote and a thread, a keep note, one tombstone.

#include "quarnel/review/model.hpp"

namespace quarnel::review::testing {

inline Review example_review() {
  Review r;
  r.version = 1;
  r.document = "guide.md";
  r.instruction = "Keep the tone friendly.";
  r.instruction_at = 1700000000;
  // An extra entry holds the raw front matter text with its key, so "tags" appears both as the map
  // key and inside the value.
  r.extra["tags"] = "tags: [docs]";

  Annotation fix;
  fix.id = "a1";
  fix.kind = AnnotationKind::Text;
  fix.action = Action::Fix;
  // The arrow is deliberate input: written raw into a machine line, it would end the HTML comment
  // early.
  fix.note = "The flag is --force, not -f --> see the help.";
  fix.quote = "run it with -f";
  fix.context_before = "To install, ";
  fix.context_after = " and wait.";
  fix.heading_path = {"Guide", "Install"};
  fix.start_line = 12;
  fix.end_line = 12;
  fix.block_hash = "0f1e2d3c4b5a6978";
  fix.status = Status::Open;
  fix.created_at = 1700000100;
  fix.uid = "9a8b7c6d5e4f3a2b";
  fix.updated_at = 1700000100;

  Annotation question;
  question.id = "a2";
  question.action = Action::Question;
  question.quote = "The cache lives in\n~/.cache/tool.";
  question.heading_path = {"Guide"};
  question.start_line = 20;
  question.end_line = 21;
  question.block_hash = "1111222233334444";
  question.status = Status::Addressed;
  question.created_at = 1700000200;
  question.thread = {Message{Author::Reader, "Is that still true?", 1700000200, {}},
                     Message{Author::Agent, "Yes: checked src/cache.rs.", 1700000300, {}}};
  question.uid = "0123456789abcdef";
  question.updated_at = 1700000300;

  Annotation keep;
  // This note gets no uid, so its identity has to come from its other fields.
  keep.id = "a3";
  keep.kind = AnnotationKind::Block;
  keep.action = Action::Keep;
  keep.quote = "Licence: MIT";
  keep.start_line = 40;
  keep.end_line = 40;
  keep.status = Status::Accepted;
  keep.created_at = 1700000400;
  keep.updated_at = 1700000500;

  r.notes = {fix, question, keep};
  r.removed = {Removed{"fedcba9876543210", "a4", {}, 1700000600, {}}};
  return r;
}

}  // namespace quarnel::review::testing
