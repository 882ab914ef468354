// Storage benchmark of quelbo-service: the database work of one signed look-up (admitting
// a known device, then finding 4 nicknames of which 3 are known) done by 1, 8 and 32
// threads at once, each a device of its own, on SQLite and PostgreSQL. Without HTTP and
// signing around it, a change to the queries shows even on a busy machine.
//
//   service_storage_bench [--seconds N] [--backend sqlite|postgres|all]
//
// Reports look-ups per second, wall time per look-up and this process's CPU time per
// look-up (PostgreSQL's own processes are not in it).
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "backends.hpp"
#include "storage/devices.hpp"
#include "storage/games.hpp"
#include "storage/migrations.hpp"
#include "storage/players.hpp"

namespace {

using namespace quelbo;
using namespace quelbo::service;
using Clock = std::chrono::steady_clock;

constexpr int kThreadCounts[] = {1, 8, 32};
const std::vector<std::string> kKnown = {"Zed", "Ann", "Kim"};

std::chrono::microseconds processCpu() {
  timespec used{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
  return std::chrono::seconds(used.tv_sec) +
         std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(used.tv_nsec));
}

template <class T>
T need(Result<T> result, std::string_view step) {
  if (!result) throw std::runtime_error(fmt::format("{}: {}", step, result.error().message()));
  return std::move(*result);
}

void need(const Status& status, std::string_view step) {
  if (!status) throw std::runtime_error(fmt::format("{}: {}", step, status.error().message()));
}

// What a signed request's admission asks of the database: the device's standing (bans
// included) and its record, which writes nothing for a device seen moments ago.
int64_t admit(sql::Database& database, const std::string& key, std::chrono::sys_seconds now) {
  const storage::Identity identity{key, key};
  auto standing = need(storage::CheckStanding(database, identity), "standing");
  return need(storage::RecordDevice(database, identity, standing, now), "admit");
}

// The device keys of the threads, each admitted once so that later admissions find it.
std::vector<std::string> admitDevices(sql::Database& database, size_t count, std::chrono::sys_seconds now) {
  std::vector<std::string> keys;
  for (size_t index = 0; index < count; ++index) {
    keys.push_back(fmt::format("{:064x}", index + 1));
    admit(database, keys.back(), now);
  }
  return keys;
}

// The same lobby of regulars as the load benchmark: three players with five reviews each.
void seed(sql::Database& database, int64_t deviceId) {
  for (int game = 0; game < 5; ++game) {
    std::vector<protocol::ReviewReq> reviews;
    for (const auto& name : kKnown)
      reviews.push_back({name, 1 + game, "good game", protocol::ReviewRole::survivor, "1,2"});
    auto now = std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
    const std::string signature = fmt::format("{:0128x}", game + 1);
    const storage::UsedSignature used{signature,
                                      std::chrono::floor<std::chrono::seconds>(now) + std::chrono::seconds(300)};
    need(storage::SaveGame(database, deviceId, protocol::SaveGameRequest{kKnown, "Killer", "Me", reviews}, now, used),
         "seed");
  }
}

void run(sql::Database& database, const std::string& backend, const std::vector<std::string>& keys, int threads,
         std::chrono::seconds duration) {
  auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  std::atomic<int64_t> lookups = 0;
  auto cpuStart = processCpu();
  auto start = Clock::now();
  {
    std::vector<std::jthread> workers;
    for (int index = 0; index < threads; ++index) {
      workers.emplace_back([&, index] {
        const std::string& key = keys[static_cast<size_t>(index)];
        for (int64_t request = 0; Clock::now() < start + duration; ++request) {
          int64_t device = admit(database, key, now);
          std::vector<std::string> names = kKnown;
          names.push_back(fmt::format("Guest{}x{}", index, request));
          need(storage::FindPlayers(database, names, device), "look-up");
          ++lookups;
        }
      });
    }
  }
  double elapsedUs = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  double count = static_cast<double>(std::max<int64_t>(1, lookups));
  double cpuUs = static_cast<double>((processCpu() - cpuStart).count());
  fmt::print("{:<9} {:>7} {:>10.0f} {:>12.1f} {:>12.1f}\n", backend, threads, count * 1e6 / elapsedUs,
             elapsedUs * threads / count, cpuUs / count);
  std::fflush(stdout);
}

void benchmark(const std::string& backend, const std::string& url, const bench::Options& options) {
  auto database = need(sql::Open(url, 32), "open");
  need(storage::Migrate(*database), "migrate");
  auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  auto keys = admitDevices(*database, static_cast<size_t>(kThreadCounts[std::size(kThreadCounts) - 1]), now);
  seed(*database, admit(*database, keys[0], now));
  for (int threads : kThreadCounts) run(*database, backend, keys, threads, options.duration);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    auto options = bench::ParseOptions(std::span(argv + 1, static_cast<size_t>(argc - 1)));
    fmt::print("{:<9} {:>7} {:>10} {:>12} {:>12}\n", "backend", "threads", "lookups/s", "wall us", "cpu us");
    bench::ForEachBackend(options, [&](const std::string& backend, const std::string& url,
                                       const quelbo::testing::TempDir&) { benchmark(backend, url, options); });
  } catch (const std::exception& error) {
    fmt::print(stderr, "service_storage_bench: {}\n", error.what());
    return 1;
  }
  return 0;
}
