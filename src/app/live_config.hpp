// The settings record of the running program, shared by every thread. Readers take an
// immutable snapshot; a writer copies the record, changes the copy, publishes it and
// saves what it published, so no reader ever sees a half-changed record and the file is
// never written from a record that is changing.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "backend/config/config.hpp"
#include "common/error.hpp"

namespace quelbo::app {

class LiveConfig {
 public:
  using Snapshot = std::shared_ptr<const config::Config>;
  // Whether the file holds the record in use, or failed to load and holds something else.
  enum class FileState { loaded, unreadable };

  explicit LiveConfig(std::filesystem::path file) : m_file(std::move(file)) {}

  // The record in use now; nullptr until Reset has given one. Any thread.
  Snapshot Get() const;
  // Makes `record` the record in use without writing the file. After a file that failed
  // to load, the first Update moves that file aside (config::KeepUnreadable) before it
  // writes, and writes nothing when it cannot.
  void Reset(config::Config record, FileState file = FileState::loaded);
  // Publishes a changed copy of the record in use, then writes it to the file. The new
  // record stays in use when the write fails; that write's error is returned. Fails
  // without a change before Reset. Writers take turns, so the file gets the last record.
  Status Update(const std::function<void(config::Config&)>& change);

  const std::filesystem::path& file() const { return m_file; }

 private:
  const std::filesystem::path m_file;
  mutable std::mutex m_publishMutex;  // guards m_current, held only to swap or copy it
  std::mutex m_writerMutex;           // one writer at a time: change, publish and save
  Snapshot m_current;
  FileState m_fileState = FileState::loaded;  // guarded by m_writerMutex
};

}  // namespace quelbo::app
