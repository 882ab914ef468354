/*
 * Writes answers into cpp-httplib responses: JSON with 200, plain text with a chosen status,
 * errors mapped from their kind to a status, and files streamed in chunks by a content provider.
 */
#include "http/replies.hpp"

#include <httplib.h>

#include <fstream>
#include <memory>

#include "platform/log.hpp"

namespace quelbo::service::http {
namespace {

constexpr size_t kFileChunkBytes = size_t{64} * 1024;

int statusFor(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::invalidInput: return 400;
    case ErrorKind::unauthenticated: return 401;
    case ErrorKind::banned: return 403;
    case ErrorKind::notFound: return 404;
    case ErrorKind::unavailable: return 503;
    // Any kind not listed becomes 500.
    default: return 500;
  }
}

}  // namespace

void ReplyJson(httplib::Response& response, std::string body) {
  response.status = 200;
  response.set_content(std::move(body), "application/json");
}

void ReplyText(httplib::Response& response, int status, std::string_view message) {
  response.status = status;
  response.set_content(std::string(message), "text/plain; charset=utf-8");
}

void ReplyError(httplib::Response& response, const Error& error) {
  int status = statusFor(error.kind());
  // Only client errors (below 500) show their message to the client. Server errors are logged, and
  // the client gets a fixed text instead.
  if (status < 500) return ReplyText(response, status, error.message());
  Log("request failed: {}", error.message());
  ReplyText(response, status, status == 503 ? "service unavailable, try again later" : "internal error");
}

bool ReplyFile(httplib::Response& response, const std::filesystem::path& path) {
  // Held by a shared pointer so the provider lambda keeps the stream open after this function
  // returns.
  auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
  std::error_code error;
  // The error_code overload reports failure instead of throwing. A missing file or an unreadable
  // size returns false before the response is touched.
  auto size = std::filesystem::file_size(path, error);
  if (!*file || error) return false;
  response.status = 200;
  response.set_content_provider(size, "application/octet-stream",
                                [file](size_t offset, size_t length, httplib::DataSink& sink) {
                                  // Each call reads at most 64 KiB. For example, a request for
                                  // 200000 bytes at offset 0 yields 65536, and the rest comes in
                                  // later calls at higher offsets.
                                  std::string chunk(std::min(length, kFileChunkBytes), '\0');
                                  // The stream seeks to the offset on every call rather than
                                  // relying on where the last read stopped.
                                  file->seekg(static_cast<std::streamoff>(offset));
                                  file->read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                                  // If nothing was read, for example at end of file or after a
                                  // read failure, false is returned and the answer ends.
                                  if (file->gcount() <= 0) return false;
                                  return sink.write(chunk.data(), static_cast<size_t>(file->gcount()));
                                });
  return true;
}

}  // namespace quelbo::service::http
