// The developer command's allocator settings, read by jemalloc as it starts. A compile lays
// out and drops frames on every processor at once: on the C library's allocator each
// thread's heap grows a few pages at a time, one mprotect each under the process's memory
// lock, which the other threads' page faults wait on (45,000 calls, a third of a large
// compile's processor time in the kernel). On transparent huge pages the memory is faulted
// in a few times instead, and freed memory is kept for the next attempt's frames rather
// than handed back and faulted in again; the command runs for one compile, so what it
// keeps is its users' only briefly. Four arenas, not one a thread: each thread's arena
// keeps huge pages of its own part-used, which raised a 70-page compile's peak by 90 %
// with fifteen workers, and the threads' caches keep four arenas' locks quiet enough.

extern "C" {
extern const char* malloc_conf;  // the name jemalloc looks for
const char* malloc_conf =
    "narenas:4,thp:always,metadata_thp:always,oversize_threshold:0,muzzy_decay_ms:-1";
}
