// Load benchmark of quelbo-service: signed "POST /players" look-ups of 4 nicknames at 1,
// 8 and 32 concurrent keep-alive clients, each beside the same server's unsigned
// "/api/health" as the ceiling of the HTTP stack. Every client is a device of its own
// and signs every request like the desktop program (Ed25519 over timestamp + body).
//
//   service_load_bench [--seconds N] [--backend sqlite|postgres|all]
//
// Starts its own service (and, for postgres, a throwaway cluster); prints one table.
#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backends.hpp"
#include "protocol/records.hpp"
#include "service/service_process.hpp"
#include "service/signed_client.hpp"

namespace {

using namespace quelbo::testing;
using Clock = std::chrono::steady_clock;

constexpr int kClientCounts[] = {1, 8, 32};
const std::vector<std::string> kKnown = {"Zed", "Ann", "Kim"};

struct Outcome {
  double perSecond = 0;
  double p50Ms = 0;
  double p99Ms = 0;
  int64_t failed = 0;
  double serverCpuUs = 0;  // CPU time the service spent per request
  double clientCpuUs = 0;  // CPU time this program spent per request (signing included)
};

// CPU time a process has used so far, from /proc (utime + stime).
std::chrono::microseconds processCpu(std::int64_t pid) {
  std::ifstream stat(fmt::format("/proc/{}/stat", pid));
  std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(content.substr(content.rfind(')') + 2));
  std::string field;
  int64_t ticks = 0;
  for (int index = 3; fields >> field && index <= 15; ++index) {
    if (index >= 14) ticks += std::stoll(field);
  }
  return std::chrono::microseconds(ticks * 1'000'000 / sysconf(_SC_CLK_TCK));
}

// Three players with five reviews each from other devices, so a look-up reads and
// answers real rows (15 reviews, about 3 KB) as in a lobby of regulars and a newcomer.
void seed(int port) {
  ServiceClient client(port);
  for (int game = 0; game < 5; ++game) {
    auto device = Device::Generate();
    std::vector<quelbo::protocol::ReviewReq> reviews;
    for (const auto& name : kKnown)
      reviews.push_back({name, 1 + game % 5, "good game", quelbo::protocol::ReviewRole::survivor, "1,2"});
    std::string body = quelbo::json::Encode(quelbo::protocol::SaveGameRequest{kKnown, "Killer", "Me", reviews});
    auto reply = client.Send(Sign(device, "POST", "/api/reviews", body));
    if (!reply || reply->status != 200) throw std::runtime_error("seeding failed");
  }
}

// Each look-up names 3 known players and one unknown that differs per request, so no
// two requests of a device carry the same signature. The part naming the known players
// is encoded once, as a client would keep what does not change between look-ups.
std::string lookupBody(int clientIndex, int64_t request) {
  static const std::string kKnownPart = [] {
    std::string encoded = quelbo::json::Encode(quelbo::protocol::PlayersRequest{kKnown});
    return encoded.substr(0, encoded.size() - 2) + ",";  // without the closing "]}"
  }();
  return fmt::format("{}\"Guest{}x{}\"]}}", kKnownPart, clientIndex, request);
}

Outcome run(const ServiceProcess& service, int clients, bool signedLookup, std::chrono::seconds duration) {
  int port = service.port();
  auto serverStart = processCpu(service.pid());
  auto clientStart = processCpu(getpid());
  std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
  std::atomic<int64_t> failed = 0;
  std::once_flag firstFailure;
  auto deadline = Clock::now() + duration;
  {
    std::vector<std::jthread> threads;
    for (int index = 0; index < clients; ++index) {
      threads.emplace_back([&, index] {
        ServiceClient client(port);
        Device device = Device::Generate();
        auto& mine = latencies[static_cast<size_t>(index)];
        for (int64_t request = 0; Clock::now() < deadline; ++request) {
          auto start = Clock::now();
          auto reply = signedLookup ? client.Send(Sign(device, "POST", "/api/players", lookupBody(index, request)))
                                    : client.Get("/api/health");
          mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
          if (reply && reply->status == 200) continue;
          ++failed;
          std::call_once(firstFailure, [&] {
            fmt::print(stderr, "first failure: {}\n",
                       reply ? fmt::format("{} {}", reply->status, reply->body) : reply.error().message());
          });
        }
      });
    }
  }
  std::vector<double> all;
  for (const auto& some : latencies) all.insert(all.end(), some.begin(), some.end());
  std::sort(all.begin(), all.end());
  auto at = [&](double share) { return all.empty() ? 0 : all[static_cast<size_t>(share * (all.size() - 1))]; };
  auto count = static_cast<double>(std::max<size_t>(1, all.size()));
  auto perRequest = [&](std::chrono::microseconds used) { return static_cast<double>(used.count()) / count; };
  return {static_cast<double>(all.size()) / static_cast<double>(duration.count()),
          at(0.50),
          at(0.99),
          failed,
          perRequest(processCpu(service.pid()) - serverStart),
          perRequest(processCpu(getpid()) - clientStart)};
}

// The service's own log lines of failed requests, so that errors in the table have a
// cause next to them.
void reportFailures(const std::string& log) {
  std::istringstream lines(log);
  int shown = 0;
  for (std::string line; std::getline(lines, line) && shown < 5;) {
    static const std::regex kStatus("\" ([0-9]{3}) ");
    std::smatch status;
    bool failed = std::regex_search(line, status, kStatus) && status[1] != "200";
    if (failed || line.find("request failed") != std::string::npos) {
      fmt::print(stderr, "service log: {}\n", line);
      ++shown;
    }
  }
}

void benchmark(const std::string& backend, const std::string& databaseUrl, const TempDir& dir,
               const quelbo::bench::Options& options) {
  // Every client is a new device on loopback: no limits, so that the service is measured.
  auto service = ServiceProcess::Start({"--database", databaseUrl, "--downloads", (dir / "downloads").string(),
                                        "--rate-limit", "0", "--new-devices-per-address", "0"});
  if (!service) throw std::runtime_error(service.error().message());
  seed((*service)->port());
  for (int clients : kClientCounts) {
    Outcome health = run(**service, clients, false, options.duration);
    Outcome lookup = run(**service, clients, true, options.duration);
    for (const auto& [name, outcome] : {std::pair{"POST /players", lookup}, std::pair{"GET /health", health}}) {
      fmt::print("{:<9} {:<14} {:>7} {:>10.0f} {:>9.2f} {:>9.2f} {:>7} {:>10.0f} {:>10.0f}\n", backend, name, clients,
                 outcome.perSecond, outcome.p50Ms, outcome.p99Ms, outcome.failed, outcome.serverCpuUs,
                 outcome.clientCpuUs);
    }
    fmt::print("{:<9} {:<14} {:>7} {:>9.0f}%\n", backend, "signed/health", clients,
               100 * lookup.perSecond / std::max(1.0, health.perSecond));
    std::fflush(stdout);
  }
  (void)(*service)->Stop();
  reportFailures((*service)->Log());
}

}  // namespace

int main(int argc, char** argv) {
  try {
    auto options = quelbo::bench::ParseOptions(std::span(argv + 1, static_cast<size_t>(argc - 1)));
    fmt::print("{:<9} {:<14} {:>7} {:>10} {:>9} {:>9} {:>7} {:>10} {:>10}\n", "backend", "request", "clients", "req/s",
               "p50 ms", "p99 ms", "errors", "server us", "client us");
    quelbo::bench::ForEachBackend(options, [&](const std::string& backend, const std::string& url, const TempDir& dir) {
      benchmark(backend, url, dir, options);
    });
  } catch (const std::exception& error) {
    fmt::print(stderr, "service_load_bench: {}\n", error.what());
    return 1;
  }
  return 0;
}
