// HTTP and HTTPS on Windows through WinHTTP: the system's proxy settings and certificate
// store, certificate checks on (WinHTTP's default, never turned off). Time limits are set
// on each request, as the remaining time of the whole and the stall limit, and checked
// again after every read. Redirects are followed here, one hop at a time, so that the
// request's policy decides each one.
#include <windows.h>
// winhttp.h needs the types of windows.h first.
#include <winhttp.h>

#include <fmt/format.h>

#include <memory>
#include <optional>

#include "common/text.hpp"
#include "platform/http.hpp"
#include "platform/native/http.hpp"
#include "platform/win32/wide.hpp"

namespace quelbo::platform::http {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kMaxRedirects = 10;

struct InternetCloser {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetCloser>;

// WinHTTP's own errors have their sentences in winhttp.dll, not in the system's table.
std::string errorText(DWORD code) {
  wchar_t* text = nullptr;
  DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
                         FORMAT_MESSAGE_IGNORE_INSERTS,
                     GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (text == nullptr) return win32::ErrorText(code);
  std::wstring_view sentence(text, length);
  while (!sentence.empty() && (sentence.back() == L'\n' || sentence.back() == L'\r' || sentence.back() == L' '))
    sentence.remove_suffix(1);
  std::string result = fmt::format("{} ({})", win32::Narrow(sentence), code);
  LocalFree(text);
  return result;
}

ErrorKind kindOf(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:  // what Wine reports for a time-out
      return ErrorKind::timeout;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case WSAECONNREFUSED: return ErrorKind::unavailable;
    default: return ErrorKind::generic;
  }
}

Status checkMethod(std::string_view method) {
  bool token = !method.empty() && method.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string_view::npos;
  if (!token) return Fail("invalid method " + text::Quote(method));
  return {};
}

struct Address {
  bool https = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring target;  // path and query
};

Result<Address> parseAddress(const std::string& address) {
  std::wstring wide = win32::Widen(address);
  URL_COMPONENTSW parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = parts.dwSchemeLength = DWORD(-1);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts))
    return Fail(fmt::format("parse {}: {}", text::Quote(address), errorText(GetLastError())));
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    return Fail(fmt::format("parse {}: not an http or https address", text::Quote(address)));
  if (parts.dwHostNameLength == 0) return Fail(fmt::format("parse {}: no host", text::Quote(address)));
  Address parsed{parts.nScheme == INTERNET_SCHEME_HTTPS, std::wstring(parts.lpszHostName, parts.dwHostNameLength),
                 parts.nPort, std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength)};
  parsed.target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (parsed.target.empty()) parsed.target = L"/";
  return parsed;
}

// One session per request: requests share no state, as on Linux.
Result<InternetHandle> openSession() {
  std::wstring agent = L"quelbo/" QUELBO_VERSION;
  // The system's proxy settings where Windows has them (8.1 and later), else WinHTTP's own.
  HINTERNET session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
  if (session == nullptr)
    session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, 0);
  if (session == nullptr) return Fail("cannot start an HTTP session: " + errorText(GetLastError()));
  DWORD decompression = WINHTTP_DECOMPRESSION_FLAG_ALL;
  // Older systems cannot decompress: they then ask for uncompressed bodies, which is fine.
  WinHttpSetOption(session, WINHTTP_OPTION_DECOMPRESSION, &decompression, sizeof decompression);
  return InternetHandle(session);
}

// The time limits of one request, from its start.
class Deadlines {
 public:
  explicit Deadlines(const Limits& limits) : m_limits(limits), m_start(Clock::now()) {}

