#pragma once
// Memory a program is about to write all of, mapped in ahead.

#include <cstddef>

namespace quarnel::util::pages {

// Maps in at once the pages that [data, data + size) touches and that are not mapped yet,
// as writing them would; `data` must be writable memory of the program's own (the heap). One call
// for many pages is much cheaper than a fault for each, where faults are dear (small pages, a
// virtual machine). Only for memory that will be written: a page mapped ahead and never used is
// memory the program holds for nothing. Does nothing where the system cannot, and never fails.
void populate(void* data, std::size_t size);

}  // namespace quarnel::util::pages
