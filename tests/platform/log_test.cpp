/*
 * Four threads each log fifty lines with 200 'x' characters, all at the same time. The captured
 * stderr must then split into exactly 200 lines, each with a date and time prefix and an unbroken
 * message, so no write was interleaved or cut.
 */
#include "platform/log.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <vector>

namespace quelbo {
namespace {

TEST(Log, WholeTimestampedLinesFromManyThreads) {
  testing::internal::CaptureStderr();
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([t] {
        for (int i = 0; i < 50; ++i) Log("thread {} line {} {}", t, i, std::string(200, 'x'));
      });
    }
  }
  std::string output = testing::internal::GetCapturedStderr();
  std::regex line(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} thread \d line \d+ x{200})");
  size_t count = 0;
  for (size_t start = 0; start < output.size();) {
    size_t end = output.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_TRUE(std::regex_match(output.substr(start, end - start), line)) << output.substr(start, end - start);
    start = end + 1;
    ++count;
  }
  EXPECT_EQ(count, 200u);
}

}  // namespace
}  // namespace quelbo
