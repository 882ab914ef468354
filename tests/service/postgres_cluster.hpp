// A throwaway PostgreSQL cluster for tests and benchmarks: initdb into a temporary
// folder, a server listening only on a Unix socket in that folder, stopped and removed
// at the end. initdb refuses to run as root, so under root the server runs as the
// "postgres" user.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/error.hpp"

namespace quelbo::testing {

class PostgresCluster {
 public:
  // The folder of initdb and pg_ctl, or nullopt when the server is not installed.
  static std::optional<std::filesystem::path> FindBinaries();

  static Result<std::unique_ptr<PostgresCluster>> Start();
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  // Creates an empty database and returns its connection address for --database.
  Result<std::string> CreateDatabase(const std::string& name);

 private:
  PostgresCluster(std::filesystem::path binaries, std::filesystem::path folder)
      : m_binaries(std::move(binaries)), m_folder(std::move(folder)) {}
  std::string url(const std::string& database) const;

  std::filesystem::path m_binaries;
  std::filesystem::path m_folder;
  bool m_running = false;
};

}  // namespace quelbo::testing
