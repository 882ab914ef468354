// The self-update as the App uses it: clean-up at start, the check and the replacement.
#pragma once

#include <memory>
#include <string>

#include "backend/db/records.hpp"
#include "common/error.hpp"

namespace quelbo::app {

class Updater {
 public:
  virtual ~Updater() = default;
  // Removes what the last replacement left behind; reports nothing.
  virtual void CleanOldExecutable() = 0;
  // The latest version the update address announces.
  virtual Result<db::UpdateInfo> CheckForUpdate(const std::string& address) = 0;
  // Downloads the executable at the address, swaps it in and starts it; on success the
  // process ends and this never returns.
  virtual Status ApplyUpdate(const std::string& address) = 0;
};

}  // namespace quelbo::app
