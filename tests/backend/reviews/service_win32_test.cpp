// The client on Windows (WinHTTP, the Credential Manager's device key, MachineGuid) against
// a real quelbo-service running natively over TLS (tests/platform/win32/run-with-services
// starts it and names it in QUELBO_TEST_SERVICE_URL).
#include <gtest/gtest.h>

#include <cstdlib>

#include "backend/reviews/client.hpp"
#include "backend/security/crypto.hpp"
#include "backend/security/keys.hpp"

namespace quelbo::reviews {
namespace {

std::string serviceAddress() {
  const char* address = std::getenv("QUELBO_TEST_SERVICE_URL");
  return address ? address : "";
}

TEST(ServiceOverWinHttp, LookUpAndSaveAreSignedAndVerified) {
  ASSERT_FALSE(serviceAddress().empty()) << "run under tests/platform/win32/run-with-services";
  Client client(serviceAddress());
  auto unknown = client.LookUpPlayer("Zed");
  ASSERT_TRUE(unknown) << unknown.error().message();
  EXPECT_TRUE(unknown->SurvivorReviews.empty());

  auto gameId = client.SaveMatch({"Zed", "Ann", "Bo", "Me"}, "Kil", "Me",
                                 {{"Zed", 4, "nice", protocol::ReviewRole::survivor, "1,2"}});
  ASSERT_TRUE(gameId) << gameId.error().message();
  auto zed = client.LookUpPlayer("Zed");
  ASSERT_TRUE(zed) << zed.error().message();
  ASSERT_EQ(zed->SurvivorReviews.size(), 1u);
  EXPECT_EQ(zed->SurvivorReviews[0].Comment, "nice");
  EXPECT_TRUE(zed->SurvivorReviews[0].IsMyReview);
  auto history = client.MatchHistory(1, 10);
  ASSERT_TRUE(history) << history.error().message();
  ASSERT_EQ(history->Games.size(), 1u);
  EXPECT_EQ(history->Games[0].ID, *gameId);
}

// The service checks each signature: one made with a key that is not the device's own
// public key is refused.
TEST(ServiceOverWinHttp, AForgedSignatureIsRefused) {
  ASSERT_FALSE(serviceAddress().empty()) << "run under tests/platform/win32/run-with-services";
  Client forger(serviceAddress(), []() -> Result<security::KeyPair> {
    TRY_ASSIGN(security::KeyPair keys, security::GetOrGenerateKeys());
    TRY_ASSIGN(security::SigningKey other, security::GenerateSigningKey());
    keys.PrivateKey = other;  // signs with another key than the public key it names
    return keys;
  });
  auto saved = forger.SaveMatch({"Zed"}, "Kil", "Me", {{"Zed", 1, "", protocol::ReviewRole::survivor, ""}});
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().message().starts_with("api error: 401")) << saved.error().message();
}

}  // namespace
}  // namespace quelbo::reviews
