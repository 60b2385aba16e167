// The allocator settings of the programs, read by jemalloc as it starts. Opening a folder
// keeps the searchable text of thousands of documents and builds and drops a parse tree
// for each of them on several threads. On transparent huge pages that memory is faulted in
// a few times instead of tens of thousands, which was a third of the time of an open. One
// arena instead of four per processor leaves fewer huge pages part-used: with more, a
// thousand more pages were faulted one by one, and the threads' own caches keep the
// arena's lock quiet.

extern "C" {
extern const char* malloc_conf;  // the name jemalloc looks for
const char* malloc_conf = "thp:always,metadata_thp:always,narenas:1";
}