  // Sets the request's time-outs: connecting, and each send or read, bounded by what is
  // left of the whole and by the stall limit. 0 is WinHTTP's "no limit".
  void apply(HINTERNET request) const {
    int connect = clamp(m_limits.connectTimeout);
    int each = 0;
    if (m_limits.stallTimeout) each = clamp(*m_limits.stallTimeout);
    if (auto left = remaining()) each = each == 0 ? clamp(*left) : std::min(each, clamp(*left));
    if (auto left = remaining()) connect = std::min(connect, clamp(*left));
    WinHttpSetTimeouts(request, connect, connect, each, each);
    // The wait for the answer's headers has a limit of its own.
    DWORD headers = each == 0 ? INFINITE : DWORD(each);
    WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headers, sizeof headers);
  }

  bool expired() const { return remaining() && *remaining() <= milliseconds(0); }

  // Counts body bytes against the stall rule: slower than kSlowBytesPerSecond for the
  // whole stall time is a stall.
  bool stalled(size_t bytes) {
    if (!m_limits.stallTimeout) return false;
    m_windowBytes += bytes;
    auto elapsed = std::chrono::duration_cast<milliseconds>(Clock::now() - m_windowStart);
    if (elapsed < *m_limits.stallTimeout) return false;
    bool slow = m_windowBytes * 1000 < size_t(kSlowBytesPerSecond) * size_t(elapsed.count());
    m_windowStart = Clock::now();
    m_windowBytes = 0;
    return slow;
  }

 private:
  static int clamp(milliseconds value) { return int(std::clamp<long long>(value.count(), 1, 0x7fffffff)); }
  std::optional<milliseconds> remaining() const {
    if (!m_limits.totalTimeout) return std::nullopt;
    return *m_limits.totalTimeout - std::chrono::duration_cast<milliseconds>(Clock::now() - m_start);
  }

  const Limits& m_limits;
  Clock::time_point m_start;
  Clock::time_point m_windowStart = Clock::now();
  size_t m_windowBytes = 0;
};

struct Hop {
  std::string method;
  std::string address;
  const std::string* body;  // nullptr: none
};

struct Sent {
  InternetHandle connection;
  InternetHandle request;
  long status = 0;
};

std::wstring headerBlock(const std::vector<std::string>& headers) {
  std::wstring block;
  for (const auto& header : headers) block += win32::Widen(header) + L"\r\n";
  return block;
}

