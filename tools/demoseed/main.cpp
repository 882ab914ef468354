// quelbo-demoseed: saves matches with their reviews to a review service, as QUELBO does,
// so that a demonstration starts with players the service knows.
//   quelbo-demoseed --api URL FILE
// FILE is a JSON array of match saves as QUELBO sends them:
//   [{"survivors": ["A", "B"], "killer": "K", "my_nickname": "",
//     "reviews": [{"nickname": "A", "rating": 5, "comment": "…", "role": "survivor", "tags": "1,3"}]}]
// Every request is signed with the device key QUELBO uses on this machine; run it without
// a reachable key store (no session bus) and it signs with a key of its own for this run
// only, which makes each run another reviewer.
#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <vector>

#include "backend/reviews/client.hpp"
#include "common/json.hpp"
#include "platform/file.hpp"
#include "protocol/records.hpp"

namespace {

using namespace quelbo;

constexpr std::string_view kUsage = "usage: quelbo-demoseed --api URL FILE\n";

Result<std::vector<protocol::SaveGameRequest>> readMatches(const std::string& path) {
  TRY_ASSIGN(const std::string text, file::Read(path));
  TRY_ASSIGN(const json::Value value, json::Parse(text));
  std::vector<protocol::SaveGameRequest> matches;
  TRY(json::FromValue(value, matches));
  return matches;
}

Status seed(const std::string& apiUrl, const std::string& path) {
  auto matches = readMatches(path);
  if (!matches) return FailWrap(fmt::format("failed to read {}", path), matches.error());
  const reviews::Client service(apiUrl);
  for (protocol::SaveGameRequest& match : *matches) {
    TRY(service.SaveMatch(std::move(match.Survivors), std::move(match.Killer), std::move(match.MyNickname),
                          match.Reviews.value_or(std::vector<protocol::ReviewReq>{})));
  }
  fmt::print("saved {} matches\n", matches->size());
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::string_view(argv[1]) != "--api") {
    fmt::print(stderr, "{}", kUsage);
    return 2;
  }
  if (Status seeded = seed(argv[2], argv[3]); !seeded) {
    fmt::print(stderr, "quelbo-demoseed: {}\n", seeded.error().message());
    return 1;
  }
  return 0;
}
