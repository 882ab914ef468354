/*
 * Keeps the published settings behind two mutexes. Get copies the shared pointer under the publish
 * mutex alone. Reset and Update also hold the writer mutex, so one writer's copy, change, publish
 * and save steps never interleave with another writer's.
 */
#include "app/live_config.hpp"

#include "platform/log.hpp"

namespace quelbo::app {

LiveConfig::Snapshot LiveConfig::Get() const {
  std::lock_guard lock(m_publishMutex);
  return m_current;
}

void LiveConfig::Reset(config::Config record, FileState file) {
  std::lock_guard writer(m_writerMutex);
  std::lock_guard lock(m_publishMutex);
  m_current = std::make_shared<const config::Config>(std::move(record));
  m_fileState = file;
}

Status LiveConfig::Update(const std::function<void(config::Config&)>& change) {
  std::lock_guard writer(m_writerMutex);
  // Get takes only the publish mutex, which is not held here, so this cannot deadlock. The held
  // writer mutex keeps m_current from changing between this read and the publish below.
  Snapshot current = Get();
  if (!current) return Fail("the settings are not loaded yet");
  auto next = std::make_shared<config::Config>(*current);
  change(*next);
  {
    std::lock_guard lock(m_publishMutex);
    m_current = next;
  }
  // This runs after the new record is published. If the unreadable file cannot be moved aside, the
  // new record stays in use but nothing is written, and the state stays unreadable so the next
  // Update tries again.
  if (m_fileState == FileState::unreadable) {
    auto kept = config::KeepUnreadable(m_file);
    if (!kept) return FailWrap("the settings file could not be read and was not replaced", kept.error());
    Log("Settings file {} could not be read; kept it as {} and saved the settings in use", m_file.string(),
        kept->string());
    m_fileState = FileState::loaded;
  }
  return config::SaveConfig(m_file, *next);
}

}  // namespace quelbo::app