// Sends one request and reads the answer's status line and headers.
Result<Sent> send(HINTERNET session, const Hop& hop, const Request& request, const Deadlines& deadlines) {
  TRY_ASSIGN(Address address, parseAddress(hop.address));
  Sent sent;
  sent.connection.reset(WinHttpConnect(session, address.host.c_str(), address.port, 0));
  if (!sent.connection) return std::unexpected(Error(errorText(GetLastError()), kindOf(GetLastError())));
  std::wstring method = win32::Widen(hop.method);
  sent.request.reset(WinHttpOpenRequest(sent.connection.get(), method.c_str(), address.target.c_str(), nullptr,
                                        WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                        address.https ? WINHTTP_FLAG_SECURE : 0));
  if (!sent.request) return Fail(errorText(GetLastError()));
  DWORD noRedirects = WINHTTP_DISABLE_REDIRECTS;
  WinHttpSetOption(sent.request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &noRedirects, sizeof noRedirects);
  deadlines.apply(sent.request.get());
  std::wstring headers = headerBlock(request.headers);
  DWORD bodySize = hop.body ? static_cast<DWORD>(hop.body->size()) : 0;
  void* body = hop.body ? const_cast<char*>(hop.body->data()) : WINHTTP_NO_REQUEST_DATA;
  if (!WinHttpSendRequest(sent.request.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                          headers.empty() ? 0 : DWORD(-1), body, bodySize, bodySize, 0) ||
      !WinHttpReceiveResponse(sent.request.get(), nullptr)) {
    DWORD error = GetLastError();
    return std::unexpected(Error(errorText(error), kindOf(error)));
  }
  DWORD status = 0, size = sizeof status;
  WinHttpQueryHeaders(sent.request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                      WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
  sent.status = static_cast<long>(status);
  return sent;
}

std::optional<std::string> locationOf(HINTERNET request) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (size == 0) return std::nullopt;
  std::wstring location(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, location.data(), &size,
                           WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  location.resize(size / sizeof(wchar_t));
  return win32::Narrow(location);
}

// The absolute address a Location names, relative to the address it came from.
std::string resolve(const std::string& base, const std::string& location) {
  if (location.find("://") != std::string::npos) return location;
  size_t hostEnd = base.find('/', base.find("://") + 3);
  std::string origin = hostEnd == std::string::npos ? base : base.substr(0, hostEnd);
  if (location.starts_with("/")) return origin + location;
  std::string path = hostEnd == std::string::npos ? "/" : base.substr(hostEnd, base.find_first_of("?#", hostEnd));
  return origin + path.substr(0, path.rfind('/') + 1) + location;
}

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Failure {
  std::string prefix;  // `<METHOD> "<address>"`
  std::unexpected<Error> operator()(std::string_view why, ErrorKind kind = ErrorKind::generic) const {
    return Fail(fmt::format("{}: {}", prefix, why), kind);
  }
  std::unexpected<Error> operator()(const Error& error) const {
    return Fail(fmt::format("{}: {}", prefix, error.message()), error.kind());
  }
};

// Reads the body into the sink within the size and time limits.
Status readBody(HINTERNET request, const BodySink& sink, const Request& original, Deadlines& deadlines,
                const Failure& failed) {
  size_t received = 0;
  std::string buffer(65536, '\0');
  for (;;) {
    DWORD count = 0;
    if (!WinHttpReadData(request, buffer.data(), static_cast<DWORD>(buffer.size()), &count)) {
      DWORD error = GetLastError();
      return failed(errorText(error), kindOf(error));
    }
    if (count == 0) return {};
    if (count > original.limits.maxBodyBytes - received)
      return failed(fmt::format("answer is larger than {} bytes", original.limits.maxBodyBytes), ErrorKind::tooLarge);
    received += count;
    TRY(sink(std::string_view(buffer.data(), count)));
    if (deadlines.expired()) return failed("the request took longer than allowed", ErrorKind::timeout);
    if (deadlines.stalled(count)) return failed("the answer stalled", ErrorKind::timeout);
  }
}

}  // namespace

Result<long> native::Perform(const Request& request, const BodySink& sink, bool okOnly) {
  TRY(checkMethod(request.method));
  TRY(parseAddress(request.address));
  Failure failed{fmt::format("{} {}", request.method, text::Quote(request.address))};
  TRY_ASSIGN(InternetHandle session, openSession());
  Deadlines deadlines(request.limits);
  Hop hop{request.method, request.address, request.body.empty() ? nullptr : &request.body};
  for (int redirects = 0;; ++redirects) {
    auto sent = send(session.get(), hop, request, deadlines);
    if (!sent) return failed(sent.error());
    auto location = isRedirect(sent->status) ? locationOf(sent->request.get()) : std::nullopt;
    if (location) {
      std::string target = resolve(hop.address, *location);
      if (request.redirects == Redirects::refuse)
        return failed(fmt::format("redirected to {}, which this request does not follow", text::Quote(target)));
      if (request.redirects == Redirects::httpsOnly && !text::EqualFold(target.substr(0, 8), "https://"))
        return failed(fmt::format("redirected to {}, which is not https", text::Quote(target)));
      if (redirects + 1 > kMaxRedirects) return failed(fmt::format("more than {} redirects", kMaxRedirects));
      // As browsers do: 303, and 301/302 after a POST, go on as a GET without the body.
      if (sent->status == 303 || ((sent->status == 301 || sent->status == 302) && hop.method == "POST"))
        hop = {"GET", target, nullptr};
      else
        hop.address = target;
      continue;
    }
    if (okOnly && sent->status != 200) return sent->status;
    TRY(readBody(sent->request.get(), sink, request, deadlines, failed));
    return sent->status;
  }
}

}  // namespace quelbo::platform::http
