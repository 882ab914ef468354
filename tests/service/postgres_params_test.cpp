// Texts reach PostgreSQL whole: bound with their length, so that a NUL byte inside is
// refused by the server instead of cutting the text short at the NUL.
#include "service/service_fixture.hpp"
#include "storage/sql.hpp"

namespace quelbo::testing {
namespace {

using PostgresParams = ServiceTest;

TEST_P(PostgresParams, TextsAreBoundWholeAndANulIsRefusedNotCutShort) {
  auto database = service::sql::Open(m_databaseUrl, 1);
  ASSERT_TRUE(database) << database.error().message();
  auto echo = [&](std::string_view text) -> Result<std::string> {
    std::string back;
    auto select = [&](service::sql::Connection& connection) -> Status {
      TRY(connection.Run("SELECT CAST(? AS TEXT), ? + 1, CAST(? AS DOUBLE PRECISION)", {text, int64_t{41}, 0.25},
                         [&](const service::sql::Row& row) {
                           back = row.Text(0) + "|" + std::to_string(row.Int(1)) + "|" + std::to_string(row.Real(2));
                         }));
      return {};
    };
    TRY((*database)->Read(select));
    return back;
  };
  std::string large(200'000, 'x');
  EXPECT_EQ(echo("Zoë").value_or(""), "Zoë|42|0.250000");
  EXPECT_EQ(echo("").value_or("<error>"), "|42|0.250000");
  EXPECT_EQ(echo(large).value_or("").size(), large.size() + 12);
  auto withNul = echo(std::string_view("Zed\0x", 5));
  ASSERT_FALSE(withNul) << "answered " << *withNul;
  EXPECT_NE(withNul.error().message().find("0x00"), std::string::npos) << withNul.error().message();
}

INSTANTIATE_TEST_SUITE_P(Postgres, PostgresParams, ::testing::Values(Backend::postgres), BackendName);

}  // namespace
}  // namespace quelbo::testing
