/*
 * Fetches an address through libcurl hop by hop, with the libcurl callbacks filling one Transfer
 * while capped_download blocks in easy_perform. Header lines reach on_header, which can turn a
 * body down by its announced length; body bytes go through on_body into a piece and from there
 * into the result, where the limit is tested. A callback can do no more than abort, so it leaves a
 * flag in the Transfer, and the loop turns flags and result code into a NetError. A followed
 * redirect runs the loop again with the same handle and Transfer but with all options set anew.
 */
#include "quarnel/app/capped_download.hpp"

// Only the types and constants of the header: the functions are looked up once libcurl is
// loaded.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>
#include <dlfcn.h>

#include <charconv>
#include <memory>
#include <mutex>
#include <string_view>

namespace quarnel::app::net {
namespace {

// libcurl, with the TLS, LDAP, SSH and SASL libraries it brings, is loaded at the first
// download rather than with the program: most windows never fetch anything, and the
// dynamic loader spent 30 ms of every start on those libraries.
struct Curl {
  // Filled by name in curl() and not changed after that. Each signature must match libcurl's own:
  // dlsym gives an untyped address, so the compiler cannot notice a wrong one.
  CURLcode (*global_init)(long) = nullptr;
  CURL* (*easy_init)() = nullptr;
  void (*easy_cleanup)(CURL*) = nullptr;
  void (*easy_reset)(CURL*) = nullptr;
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
  CURLcode (*easy_perform)(CURL*) = nullptr;
  const char* (*easy_strerror)(CURLcode) = nullptr;
  curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
  void (*slist_free_all)(curl_slist*) = nullptr;
  CURLSH* (*share_init)() = nullptr;
  CURLSHcode (*share_setopt)(CURLSH*, CURLSHoption, ...) = nullptr;
  // One cache of connections, names and TLS sessions for every transfer of the process.
  CURLSH* share = nullptr;
};

// The share's locks: one mutex per kind of data it guards.
std::mutex share_locks[CURL_LOCK_DATA_LAST];

// The access kind is ignored, so two readers of the same data also wait for each other. The range
// check keeps an unexpected kind from indexing past share_locks; unlock_share must apply the same
// check to stay paired.
void lock_share(CURL*, curl_lock_data data, curl_lock_access, void*) {
  if (data >= 0 && data < CURL_LOCK_DATA_LAST) share_locks[data].lock();
}
void unlock_share(CURL*, curl_lock_data data, void*) {
  if (data >= 0 && data < CURL_LOCK_DATA_LAST) share_locks[data].unlock();
}

// Looks up one symbol and casts it to the type of the field it goes into, so the field's
// declaration decides the signature used.
template <typename F>
bool find(void* library, const char* name, F& into) {
  into = reinterpret_cast<F>(dlsym(library, name));
  return into != nullptr;
}

// Null when libcurl cannot be loaded; then every download fails with a message.
const Curl* curl() {
  // A function-local static is initialised once, even when several threads arrive together. A
  // failure is remembered too: after one null result the process does not try to load again.
  static const Curl* loaded = []() -> const Curl* {
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static Curl api;
    // The chain stops at the first missing symbol, and the table is then not handed out, so
    // callers never meet a half-filled one.
    const bool found = find(library, "curl_global_init", api.global_init) &&
                       find(library, "curl_easy_init", api.easy_init) &&
                       find(library, "curl_easy_cleanup", api.easy_cleanup) &&
                       find(library, "curl_easy_reset", api.easy_reset) &&
                       find(library, "curl_easy_setopt", api.easy_setopt) &&
                       find(library, "curl_easy_getinfo", api.easy_getinfo) &&
                       find(library, "curl_easy_perform", api.easy_perform) &&
                       find(library, "curl_easy_strerror", api.easy_strerror) &&
                       find(library, "curl_slist_append", api.slist_append) &&
                       find(library, "curl_slist_free_all", api.slist_free_all) &&
                       find(library, "curl_share_init", api.share_init) &&
                       find(library, "curl_share_setopt", api.share_setopt);
    if (!found || api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    api.share = api.share_init();
    // A share that could not be created is tolerated: transfers then run without common caches,
    // which is why the loop tests api->share before using it.
    if (api.share) {
      api.share_setopt(api.share, CURLSHOPT_LOCKFUNC, &lock_share);
      api.share_setopt(api.share, CURLSHOPT_UNLOCKFUNC, &unlock_share);
      api.share_setopt(api.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
      api.share_setopt(api.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
      api.share_setopt(api.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    return &api;
  }();
  return loaded;
}

// State of one download, handed to each callback as its user pointer. It outlives the single hops:
// earlier_hops carries the count forward, while the response fields are reset by on_header at each
// status line.
struct Transfer {
  std::uint64_t limit = 0;
  std::uint64_t earlier_hops = 0;  // bytes kept from the hops before this one
  std::string result;
  std::string piece;
  // Parsed from the status line because on_header needs it while the transfer still runs; the
  // status given to the caller is asked from libcurl afterwards.
  long status = 0;
  std::optional<std::uint64_t> announced;
  std::string content_type;
  Headers headers;
  std::size_t header_bytes = 0;
  bool too_large = false;
  bool headers_too_large = false;
  const runtime::CancellationToken* cancel = nullptr;

  // Strictly greater, so a body of exactly `limit` bytes passes. With a limit of 100 and 30 bytes
  // from earlier hops, 70 more are accepted and 71 are not.
  bool over(std::uint64_t bytes) const { return earlier_hops + bytes > limit; }

  // Appends the piece; false when the result has passed the limit.
  bool flush_piece() {
    // Appending comes before the test, so the result can exceed the limit by at most one piece
    // before the transfer is given up.
    result += piece;
    piece.clear();
    if (over(result.size())) {
      too_large = true;
      return false;
    }
    return true;
  }
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Folds the line alone, so `name` has to be passed in lower case or it will not match.
bool iequals_prefix(std::string_view line, std::string_view name) {
  if (line.size() < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char a = line[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != name[i]) return false;
  }
  return true;
}

// Called by libcurl once per header line, the blank closing line included. Returning anything but
// the byte count makes libcurl abort with a write error; the flag set just before tells the loop
// the real cause.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  const std::string_view line(data, bytes);
  if (!line.starts_with("HTTP/")) {
    // Status lines are not counted and set the counter back, so the cap holds for each response by
    // itself. Line ends and the closing blank line do count.
    t.header_bytes += bytes;
    if (t.header_bytes > max_header_bytes) {
      t.headers_too_large = true;
      return 0;
    }
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0)
      t.headers.emplace_back(std::string(line.substr(0, colon)),
                             std::string(trim(line.substr(colon + 1))));
  }
  if (line.starts_with("HTTP/")) {
    // A new response begins (an interim 1xx, or the next hop).
    t.announced.reset();
    t.content_type.clear();
    t.headers.clear();
    t.header_bytes = 0;
    t.status = 0;
    const std::size_t sp = line.find(' ');
    if (sp != std::string_view::npos) {
      // Takes the three characters after the first space: "HTTP/1.1 302 Found" gives 302. If they
      // are no number, status stays 0 and the response is not treated as a final answer.
      const std::string_view code = line.substr(sp + 1, 3);
      std::from_chars(code.data(), code.data() + code.size(), t.status);
    }
  } else if (iequals_prefix(line, "content-length:")) {
    const std::string_view v = trim(line.substr(15));
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // The whole value must be digits: "12abc" leaves the length unannounced, and the body is then
    // judged by the bytes that arrive.
    if (ec == std::errc() && end == v.data() + v.size()) t.announced = n;
  } else if (iequals_prefix(line, "content-type:")) {
    std::string_view v = trim(line.substr(13));
    v = trim(v.substr(0, v.find(';')));
    t.content_type = std::string(v);
  } else if (trim(line).empty()) {
    // End of a response's header: refuse an announced body over the limit unread.
    const bool final_answer = t.status >= 200 && !(t.status >= 300 && t.status < 400);
    // Interim 1xx and redirect 3xx responses are let through here because they are not yet the
    // answer; a redirect's body still counts as it arrives.
    if (final_answer && t.announced && t.over(*t.announced)) {
      t.too_large = true;
      return 0;
    }
    if (final_answer && t.announced)
      t.result.reserve(static_cast<std::size_t>(std::min(*t.announced, t.limit)));
  }
  return bytes;
}

// Takes whatever amount libcurl delivers and regroups it into full pieces. What remains below a
// full piece at the end is left in t.piece, and the loop flushes it after the transfer.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  std::string_view rest(data, bytes);
  while (!rest.empty()) {
    // Never takes more than the piece has room for. With 60,000 bytes held and 16,384 arriving,
    // 5,536 complete the piece and 10,848 start the next.
    const std::size_t take = std::min(rest.size(), piece_bytes - t.piece.size());
    t.piece.append(rest.substr(0, take));
    rest.remove_prefix(take);
    if (t.piece.size() == piece_bytes && !t.flush_piece()) return 0;
  }
  return bytes;
}

// Non-zero makes libcurl stop with CURLE_ABORTED_BY_CALLBACK. libcurl also calls this while no
// data moves, so a silent server does not block cancelling.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  return t.cancel && t.cancel->is_cancelled() ? 1 : 0;
}

struct EasyDeleter {
  const Curl* api;
  void operator()(CURL* c) const { api->easy_cleanup(c); }
};

}  // namespace

// The pointer leads into this response's own header list, so it is valid only as long as that list
// is neither changed nor destroyed. Null when no name matches.
const std::string* HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < key.size() && same; ++i) {
      char a = key[i], b = name[i];
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
      if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
      same = a == b;
    }
    if (same) return &value;
  }
  return nullptr;
}

