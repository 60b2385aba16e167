#pragma once
// Memory a program is about to write all of, mapped in ahead.

#include <cstddef>
#include <string>

namespace quarnel::util::pages {

// Maps in at once the pages that [data, data + size) touches and that are not mapped yet,
// as writing them would; `data` must be writable memory of the program's own (the heap). One call
// for many pages is much cheaper than a fault for each, where faults are dear (small pages, a
// virtual machine). Only for memory that will be written: a page mapped ahead and never used is
// memory the program holds for nothing. Does nothing where the system cannot, and never fails.
void populate(void* data, std::size_t size);

// A string written by appends into room reserved for it, mapped in a stretch at a time just
// ahead of the writing.
class MappedAhead {
 public:
  static constexpr std::size_t kStretch = 256 * 1024;

  // Before `adding` more bytes go on `s`: if they reach past what is mapped, maps in the
  // room from there to a stretch past them (never past the room reserved).
  void before(std::string& s, std::size_t adding);

 private:
  std::size_t mapped_ = 0;  // of the string's room, from its start
};

}  // namespace quarnel::util::pages
