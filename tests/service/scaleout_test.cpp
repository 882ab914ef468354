// Two quelbo-service instances on one PostgreSQL behind HAProxy, which ends TLS: a
// bounded load run of saves and look-ups, one instance killed in the middle of it. Every
// save the clients were told was stored is stored exactly once, and no save twice.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "platform/process.hpp"
#include "protocol/records.hpp"
#include "service/certificate.hpp"
#include "service/postgres_cluster.hpp"
#include "service/service_process.hpp"
#include "service/signed_client.hpp"
#include "support/temp_dir.hpp"

namespace quelbo::testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::string_view kHaproxy = "/usr/sbin/haproxy";
constexpr int kClients = 8;
constexpr auto kRun = 8s;
constexpr auto kKillAt = 3s;

// A port that was free a moment ago, for a program that cannot pick its own.
int freePort() {
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  return ntohs(address.sin_port);
}

// Round robin over the instances, checked every 200 ms; a request whose connection to an
// instance fails goes to another; the client's address is passed on in X-Forwarded-For.
std::string haproxyConfig(int port, const std::string& pem, const std::vector<int>& instances) {
  std::string config = "global\n  maxconn 512\n  nbthread 1\n"
                       "defaults\n  mode http\n  timeout connect 1s\n  timeout client 30s\n  timeout server 30s\n"
                       "  timeout http-request 10s\n  option forwardfor\n  option redispatch\n  retries 3\n"
                       "  retry-on conn-failure\n"
                       "frontend quelbo\n  bind 127.0.0.1:" +
                       std::to_string(port) + " ssl crt " + pem +
                       "\n  default_backend services\n"
                       "backend services\n  balance roundrobin\n  option httpchk GET /api/health\n"
                       "  default-server inter 200ms fall 2 rise 2 maxconn 32\n";
  for (size_t i = 0; i < instances.size(); ++i) {
    config += "  server s" + std::to_string(i) + " 127.0.0.1:" + std::to_string(instances[i]) + " check\n";
  }
  return config;
}

// The number of stored matches per killer name (each save names a killer of its own).
Result<std::map<std::string, int>> storedSaves(const std::string& url) {
  std::unique_ptr<PGconn, decltype(&PQfinish)> connection(PQconnectdb(url.c_str()), PQfinish);
  if (PQstatus(connection.get()) != CONNECTION_OK) return Fail(PQerrorMessage(connection.get()));
  std::unique_ptr<PGresult, decltype(&PQclear)> result(
      PQexec(connection.get(), "SELECT killer, COUNT(*) FROM games GROUP BY killer"), PQclear);
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) return Fail(PQresultErrorMessage(result.get()));
  std::map<std::string, int> counts;
  for (int row = 0; row < PQntuples(result.get()); ++row) {
    counts[PQgetvalue(result.get(), row, 0)] = std::stoi(PQgetvalue(result.get(), row, 1));
  }
  return counts;
}

// What the clients saw of their saves.
struct Tally {
  std::mutex mutex;
  std::set<std::string> acknowledged;
  int acknowledgedAfterKill = 0;
  int retried = 0;  // saves that needed more than one attempt
};

class ScaleOutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PostgresCluster::FindBinaries()) GTEST_SKIP() << "PostgreSQL server binaries are not installed";
    if (access(kHaproxy.data(), X_OK) != 0) GTEST_SKIP() << "haproxy is not installed";
    auto cluster = PostgresCluster::Start();
    ASSERT_TRUE(cluster) << cluster.error().message();
    m_cluster = std::move(*cluster);
    auto url = m_cluster->CreateDatabase("scaleout");
    ASSERT_TRUE(url) << url.error().message();
    m_url = *url;
    std::vector<int> ports;
    for (int i = 0; i < 2; ++i) {
      auto instance = ServiceProcess::Start(
          {"--database", m_url, "--trusted-proxy", "127.0.0.1", "--rate-limit", "0", "--threads", "32"});
      ASSERT_TRUE(instance) << instance.error().message();
      ports.push_back((*instance)->port());
      m_instances.push_back(std::move(*instance));
    }
    startBalancer(ports);
  }

  void startBalancer(const std::vector<int>& instances) {
    auto certificate = MakeCertificate(m_dir.path());
    ASSERT_TRUE(certificate) << certificate.error().message();
    m_caCertificate = certificate->certificate.string();
    std::ofstream(m_dir / "balancer.pem")
        << std::ifstream(certificate->certificate).rdbuf() << std::ifstream(certificate->key).rdbuf();
    int port = freePort();
    std::ofstream(m_dir / "haproxy.cfg") << haproxyConfig(port, (m_dir / "balancer.pem").string(), instances);
    auto balancer =
        process::Child::Start({.program = kHaproxy, .arguments = {"-db", "-f", (m_dir / "haproxy.cfg").string()}});
    ASSERT_TRUE(balancer) << balancer.error().message();
    m_balancer.emplace(std::move(*balancer));
    m_address = "https://127.0.0.1:" + std::to_string(port);
    // Ready once both instances have passed their health checks and answer through it.
    ServiceClient probe(m_address, m_caCertificate);
    auto deadline = Clock::now() + 20s;
    int answered = 0;
    while (answered < 4 && Clock::now() < deadline) {
      auto health = probe.Get("/api/health");
      answered = health && health->status == 200 ? answered + 1 : 0;
      std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(answered, 4) << "the balancer did not come up:\n" << m_balancer->OutputSoFar().standardError;
  }

  // One client: saves (each retried with the same signed request until it is answered)
  // and look-ups until the run ends.
  void runClient(int index, Clock::time_point end, Clock::time_point killedAt, Tally& tally) {
    Device device = Device::Generate();
    ServiceClient client(m_address, m_caCertificate);
    std::string survivor = "Runner" + std::to_string(index);
    for (int n = 0; Clock::now() < end; ++n) {
      std::string marker = "c" + std::to_string(index) + "-" + std::to_string(n);
      std::string body = json::Encode(protocol::SaveGameRequest{
          {survivor},
          marker,
          "Me",
          std::vector<protocol::ReviewReq>{{survivor, 1 + n % 5, "", protocol::ReviewRole::survivor, "1"}}});
      auto save = Sign(device, "POST", "/api/reviews", body);
      int attempts = 0;
      for (; attempts < 100; ++attempts) {
        auto reply = client.Send(save);
        if (reply && reply->status == 200) {
          std::lock_guard lock(tally.mutex);
          tally.acknowledged.insert(marker);
          if (Clock::now() > killedAt) ++tally.acknowledgedAfterKill;
          break;
        }
        // A replay refused after a failed attempt: the first attempt may have been stored.
        if (reply && reply->status == 401 && attempts > 0) break;
        ASSERT_TRUE(!reply || reply->status >= 500) << reply->status << " " << reply->body;
        std::this_thread::sleep_for(50ms);
      }
      if (attempts > 0) {
        std::lock_guard lock(tally.mutex);
        ++tally.retried;
      }
      auto lookup =
          client.Send(Sign(device, "POST", "/api/players", json::Encode(protocol::PlayersRequest{{survivor}})));
      if (lookup) {
        ASSERT_TRUE(lookup->status == 200 || lookup->status >= 500) << lookup->status;
      }
    }
  }

  TempDir m_dir;
  std::unique_ptr<PostgresCluster> m_cluster;
  std::string m_url;
  std::vector<std::unique_ptr<ServiceProcess>> m_instances;
  std::optional<process::Child> m_balancer;
  std::string m_address;
  std::string m_caCertificate;
};

TEST_F(ScaleOutTest, AnInstanceKilledUnderLoadLosesNoAcknowledgedSaveAndStoresNoneTwice) {
  Tally tally;
  auto start = Clock::now();
  auto killedAt = start + kKillAt;
  {
    std::vector<std::jthread> clients;
    for (int i = 0; i < kClients; ++i) {
      clients.emplace_back([&, i] { runClient(i, start + kRun, killedAt, tally); });
    }
    std::this_thread::sleep_until(killedAt);
    m_instances[0]->Kill();
  }
  ASSERT_FALSE(HasFatalFailure());
  auto stored = storedSaves(m_url);
  ASSERT_TRUE(stored) << stored.error().message();
  for (const std::string& marker : tally.acknowledged) EXPECT_EQ((*stored)[marker], 1) << marker;
  for (const auto& [marker, count] : *stored) EXPECT_EQ(count, 1) << marker << " stored " << count << " times";
  // Both instances served saves before the kill, and the survivor all of them after it.
  EXPECT_NE(m_instances[0]->Log().find("\"POST\" \"/api/reviews\" 200"), std::string::npos);
  EXPECT_GT(tally.acknowledged.size(), static_cast<size_t>(tally.acknowledgedAfterKill));
  EXPECT_GT(tally.acknowledgedAfterKill, 0);
  RecordProperty("acknowledged", static_cast<int>(tally.acknowledged.size()));
  RecordProperty("retried", tally.retried);
  std::cout << "acknowledged " << tally.acknowledged.size() << " saves (" << tally.acknowledgedAfterKill
            << " after the kill), stored " << stored->size() << ", retried " << tally.retried << "\n";
}

}  // namespace
}  // namespace quelbo::testing
