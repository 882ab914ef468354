// Writing replies: JSON, short plain-text messages, files, and errors mapped to their
// HTTP status.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace httplib {
struct Response;
}

namespace quelbo::service::http {

void ReplyJson(httplib::Response& response, std::string body);
void ReplyText(httplib::Response& response, int status, std::string_view message);
// 400, 401, 403 or 404 with the error's message by its kind; anything else is logged
// and answered 503 (storage unreachable) or 500 without details.
void ReplyError(httplib::Response& response, const Error& error);
// Streams the file as the body; false when it cannot be opened.
bool ReplyFile(httplib::Response& response, const std::filesystem::path& path);

}  // namespace quelbo::service::http
