// The allocator settings of the programs, read by jemalloc as it starts. Opening a folder
// keeps the searchable text of thousands of documents and builds and drops a parse tree
// for each of them on several threads. On transparent huge pages that memory is faulted in
// a few times instead of tens of thousands, which was a third of the time of an open.
//
// An arena for each thread, as jemalloc has it (four per processor). A single arena for
// all threads kept fewer huge pages part-used, but the threads' own caches do not keep
// its locks quiet once several threads build and drop frames at once: eight page runs in
// parallel took 1.5 to 3.5 times the processor time of the same runs one after another,
// and 60 to 80 % of their wall time, against about 25 % with an arena each (sharding the
// one arena's bins got only to 40 %). A folder open faults in more pages so (8,300
// against 2,700) and peaks 20 MB higher (130 MB), in no more wall or processor time
// (75 ms against 87 ms, 0.53 s against 0.64 s). Arenas per processor instead, which
// jemalloc picks by the processor a thread runs on, are switched off with a warning on
// every start where the program may use only some of the processors (taskset, a
// container's share).
//
// Blocks of 8 MiB and more would otherwise come from an arena of their own that hands their
// memory back to the system as soon as they are freed: a render drops a large document's
// tree before it writes the sanitised page, and that page is meant to take the tree's
// memory, already faulted in, rather than fresh pages.
//
// Switching that arena off is not enough: the first arena takes its 8 MiB threshold before
// the setting is applied, and still hands back at once every free stretch of 8 MiB and more
// (a tree's blocks, a large page, once freed), so the next large buffer was faulted in
// afresh, a few thousand pages a render. Freed memory is kept instead when pages idle for a
// while are lent back to the system rather than returned: "muzzy" pages that are never
// purged. The system still takes them when it needs the memory (MADV_FREE), and the
// program reuses them first. The cost: a buffer that outgrows every free stretch is new
// memory while the stretches stay counted, so a page whose last passes grow it past the
// tree's blocks (a site page's annotations) peaks higher. And the system counts lent pages
// as the program's own until it takes them: the desktop window, which runs for hours and
// whose memory its users read in their system monitor, is built without this and hands
// large freed stretches back at once.

//
// Nor does the window ask for huge pages. As it opens, the toolkit's renderer and the web
// view's host allocate many stretches and touch each only in part, and on huge pages every
// first touch zeroes 2 MiB: 60 MB more resident, and zeroing that took the window's first
// frame twice as long as a bare GTK window's. What it reads of a folder is one document at
// a time, not the command-line tools' thousands.

extern "C" {
extern const char* malloc_conf;  // the name jemalloc looks for
#if QUARNEL_KEEP_FREED_MEMORY
const char* malloc_conf = "thp:always,metadata_thp:always,oversize_threshold:0,muzzy_decay_ms:-1";
#else
const char* malloc_conf = "oversize_threshold:0";
#endif
}
