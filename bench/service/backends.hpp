// What the service benchmarks share: their command line
//   [--seconds N] [--backend sqlite|postgres|all]
// and a fresh database for each chosen backend.
#pragma once

#include <fmt/format.h>

#include <chrono>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>

#include "service/postgres_cluster.hpp"
#include "support/temp_dir.hpp"

namespace quelbo::bench {

struct Options {
  std::chrono::seconds duration{5};  // of each measurement
  std::string backend = "all";
};

inline Options ParseOptions(std::span<char*> args) {
  Options options;
  for (size_t i = 0; i + 1 < args.size(); i += 2) {
    std::string_view name = args[i];
    if (name == "--seconds")
      options.duration = std::chrono::seconds(std::stoi(args[i + 1]));
    else if (name == "--backend")
      options.backend = args[i + 1];
    else
      throw std::runtime_error(fmt::format("unknown option {}", name));
  }
  return options;
}

// Calls run(backend name, database address, a temporary folder) for SQLite (a file in
// that folder) and for PostgreSQL (a database in a throwaway cluster), as chosen.
inline void
ForEachBackend(const Options& options,
               const std::function<void(const std::string&, const std::string&, const testing::TempDir&)>& run) {
  if (options.backend == "sqlite" || options.backend == "all") {
    testing::TempDir dir;
    run("sqlite", "sqlite:" + (dir / "bench.db").string(), dir);
  }
  if (options.backend == "postgres" || options.backend == "all") {
    auto cluster = testing::PostgresCluster::Start();
    if (!cluster) throw std::runtime_error(cluster.error().message());
    auto url = (*cluster)->CreateDatabase("bench");
    if (!url) throw std::runtime_error(url.error().message());
    testing::TempDir dir;
    run("postgres", *url, dir);
  }
}

}  // namespace quelbo::bench
