/*
 * Sends signed HTTP requests to the review service through libcurl. doRequest fetches the device
 * keys, checks the method, joins the shared base address with the path, builds the identity
 * headers, configures a fresh easy handle for that one call, then maps curl failures and HTTP
 * statuses to errors. The base address is the only shared state; it is guarded by a mutex and
 * changed by SetAPIURL. curl's global setup runs once before the first handle.
 */
#include "backend/db/transport.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <ctime>
#include <memory>
#include <mutex>

#include "backend/security/keys.hpp"
#include "common/text.hpp"

namespace quelbo::db {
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

// Holds the build's default address until SetAPIURL replaces it; every read and write takes the
// mutex.
struct BaseAddress {
  std::mutex mutex;
  std::string value = QUELBO_DEFAULT_API_URL;
};

BaseAddress& baseAddress() {
  static BaseAddress address;
  return address;
}

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// curl may call this several times per reply, once per chunk. Returning size*count tells curl
// every byte was taken; any other count aborts the transfer.
size_t appendBody(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

Status checkMethod(std::string_view method) {
  // Only upper-case ASCII letters pass: "GET" and "POST" pass, while "get", "" and "GET /" fail.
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

// The five identity headers, in this order and spelling, and nothing else of ours.
Result<HeaderListPtr> signedHeaders(const security::KeyPair& keys, std::string_view body) {
  // Seconds since the epoch; the same string is signed together with the body and sent as
  // X-Timestamp.
  std::string timestamp = std::to_string(std::time(nullptr));
  TRY_ASSIGN(std::string signature, security::SignPayload(timestamp, body));
  HeaderListPtr list;
  for (const std::string& header :
       {std::string("Content-Type: application/json"), "X-Hardware-Id: " + keys.HardwareID,
        "X-Public-Key: " + security::ToHex(keys.PublicKey), "X-Timestamp: " + timestamp, "X-Signature: " + signature}) {
    // On failure curl leaves the old list intact and list still frees it. On success, release runs
    // first because reset would otherwise free the head that grown still points to.
    curl_slist* grown = curl_slist_append(list.get(), header.c_str());
    if (!grown) return Fail("out of memory");
    (void)list.release();
    list.reset(grown);
  }
  return list;
}

void setMethodAndBody(CURL* curl, std::string_view method, std::string_view body) {
  if (!body.empty()) {
    // curl reads the body in place during perform, so it must outlive that call; here it is
    // doRequest's argument. The explicit size keeps curl from using strlen.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  // curl sends GET without a body and POST with one; any other pairing is named as is,
  // so that no empty body or content length is made up for a bodiless POST.
  std::string_view curlsOwn = body.empty() ? "GET" : "POST";
  // For example, POST with an empty body or DELETE with any body is set as a custom request; GET
  // with no body is not.
  if (method != curlsOwn) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, std::string(method).c_str());
}

void setTransportOptions(CURL* curl, std::string* response, char* errorBuffer) {
  // Keeps curl's timeouts from using signals, because requests may run on several threads at once.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::chrono::milliseconds(kRequestTimeout).count()));
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "quelbo/" QUELBO_VERSION);
  // The empty string makes curl offer every encoding it supports and decode the reply itself.
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, response);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
}

ErrorKind kindOf(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return ErrorKind::timeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT: return ErrorKind::unavailable;
    default: return ErrorKind::generic;
  }
}

Result<std::string> statusResult(long status, std::string body) {
  // 403 is checked before the 2xx range. Any other status, including 0 when no code was read,
  // yields an error such as "api error: 500 - <body>".
  if (status == 403) return Fail("Hardware ID banned", ErrorKind::banned);
  if (status >= 200 && status <= 299) return body;
  return Fail(fmt::format("api error: {} - {}", status, body));
}

}  // namespace

void SetAPIURL(std::string_view address) {
  std::string_view trimmed = text::TrimSpace(address);
  if (trimmed.empty()) return;
  while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  std::lock_guard lock(baseAddress().mutex);
  baseAddress().value = trimmed;
}

std::string APIURL() {
  std::lock_guard lock(baseAddress().mutex);
  return baseAddress().value;
}

Status InitDB() {
  // Only makes sure the keys exist; the key pair itself is dropped.
  TRY(security::GetOrGenerateKeys());
  return {};
}

Result<std::string> doRequest(std::string_view method, std::string_view path, std::string_view body) {
  auto keys = security::GetOrGenerateKeys();
  if (!keys) return FailWrap("failed to get security keys", keys.error());
  TRY(checkMethod(method));
  // The base address is read once under the lock, so a concurrent SetAPIURL only affects later
  // requests.
  std::string address = APIURL() + std::string(path);
  TRY_ASSIGN(CurlUrlPtr url, parseAddress(address));
  TRY_ASSIGN(HeaderListPtr headers, signedHeaders(*keys, body));

  initCurlOnce();
  CurlPtr curl(curl_easy_init());
  if (!curl) return Fail("cannot create an HTTP client");
  std::string response;
  // Zeroed so that an empty buffer after a failure means curl wrote no detail, and
  // curl_easy_strerror is used instead.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  setTransportOptions(curl.get(), &response, errorBuffer);
  curl_easy_setopt(curl.get(), CURLOPT_CURLU, url.get());
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  setMethodAndBody(curl.get(), method, body);

  if (CURLcode code = curl_easy_perform(curl.get()); code != CURLE_OK) {
    std::string reason = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
    return Fail(fmt::format("{} {}: {}", method, text::Quote(address), reason), kindOf(code));
  }
  // status stays 0 if curl reports no response code.
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  return statusResult(status, std::move(response));
}

}  // namespace quelbo::db
