/*
 * Tests LiveConfig, which holds the settings record in use as snapshots and saves each change to
 * its file. Reset gives it a record and can mark the file as unreadable; Update changes a copy,
 * publishes it and then writes the file; Get returns the snapshot current at the call. The cases
 * cover a failed save, moving an unreadable file to a .bad name once, and writers and readers
 * running at the same time.
 */
#include "app/live_config.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/file.hpp"
#include "support/temp_dir.hpp"

namespace quelbo::app {
namespace {

using quelbo::testing::TempDir;

TEST(LiveConfig, UpdatePublishesACopyAndSavesIt) {
  TempDir dir;
  LiveConfig live(dir / "config.json");
  // Update fails before any Reset has given it a record.
  EXPECT_FALSE(live.Update([](config::Config&) {}));  // nothing loaded yet
  live.Reset(config::DefaultConfig());
  const LiveConfig::Snapshot before = live.Get();

  ASSERT_TRUE(live.Update([](config::Config& record) { record.MyNickname = "Meg"; }));
  // The snapshot taken before the update still shows the old empty nickname.
  EXPECT_EQ(before->MyNickname, "");  // a reader's snapshot never changes
  EXPECT_EQ(live.Get()->MyNickname, "Meg");
  EXPECT_EQ(config::LoadConfig(live.file())->MyNickname, "Meg");
}

TEST(LiveConfig, FailedSaveKeepsTheNewRecordInUse) {
  TempDir dir;
  // The parent folder does not exist, so the save fails, yet the changed mode is published.
  LiveConfig live(dir / "missing-folder" / "config.json");
  live.Reset(config::DefaultConfig());
  EXPECT_FALSE(live.Update([](config::Config& record) { record.Mode = config::DetectionMode::automatic; }));
  EXPECT_EQ(live.Get()->Mode.Value(), config::DetectionMode::automatic);
}

TEST(LiveConfig, AFileThatFailedToLoadIsMovedAsideOnceBeforeTheFirstWrite) {
  quelbo::testing::TempDir dir;
  LiveConfig live(dir / "config.json");
  std::filesystem::path bad = dir / "config.json.bad";
  std::ofstream(live.file()) << "{ \"ux_scale\": \"ninety\" }";
  // The stale .bad file is replaced on the first Update by the unreadable settings text.
  std::ofstream(bad) << "an older one";
  live.Reset(config::DefaultConfig(), LiveConfig::FileState::unreadable);
  ASSERT_TRUE(live.Update([](config::Config& record) { record.Mode = config::DetectionMode::automatic; }));
  EXPECT_EQ(file::Read(bad).value_or(""), "{ \"ux_scale\": \"ninety\" }");
  EXPECT_EQ(config::LoadConfig(live.file())->Mode.Value(), config::DetectionMode::automatic);
  // The second Update does not move the file again, so .bad keeps the first content.
  ASSERT_TRUE(live.Update([](config::Config& record) { record.Mode = config::DetectionMode::hotkey; }));
  EXPECT_EQ(file::Read(bad).value_or(""), "{ \"ux_scale\": \"ninety\" }");
}

TEST(LiveConfig, NothingIsWrittenWhenTheUnreadableFileCannotBeMovedAside) {
  quelbo::testing::TempDir dir;
  LiveConfig live(dir / "config.json");
  std::ofstream(live.file()) << "{,}";
  // A non-empty folder at the .bad path makes the move fail; Update then writes nothing, returns
  // the prefixed error and still publishes the record.
  std::filesystem::create_directories(dir / "config.json.bad" / "in-the-way");  // a folder rename cannot replace
  live.Reset(config::DefaultConfig(), LiveConfig::FileState::unreadable);
  auto saved = live.Update([](config::Config& record) { record.MyNickname = "Meg"; });
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().message().starts_with("the settings file could not be read and was not replaced: "))
      << saved.error().message();
  EXPECT_EQ(file::Read(live.file()).value_or(""), "{,}");
  EXPECT_EQ(live.Get()->MyNickname, "Meg");  // still in use for this run
}

TEST(LiveConfig, ConcurrentWritersAndReadersSeeWholeRecords) {
  TempDir dir;
  LiveConfig live(dir / "config.json");
  config::Config start = config::DefaultConfig();
  start.Hotkey = start.MyNickname = "start";
  live.Reset(start);
  // Each writer sets both fields to the same value; a reader must never see them differ.
  std::vector<std::jthread> writers;
  // Two writers make 50 updates each, with values w*1000+i, e.g. writer 1 at step 7 writes "1007".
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
  // Clearing the vector joins both writer jthreads, so all updates are done before the reader is
  // stopped.
  writers.clear();
  reader.request_stop();
  reader.join();
  // The file holds the record published last.
  const Result<config::Config> saved = config::LoadConfig(live.file());
  ASSERT_TRUE(saved);
  // After all writers finish, the file matches the last published record.
  EXPECT_EQ(saved->MyNickname, live.Get()->MyNickname);
}

}  // namespace
}  // namespace quelbo::app
