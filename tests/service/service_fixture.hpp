// A running quelbo-service on a fresh database (SQLite file or a database of the
// shared throwaway PostgreSQL cluster), with a client and the admin command line.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "service/postgres_cluster.hpp"
#include "service/service_process.hpp"
#include "service/signed_client.hpp"
#include "support/temp_dir.hpp"

namespace quelbo::testing {

enum class Backend { sqlite, postgres };

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::sqlite ? "Sqlite" : "Postgres";
}

// Runs the release signer tool and waits for it.
inline process::Completed ReleaseSign(std::vector<std::string> arguments) {
  process::Command command;
  command.program = QUELBO_BINARY_DIR "/tools/releasesign/quelbo-releasesign";
  command.arguments = std::move(arguments);
  command.timeout = std::chrono::seconds(30);
  auto done = process::Run(command);
  EXPECT_TRUE(done) << done.error().message();
  return done.value_or(process::Completed{});
}

// The cluster is started by the first test that needs it and stopped after the last.
class SharedCluster : public ::testing::Environment {
 public:
  static Result<PostgresCluster*> Get() {
    if (!s_cluster) {
      TRY_ASSIGN(s_cluster, PostgresCluster::Start());
    }
    return s_cluster.get();
  }
  void TearDown() override { s_cluster.reset(); }

 private:
  static inline std::unique_ptr<PostgresCluster> s_cluster;
};

class ServiceTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::postgres) {
      if (!PostgresCluster::FindBinaries()) GTEST_SKIP() << "PostgreSQL server binaries are not installed";
      auto cluster = SharedCluster::Get();
      ASSERT_TRUE(cluster) << cluster.error().message();
      auto url = (*cluster)->CreateDatabase("test_" + std::to_string(++s_databases));
      ASSERT_TRUE(url) << url.error().message();
      m_databaseUrl = *url;
    } else {
      m_databaseUrl = "sqlite:" + (m_dir / "service.db").string();
    }
    StartService({});
  }

  // (Re)starts the service with extra serve options.
  void StartService(std::vector<std::string> extra) {
    m_client.reset();
    m_service.reset();
    std::vector<std::string> arguments = {"--database", m_databaseUrl, "--downloads", (m_dir / "downloads").string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    auto started = ServiceProcess::Start(arguments);
    ASSERT_TRUE(started) << started.error().message();
    m_service = std::move(*started);
    m_client = std::make_unique<ServiceClient>(m_service->port());
  }

  // Runs an admin command (ban, unban, release add) on the service's database.
  process::Completed Admin(std::vector<std::string> arguments) {
    process::Command command;
    command.program = ServiceProcess::ExecutablePath();
    command.arguments = std::move(arguments);
    command.arguments.insert(command.arguments.end(), {"--database", m_databaseUrl});
    command.timeout = std::chrono::seconds(60);
    auto done = process::Run(command);
    EXPECT_TRUE(done) << done.error().message();
    return done.value_or(process::Completed{});
  }

  Reply Send(const SignedRequest& request) {
    auto reply = m_client->Send(request);
    EXPECT_TRUE(reply) << reply.error().message();
    return reply.value_or(Reply{});
  }
  Reply Post(const Device& device, const std::string& path, const std::string& body) {
    return Send(Sign(device, "POST", "/api" + path, body));
  }
  Reply GetSigned(const Device& device, const std::string& target) {
    return Send(Sign(device, "GET", "/api" + target));
  }

  TempDir m_dir;
  std::string m_databaseUrl;
  std::unique_ptr<ServiceProcess> m_service;
  std::unique_ptr<ServiceClient> m_client;
  static inline int s_databases = 0;
  static inline auto* s_cluster = ::testing::AddGlobalTestEnvironment(new SharedCluster);
};

}  // namespace quelbo::testing
