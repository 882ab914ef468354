// A second client process for tests: prints this process's device identity and, given a
// base address, the first page of its match history and a player as the service answers.
// Usage: keys_probe [base-address [nickname]]
// Output: "hardware_id=<hex>", "public_key=<hex>", then "games=<json>" and
// "player=<json>", or "error=<text>" at the first failure.
#include <cstdio>

#include "backend/reviews/client.hpp"
#include "backend/security/keys.hpp"

int main(int argc, char** argv) {
  using namespace quelbo;
  auto keys = security::GetOrGenerateKeys();
  if (!keys) {
    std::printf("error=%s\n", keys.error().message().c_str());
    return 1;
  }
  std::printf("hardware_id=%s\npublic_key=%s\n", keys->HardwareID.c_str(), security::ToHex(keys->PublicKey).c_str());
  if (argc < 2) return 0;
  const reviews::Client service(argv[1]);
  auto games = service.MatchHistory(1, 10);
  if (!games) {
    std::printf("error=%s\n", games.error().message().c_str());
    return 1;
  }
  std::printf("games=%s\n", json::Encode(*games).c_str());
  if (argc < 3) return 0;
  auto player = service.LookUpPlayer(argv[2]);
  if (!player) {
    std::printf("error=%s\n", player.error().message().c_str());
    return 1;
  }
  std::printf("player=%s\n", json::Encode(*player).c_str());
  return 0;
}
