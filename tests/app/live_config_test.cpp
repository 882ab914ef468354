#include "app/live_config.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "support/temp_dir.hpp"

namespace quelbo::app {
namespace {

using quelbo::testing::TempDir;

TEST(LiveConfig, UpdatePublishesACopyAndSavesIt) {
  TempDir dir;
  LiveConfig live(dir / "config.json");
  EXPECT_FALSE(live.Update([](config::Config&) {}));  // nothing loaded yet
  live.Reset(config::DefaultConfig());
  const LiveConfig::Snapshot before = live.Get();

  ASSERT_TRUE(live.Update([](config::Config& record) { record.MyNickname = "Meg"; }));
  EXPECT_EQ(before->MyNickname, "");  // a reader's snapshot never changes
  EXPECT_EQ(live.Get()->MyNickname, "Meg");
  EXPECT_EQ(config::LoadConfig(live.file())->MyNickname, "Meg");
}

TEST(LiveConfig, FailedSaveKeepsTheNewRecordInUse) {
  TempDir dir;
  LiveConfig live(dir / "missing-folder" / "config.json");
  live.Reset(config::DefaultConfig());
  EXPECT_FALSE(live.Update([](config::Config& record) { record.Mode = config::DetectionMode::automatic; }));
  EXPECT_EQ(live.Get()->Mode.Value(), config::DetectionMode::automatic);
}

TEST(LiveConfig, ConcurrentWritersAndReadersSeeWholeRecords) {
  TempDir dir;
  LiveConfig live(dir / "config.json");
  config::Config start = config::DefaultConfig();
  start.Hotkey = start.MyNickname = "start";
  live.Reset(start);
  // Each writer sets both fields to the same value; a reader must never see them differ.
  std::vector<std::jthread> writers;
  for (int w = 0; w < 2; ++w) {
    writers.emplace_back([&live, w] {
      for (int i = 0; i < 50; ++i) {
        const std::string value = std::to_string(w * 1000 + i);
        ASSERT_TRUE(live.Update([&](config::Config& record) { record.Hotkey = record.MyNickname = value; }));
      }
    });
  }
  std::jthread reader([&live](std::stop_token stop) {
    while (!stop.stop_requested()) {
      const LiveConfig::Snapshot snapshot = live.Get();
      ASSERT_EQ(snapshot->Hotkey, snapshot->MyNickname);
    }
  });
  writers.clear();
  reader.request_stop();
  reader.join();
  // The file holds the record published last.
  const Result<config::Config> saved = config::LoadConfig(live.file());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->MyNickname, live.Get()->MyNickname);
}

}  // namespace
}  // namespace quelbo::app
