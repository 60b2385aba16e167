// A bare speech-dispatcher client: one connection, SSML with index marks, and for each
// round the time from handing the text over until the first mark is reported.
//
//     quarnel-read-aloud-bare-client SSML_FILE ROUNDS
//
// Prints one line per round, "first-mark-us N".

#include <libspeechd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Measures speech latency with two threads: main hands over the text and waits, and the library's
// thread reports the mark through on_mark. The mutex guards marked, which main clears before each
// request and on_mark sets.
std::mutex m;
std::condition_variable cv;
bool marked = false;

void on_mark(size_t, size_t, SPDNotificationType, char*) {
  std::lock_guard lock(m);
  marked = true;
  cv.notify_all();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: quarnel-read-aloud-bare-client SSML_FILE ROUNDS\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string ssml = text.str();
  const int rounds = std::max(1, std::atoi(argv[2]));
  char* error = nullptr;
  // Threaded mode gives the library a thread of its own to deliver notifications while main waits.
  SPDConnection* c =
      spd_open2("quarnel-bench", "bare", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
  if (!c) {
    std::fprintf(stderr, "no connection: %s\n", error ? error : "?");
    return 1;
  }
  c->callback_im = on_mark;
  spd_set_notification_on(c, SPD_INDEX_MARKS);
  spd_set_data_mode(c, SPD_DATA_SSML);
  for (int i = 0; i < rounds; ++i) {
    {
      // Cleared before the text is sent, or a quick mark could be wiped out.
      std::lock_guard lock(m);
      marked = false;
    }
    const auto t0 = std::chrono::steady_clock::now();
    if (spd_say(c, SPD_TEXT, ssml.c_str()) < 0) {
      std::fprintf(stderr, "spd_say failed\n");
      break;
    }
    std::unique_lock lock(m);
    // The predicate also catches a mark that came before the wait began. After 20 seconds without
    // one, the round prints nothing.
    const bool got = cv.wait_for(lock, std::chrono::seconds(20), [] { return marked; });
    const auto t1 = std::chrono::steady_clock::now();
    lock.unlock();
    if (got)
      std::printf("first-mark-us %lld\n",
                  static_cast<long long>(
                      std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count()));
    std::fflush(stdout);
    spd_cancel(c);
    // A late mark from the cancelled speech can arrive during this pause and is cleared by the
    // next round.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  spd_close(c);
  return 0;
}
