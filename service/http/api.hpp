// The service's HTTP interface under its base path: signed "POST /players",
// "POST /reviews", "GET /games" and "GET /players/reviews", and unsigned "GET /update",
// "GET /downloads/NAME" and "GET /health". Paths are matched exactly as sent, never
// after percent-decoding. Error replies are short plain-text messages.
#pragma once

#include <filesystem>
#include <string>

#include "http/admission.hpp"
#include "storage/sql.hpp"

namespace httplib {
class Server;
}

namespace quelbo::service::http {

struct ApiOptions {
  std::string basePath = "/api";  // "" or a path beginning with "/" and not ending with one
  // The address clients reach the base path at, for download links; when empty the
  // links name the address and port the request arrived at.
  std::string publicUrl;
  std::filesystem::path downloadsDir;
  AdmissionOptions admission;
  bool tls = false;  // whether links built from the arrival address use https
};

// Installs the routes on server. The database must outlive the server's handlers.
void InstallApi(httplib::Server& server, sql::Database& database, const ApiOptions& options);

}  // namespace quelbo::service::http