std::string percent_encode(std::string_view value, std::string_view also_kept) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (const char ch : value) {
    // Unsigned, since a plain char may be negative for bytes above 127 and the shift below would
    // then index outside `hex`. The byte 0xC3 becomes "%C3".
    const auto c = static_cast<unsigned char>(ch);
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string_view("-._~").find(ch) != std::string_view::npos ||
                      also_kept.find(ch) != std::string_view::npos;
    if (keep) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// A space becomes %20 rather than a plus, and the separators are escaped: "a b&c" gives
// "a%20b%26c".
std::string form_escape(std::string_view value) { return percent_encode(value, "!$'()*,:@"); }

std::expected<Download, NetError> capped_download(const std::string& url,
                                                  const HttpSession& session, std::uint64_t limit,
                                                  const RedirectHook& redirect,
                                                  const runtime::CancellationToken& cancel) {
  HttpRequest request;
  request.url = url;
  // The hook is captured by reference, which holds because the call below blocks until the
  // download is over. An empty header list means "follow without extra headers"; nullopt means
  // "stop here".
  if (redirect)
    request.redirect = [&redirect](const std::string& next) -> std::optional<Headers> {
      if (!redirect(next)) return std::nullopt;
      return Headers{};
    };
  else
    request.redirect = [](const std::string&) -> std::optional<Headers> { return Headers{}; };
  return capped_download(request, session, limit, cancel);
}

namespace {

struct SlistDeleter {
  const Curl* api;
  void operator()(curl_slist* l) const {
    if (l) api->slist_free_all(l);
  }
};

// Sorts failures to reach or keep the connection from the rest. A refused certificate or a
// disallowed protocol falls to the default and is not called unreachable.
bool is_unreachable(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return true;
    default:
      return false;
  }
}

}  // namespace

