#include "app/live_config.hpp"

namespace quelbo::app {

LiveConfig::Snapshot LiveConfig::Get() const {
  std::lock_guard lock(m_publishMutex);
  return m_current;
}

void LiveConfig::Reset(config::Config record) {
  std::lock_guard writer(m_writerMutex);
  std::lock_guard lock(m_publishMutex);
  m_current = std::make_shared<const config::Config>(std::move(record));
}

Status LiveConfig::Update(const std::function<void(config::Config&)>& change) {
  std::lock_guard writer(m_writerMutex);
  Snapshot current = Get();
  if (!current) return Fail("the settings are not loaded yet");
  auto next = std::make_shared<config::Config>(*current);
  change(*next);
  {
    std::lock_guard lock(m_publishMutex);
    m_current = next;
  }
  return config::SaveConfig(m_file, *next);
}

}  // namespace quelbo::app
