/*
 * Runs one HTTP request on a fresh curl easy handle. Perform first checks the method, parses the
 * address and builds the header list, then applies the policy, redirect, limit and body options
 * and performs the transfer. Each body chunk passes through receive, which records in a Transfer
 * whether the answer was declined, too large or refused by the sink. outcome turns curl's code and
 * that record into a status or an error.
 */
#include "platform/http.hpp"
#include "platform/native/http.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>
#include <mutex>
#include <optional>

#include "common/text.hpp"

namespace quelbo::platform::http {
namespace {

constexpr long kMaxRedirects = 10;

struct CurlCleanup {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlPtr = std::unique_ptr<CURL, CurlCleanup>;

struct CurlUrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrlPtr = std::unique_ptr<CURLU, CurlUrlCleanup>;

struct HeaderListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderListPtr = std::unique_ptr<curl_slist, HeaderListFree>;

// What curl's write callback needs to know and tells back about one transfer.
struct Transfer {
  CURL* curl;
  const BodySink& sink;
  bool okOnly;  // pass on the body of a 200 answer only
  size_t maxBodyBytes;
  size_t received = 0;
  bool declined = false;  // the answer was not a 200 and its body was left unread
  bool tooLarge = false;
  std::optional<Error> sinkError{};
};

void initCurlOnce() {
  static std::once_flag once;
  // call_once runs curl_global_init a single time, even when requests start on several threads at
  // once.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Returning less than the chunk's size makes curl stop with CURLE_WRITE_ERROR.
size_t receive(char* data, size_t size, size_t count, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  const size_t length = size * count;
  if (transfer->okOnly) {
    long status = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    transfer->declined = status != 200;
    // Returning 0 for a non-200 answer stops the transfer before its body is read; outcome then
    // returns the status rather than curl's write error.
    if (transfer->declined) return 0;
  }
  // Written as a subtraction so that received plus length cannot overflow. Example: max 100,
  // received 90, chunk 20; 20 > 10, so tooLarge is set and none of the chunk reaches the sink.
  if (length > transfer->maxBodyBytes - transfer->received) {
    transfer->tooLarge = true;
    return 0;
  }
  transfer->received += length;
  if (Status written = transfer->sink(std::string_view(data, length)); !written) {
    transfer->sinkError = written.error();
    return 0;
  }
  return length;
}

Status checkMethod(std::string_view method) {
  // Only A to Z, at least one letter: "get", "" or "M-SEARCH" are invalid, while "PATCH" passes.
  bool token = !method.empty() && method.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string_view::npos;
  if (!token) return Fail("invalid method " + text::Quote(method));
  return {};
}

Result<CurlUrlPtr> parseAddress(const std::string& address) {
  CurlUrlPtr url(curl_url());
  if (!url) return Fail("out of memory");
  if (CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0); code != CURLUE_OK) {
    return Fail(fmt::format("parse {}: {}", text::Quote(address), curl_url_strerror(code)));
  }
  return url;
}

Result<HeaderListPtr> headerList(const std::vector<std::string>& headers) {
  HeaderListPtr list;
  for (const std::string& header : headers) {
    curl_slist* grown = curl_slist_append(list.get(), header.c_str());
    if (!grown) return Fail("out of memory");
    (void)list.release();  // now owned by `grown`
    list.reset(grown);
  }
  return list;
}

void setMethodAndBody(CURL* curl, const Request& request) {
  if (!request.body.empty()) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  // curl sends GET without a body and POST with one; any other pairing is named as is,
  // so that no empty body or content length is made up for a bodiless POST.
  std::string_view curlsOwn = request.body.empty() ? "GET" : "POST";
  // Example: "DELETE" with no body gets a custom request, while "GET" without a body and "POST"
  // with one keep curl's own choice. "POST" without a body is named POST but sent without one.
  if (request.method != curlsOwn) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
}

void setRedirects(CURL* curl, Redirects redirects) {
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, redirects == Redirects::refuse ? 0L : 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Under httpsOnly, a redirect to http makes curl fail with CURLE_UNSUPPORTED_PROTOCOL, which
  // stoppedRedirect recognises.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, redirects == Redirects::httpsOnly ? "https" : "http,https");
}

void setPolicy(CURL* curl, char* errorBuffer) {
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "quelbo/" QUELBO_VERSION);
  // An empty encoding string makes curl offer every decoding it supports and decompress before
  // receive sees the body, so maxBodyBytes counts decompressed bytes.
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
}

void setLimits(CURL* curl, const Limits& limits) {
  using std::chrono::ceil;
  using std::chrono::seconds;
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
  if (limits.totalTimeout) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalTimeout->count()));
  if (limits.stallTimeout) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kSlowBytesPerSecond);
    // curl's low-speed time is in whole seconds, so the stall timeout is rounded up: 1500 ms
    // becomes 2 s, and 1 ms becomes 1 s.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(ceil<seconds>(*limits.stallTimeout).count()));
  }
}

