/*
 * Reads the machine identifier from the first candidate file that opens, reads without error and
 * holds more than trailing line breaks. Those breaks are trimmed. Each candidate passed over adds
 * its reason to one notFound error, so the failure names every file tried.
 */
#include "platform/machine_id.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace quelbo::platform {
namespace {

const std::array<std::filesystem::path, 2> kCandidates = {"/etc/machine-id", "/var/lib/dbus/machine-id"};

Result<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(path.string() + ": " + std::strerror(errno));
  std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return Fail(path.string() + ": read failed");
  return content;
}

}  // namespace

Result<std::string> MachineId() { return MachineIdFrom(kCandidates); }

Result<std::string> MachineIdFrom(std::span<const std::filesystem::path> candidates) {
  std::string reasons;
  for (const auto& path : candidates) {
    auto content = readFile(path);
    if (content) {
      // The file ends in a line break; an empty file is an installation not yet set up.
      while (!content->empty() && (content->back() == '\n' || content->back() == '\r')) content->pop_back();
      if (!content->empty()) return *content;
      // Turning the success into a failure lets the next line record this file's reason like any
      // other.
      content = Fail(path.string() + ": empty");
    }
    // Two failures give, e.g., "no machine id (a: No such file or directory; b: empty)".
    reasons += (reasons.empty() ? "" : "; ") + content.error().message();
  }
  return Fail("no machine id (" + reasons + ")", ErrorKind::notFound);
}

}  // namespace quelbo::platform
