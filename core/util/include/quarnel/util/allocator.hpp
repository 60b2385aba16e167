#pragma once
// Process-wide allocator settings, made once at start-up by the programs, never by the
// libraries.

namespace quarnel::util::allocator {

// Opening a folder builds and drops a parse tree for every document on several threads.
// The C library's allocator gives memory back to the system as soon as a little is free at
// the top of a heap, so each next document faulted the same pages in again, and closing a
// workspace spent most of its time in those returns. This keeps up to 64 MiB of free
// memory per heap, takes blocks below 32 MiB from the heaps rather than fresh mappings,
// and grows a heap 4 MiB at a time. No effect where the program runs on another allocator
// (the programs link jemalloc where it is installed, which needs none of this).
void tune_for_documents();

}  // namespace quarnel::util::allocator
