/*
 * Starts a private PostgreSQL server for one test run and tears it down again. Start picks the
 * newest installed server binaries and makes a temporary folder, handing it to the postgres user
 * when running as root. It then runs initdb and pg_ctl start through runTool. CreateDatabase
 * connects over the Unix socket in that folder and returns the new database's address, built by
 * url. The destructor stops the server only if Start got as far as starting it, and it always
 * removes the folder.
 */
#include "service/postgres_cluster.hpp"

#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>

#include "platform/process.hpp"

namespace quelbo::testing {
namespace {

constexpr std::string_view kUser = "postgres";

bool runningAsRoot() { return geteuid() == 0; }

// Runs a server program, as the postgres user when this process is root.
Status runTool(const std::filesystem::path& program, std::vector<std::string> arguments) {
  process::Command command;
  if (runningAsRoot()) {
    // By its full path: root's PATH under CI may lack the sbin folders.
    command.program = std::filesystem::exists("/usr/sbin/runuser") ? "/usr/sbin/runuser" : "runuser";
    command.arguments = {"-u", std::string(kUser), "--", program.string()};
  } else {
    command.program = program;
  }
  // The caller's arguments go after the runuser prefix, so under root they reach the server
  // program and not runuser.
  command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
  command.timeout = std::chrono::seconds(120);
  TRY_ASSIGN(auto done, process::Run(command));
  if (auto status = done.success(); !status) {
    // Both output streams are added so that a failed initdb or pg_ctl shows its own explanation in
    // the test log.
    return Fail(program.filename().string() + " failed: " + status.error().message() + "\n" + done.standardOutput +
                done.standardError);
  }
  return {};
}

Status giveToServerUser(const std::filesystem::path& folder) {
  // When not root, the folder already belongs to the user who will run the server.
  if (!runningAsRoot()) return {};
  passwd* user = getpwnam(std::string(kUser).c_str());
  if (!user) return Fail("no postgres user to run the server as");
  if (chown(folder.c_str(), user->pw_uid, user->pw_gid) != 0) return Fail("cannot hand the folder to postgres");
  return {};
}

}  // namespace

std::optional<std::filesystem::path> PostgresCluster::FindBinaries() {
  std::error_code error;
  std::optional<std::filesystem::path> newest;
  // With the error_code overload, a missing /usr/lib/postgresql ends the loop at once, so the
  // result is nullopt and nothing is thrown.
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
    auto bin = entry.path() / "bin";
    if (std::filesystem::exists(bin / "initdb", error) && std::filesystem::exists(bin / "pg_ctl", error) &&
        (!newest || bin > *newest)) {
      newest = bin;
    }
  }
  return newest;
}

Result<std::unique_ptr<PostgresCluster>> PostgresCluster::Start() {
  auto binaries = FindBinaries();
  if (!binaries) return Fail("the PostgreSQL server is not installed", ErrorKind::notFound);
  std::string pattern = (std::filesystem::temp_directory_path() / "quelbo-pg-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, so pattern now names the folder it created.
  if (!mkdtemp(pattern.data())) return Fail("mkdtemp failed");
  // From here the cluster owns the folder, so a later TRY failure removes it in the destructor;
  // m_running is still false then, which skips pg_ctl stop.
  std::unique_ptr<PostgresCluster> cluster(new PostgresCluster(*binaries, pattern));
  TRY(giveToServerUser(cluster->m_folder));
  auto data = (cluster->m_folder / "data").string();
  TRY(runTool(*binaries / "initdb", {"-D", data, "-U", std::string(kUser), "--auth=trust", "--no-sync", "-E", "UTF8"}));
  // Only a socket in the private folder, so clusters of parallel tests never meet; no
  // fsync, because the data is thrown away.
  std::string options = "-c listen_addresses= -k " + cluster->m_folder.string() +
                        " -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300";
  // -w waits up to 60 seconds until the server accepts connections, so CreateDatabase can connect
  // right after Start returns.
  TRY(runTool(*binaries / "pg_ctl", {"-D", data, "-l", (cluster->m_folder / "server.log").string(), "-o", options, "-w",
                                     "-t", "60", "start"}));
  cluster->m_running = true;
  return cluster;
}

PostgresCluster::~PostgresCluster() {
  // Fast mode ends open sessions instead of waiting for them, and the result is dropped because a
  // destructor cannot report it.
  if (m_running) (void)runTool(m_binaries / "pg_ctl", {"-D", (m_folder / "data").string(), "-m", "fast", "-w", "stop"});
  std::error_code ignored;
  std::filesystem::remove_all(m_folder, ignored);
}

std::string PostgresCluster::url(const std::string& database) const {
  return "postgresql:///" + database + "?host=" + m_folder.string() + "&user=" + std::string(kUser);
}

Result<std::string> PostgresCluster::CreateDatabase(const std::string& name) {
  // It connects to the postgres database because the new one does not exist yet; the unique_ptr
  // calls PQfinish on every return path.
  std::unique_ptr<PGconn, decltype(&PQfinish)> connection(PQconnectdb(url("postgres").c_str()), PQfinish);
  if (PQstatus(connection.get()) != CONNECTION_OK) return Fail(PQerrorMessage(connection.get()));
  // The name comes from the test itself, never from outside.
  std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection.get(), ("CREATE DATABASE " + name).c_str()),
                                                       PQclear);
  if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) return Fail(PQresultErrorMessage(result.get()));
  return url(name);
}

}  // namespace quelbo::testing