// An error value means that no complete answer was obtained. Any complete answer is a success
// here, a 404 or an unfollowed redirect included, so callers have to look at the status
// themselves.
std::expected<Download, NetError> capped_download(const HttpRequest& request,
                                                  const HttpSession& session, std::uint64_t limit,
                                                  const runtime::CancellationToken& cancel) {
  const Curl* api = curl();
  if (!api)
    return std::unexpected(
        NetError{NetErrorKind::transfer, "Downloads need libcurl, which could not be loaded."});
  std::unique_ptr<CURL, EasyDeleter> easy(api->easy_init(), EasyDeleter{api});
  if (!easy)
    return std::unexpected(NetError{NetErrorKind::transfer, "The download could not be started."});
  CURL* c = easy.get();

  Transfer t;
  t.limit = limit;
  t.cancel = &cancel;
  t.piece.reserve(piece_bytes);
  const auto started = std::chrono::steady_clock::now();
  std::string current = request.url;
  Headers hop_headers = request.headers;
  char error_text[CURL_ERROR_SIZE] = {};

  for (int hop = 0;; ++hop) {
    // Clears all options but keeps the handle's live connections. Nothing of the last hop, such as
    // its header list, which is freed at the end of each round, may stay set, so every option is
    // given again below.
    api->easy_reset(c);
    if (api->share) api->easy_setopt(c, CURLOPT_SHARE, api->share);
    api->easy_setopt(c, CURLOPT_URL, current.c_str());
    api->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    api->easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // The options are variadic and read as long, hence the L suffixes. Following is off so that
    // each redirect comes back to this loop.
    api->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    api->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    api->easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
    api->easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    api->easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
    api->easy_setopt(c, CURLOPT_HEADERDATA, &t);
    api->easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
    api->easy_setopt(c, CURLOPT_WRITEDATA, &t);
    // Despite its name this switches progress calls on; without it on_progress would not run and
    // cancelling would have no effect.
    api->easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    api->easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
    api->easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    // The request time-out: nothing moving for that long ends the transfer.
    const long idle_s =
        std::max<long>(1, static_cast<long>((session.request_timeout.count() + 999) / 1000));
    api->easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(session.request_timeout.count()));
    // Less than one byte a second for idle_s seconds counts as no progress. The time is rounded up
    // to whole seconds, so 1,500 ms gives 2, and is kept at 1 or more because 0 would turn the
    // check off.
    api->easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    api->easy_setopt(c, CURLOPT_LOW_SPEED_TIME, idle_s);
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    const auto left = session.resource_timeout - spent;
    // Must be caught here, since libcurl takes a time-out of 0 as none at all. With 60,000 ms in
    // total and 45,000 spent on earlier hops, the next hop gets 15,000.
    if (left.count() <= 0)
      return std::unexpected(NetError{NetErrorKind::transfer, "The download timed out."});
    api->easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    if (session.ca_file) api->easy_setopt(c, CURLOPT_CAINFO, session.ca_file->c_str());
    std::unique_ptr<curl_slist, SlistDeleter> header_list(nullptr, SlistDeleter{api});
    for (const auto& [name, value] : hop_headers) {
      // In libcurl's notation "Name;" sends a header with an empty value, while "Name:" with
      // nothing after it would remove the header.
      const std::string line = value.empty() ? name + ";" : name + ": " + value;
      header_list.reset(api->slist_append(header_list.release(), line.c_str()));
    }
    // Without these libcurl would add its own "Accept: */*" and an "Expect: 100-continue".
    const bool sends_body = request.post || request.put;
    if (sends_body) header_list.reset(api->slist_append(header_list.release(), "Expect:"));
    if (header_list) api->easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());
    if (sends_body && hop == 0) {
      api->easy_setopt(c, CURLOPT_POST, 1L);
      // The size is given explicitly so that a body with zero bytes inside is sent whole.
      api->easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body.size()));
      // Not copied: the request outlives the transfer, and a report's bundle can be large.
      api->easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
      // Changes just the method word; the body still goes up by the POST settings above.
      if (request.put) api->easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
    }

    t.result.clear();
    t.piece.clear();
    const CURLcode code = api->easy_perform(c);
    // The flags come before the result code: an abort from a callback shows up as a plain write
    // error, which would otherwise be reported as a failed transfer.
    if (t.headers_too_large)
      return std::unexpected(
          NetError{NetErrorKind::transfer, "The answer's header is larger than allowed."});
    if (t.too_large)
      return std::unexpected(
          NetError{NetErrorKind::too_large, "The answer is larger than allowed."});
    if (code == CURLE_ABORTED_BY_CALLBACK && cancel.is_cancelled())
      return std::unexpected(NetError{NetErrorKind::cancelled, "The download was cancelled."});
    if (code != CURLE_OK)
      return std::unexpected(NetError{NetErrorKind::transfer,
                                      error_text[0] ? error_text : api->easy_strerror(code),
                                      is_unreachable(code)});
    // on_body tests the limit only when a piece is full, so the remainder is tested here. With a
    // limit of 300,000, an unannounced body of 300,001 bytes passes four full pieces and fails at
    // this point.
    if (!t.piece.empty() && !t.flush_piece())
      return std::unexpected(
          NetError{NetErrorKind::too_large, "The answer is larger than allowed."});

    long status = 0;
    api->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    // libcurl gives the absolute address even for a relative Location. The string belongs to the
    // handle, so it is copied into `next` before the handle is used again.
    api->easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
    const bool is_redirect = status >= 300 && status < 400 && location && *location;
    if (is_redirect) {
      // hop counts from 0: with max_redirects at 5, hops 0 to 4 may redirect and a redirect answer
      // at hop 5 is refused. The hook is not asked about that one.
      if (hop >= session.max_redirects)
        return std::unexpected(
            NetError{NetErrorKind::too_many_redirects, "The address redirects too often."});
      std::string next = location;
      std::optional<Headers> follow;
      // For a request with a body the hook is not even asked; `follow` stays empty and the
      // redirect answer becomes the result.
      if (request.redirect && !sends_body) follow = request.redirect(next);
      if (follow) {
        // The next round clears the result, so its size is added first to keep the limit counting
        // over all hops.
        t.earlier_hops += t.result.size();
        current = std::move(next);
        // The hook's headers replace those of the last hop and are not merged with them.
        hop_headers = std::move(*follow);
        continue;
      }
    }
    Download out;
    out.body = std::move(t.result);
    out.response.status = status;
    out.response.content_type = t.content_type;
    out.response.url = current;
    out.response.announced_length = t.announced;
    out.response.headers = std::move(t.headers);
    return out;
  }
}

}  // namespace quarnel::app::net