ErrorKind kindOf(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return ErrorKind::timeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT: return ErrorKind::unavailable;
    default: return ErrorKind::generic;
  }
}

// The address of a redirect that the request's policy stopped: one not followed at all,
// or one that curl, following, would not take to another protocol than https.
std::optional<std::string> stoppedRedirect(CURL* curl, CURLcode code, Redirects policy) {
  const char* target = nullptr;
  if (policy == Redirects::refuse) {
    // With following off, curl still records where a 3xx answer pointed; a non-null address means
    // the request stopped at a redirect.
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &target);
  } else if (policy == Redirects::httpsOnly && code == CURLE_UNSUPPORTED_PROTOCOL) {
    long redirects = 0;
    // With no redirect taken, an unsupported protocol belongs to the request's own address and
    // falls through to an ordinary transfer failure.
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_COUNT, &redirects);
    if (redirects > 0) curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &target);  // the redirect's target by now
  }
  if (target == nullptr) return std::nullopt;
  return std::string(target);
}

// What a transfer that curl ended with `code` comes to.
Result<long> outcome(const Request& request, const Transfer& transfer, CURLcode code, const char* errorBuffer) {
  // A sink error takes precedence over a redirect, a declined answer and the size limit.
  if (transfer.sinkError) return Fail(*transfer.sinkError);
  std::string failed = fmt::format("{} {}", request.method, text::Quote(request.address));
  // Checked before the status: the redirect's own answer must not pass for the reply.
  if (auto target = stoppedRedirect(transfer.curl, code, request.redirects)) {
    std::string_view why =
        request.redirects == Redirects::refuse ? "which this request does not follow" : "which is not https";
    return Fail(fmt::format("{}: redirected to {}, {}", failed, text::Quote(*target), why));
  }
  long status = 0;
  curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
  // A declined answer ended with a write error on purpose; its status is the result.
  if (transfer.declined) return status;
  if (transfer.tooLarge) {
    return Fail(fmt::format("{}: answer is larger than {} bytes", failed, transfer.maxBodyBytes), ErrorKind::tooLarge);
  }
  if (code != CURLE_OK) {
    std::string reason = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
    return Fail(fmt::format("{}: {}", failed, reason), kindOf(code));
  }
  return status;
}

}  // namespace

Result<long> native::Perform(const Request& request, const BodySink& sink, bool okOnly) {
  TRY(checkMethod(request.method));
  TRY_ASSIGN(CurlUrlPtr url, parseAddress(request.address));
  TRY_ASSIGN(HeaderListPtr headers, headerList(request.headers));
  initCurlOnce();
  CurlPtr curl(curl_easy_init());
  if (!curl) return Fail("cannot start an HTTP request");

  // The buffer must outlive curl_easy_perform, since curl writes into it through the pointer given
  // in setPolicy.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  Transfer transfer{curl.get(), sink, okOnly, request.limits.maxBodyBytes};
  setPolicy(curl.get(), errorBuffer);
  setRedirects(curl.get(), request.redirects);
  setLimits(curl.get(), request.limits);
  setMethodAndBody(curl.get(), request);
  // curl keeps the parsed address, header list, body and transfer by pointer, so each must stay
  // alive until perform returns; all are locals or arguments of this call.
  curl_easy_setopt(curl.get(), CURLOPT_CURLU, url.get());
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, receive);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);
  CURLcode code = curl_easy_perform(curl.get());
  return outcome(request, transfer, code, errorBuffer);
}

}  // namespace quelbo::platform::http
