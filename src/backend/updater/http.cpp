/*
 * Runs one blocking libcurl GET and passes the body of a 200 answer to the caller's sink. Get
 * initialises libcurl once per process and configures an easy handle for protocols, TLS checks and
 * timeouts. libcurl hands each chunk to receive, together with a Transfer that records the status
 * code and any sink error. When receive refuses a chunk, libcurl ends with CURLE_WRITE_ERROR, and
 * Get turns that back into the status code or the sink's own error.
 */
#include "backend/updater/http.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace quelbo::updater::http {
namespace {

// State shared by Get and receive. It lives on Get's stack, and the sink is held by reference, so
// the sink must outlive the call.
struct Transfer {
  CURL* curl;
  const BodySink& sink;
  long status = 0;
  std::optional<Error> sinkError;
};

size_t receive(char* data, size_t size, size_t count, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  // The status is read on every chunk because the callback receives only body bytes.
  curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &transfer->status);
  if (transfer->status != 200) return 0;  // the status says enough; stop reading
  if (Status written = transfer->sink(std::string_view(data, size * count)); !written) {
    transfer->sinkError = written.error();
    // Returning fewer bytes than were given makes libcurl abort the transfer with
    // CURLE_WRITE_ERROR.
    return 0;
  }
  return size * count;
}

void configure(CURL* curl, const std::string& address, const Limits& limits, char* errorBuffer) {
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  // Turns off signal-based timeouts, which matters when requests run on several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // The first request and every redirect are limited to http and https.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 requires the certificate to match the host name.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "quelbo/" QUELBO_VERSION);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
  if (limits.totalTimeout) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalTimeout->count()));
  // LOW_SPEED_TIME takes whole seconds. Rounding up turns 1500 ms into 2 s instead of 1.
  auto stallSeconds = std::chrono::ceil<std::chrono::seconds>(limits.stallTimeout).count();
  // The transfer fails once it stays below 1024 bytes per second for stallSeconds.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kSlowBytesPerSecond);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(stallSeconds));
}

}  // namespace

Result<long> Get(const std::string& address, const Limits& limits, const BodySink& sink) {
  static std::once_flag once;
  // Global initialisation runs exactly once, even when the first calls come from several threads
  // at the same time.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return Fail("cannot start an HTTP request");

  // libcurl writes its error text here during curl_easy_perform, so the buffer must live until
  // that call returns.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  Transfer transfer{curl.get(), sink, 0, std::nullopt};
  configure(curl.get(), address, limits, errorBuffer);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, receive);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);

  CURLcode code = curl_easy_perform(curl.get());
  // The sink's error comes first, so the caller sees its own failure rather than libcurl's write
  // error.
  if (transfer.sinkError) return Fail(*transfer.sinkError);
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &transfer.status);
  // A write error under a status other than 200 comes from receive's own refusal. The status is
  // therefore the answer: a 404 returns 404 as a success.
  if (code == CURLE_WRITE_ERROR && transfer.status != 200) return transfer.status;
  if (code != CURLE_OK) {
    // The error buffer's text is more specific; the generic text for the code is used only when
    // the buffer is empty.
    std::string reason = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
    bool late = code == CURLE_OPERATION_TIMEDOUT;
    return Fail(reason, late ? ErrorKind::timeout : ErrorKind::generic);
  }
  // A non-200 answer with no body never reaches receive, so it ends with CURLE_OK and its status
  // is returned here.
  return transfer.status;
}

}  // namespace quelbo::updater::http
