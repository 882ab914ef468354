/*
 * Checks a new release's version, signature and file, copies the file into the downloads folder
 * under a temporary name that is then renamed, and records the release with the SHA-256 of the
 * copy. A release name already in storage is refused before anything is copied, and a failed
 * record removes the copy again.
 */
#include "publish.hpp"

#include <fmt/format.h>

#include "auth/signature.hpp"
#include "common/text.hpp"
#include "protocol/release.hpp"
#include "storage/releases.hpp"

namespace quelbo::service {
namespace {

constexpr size_t kMaxVersionLength = 64;

std::unexpected<Error> invalid(std::string message) { return Fail(std::move(message), ErrorKind::invalidInput); }

Status checkRelease(const NewRelease& release) {
  // For example, "1.4.0-rc1" passes, "1.4 beta" fails on the space, and a 65-character version
  // fails on length.
  if (release.version.empty() || release.version.size() > kMaxVersionLength ||
      release.version.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._+-") !=
          std::string::npos) {
    return invalid(fmt::format("invalid version {}: use 1 to {} of A-Z a-z 0-9 . _ + -", text::Quote(release.version),
                               kMaxVersionLength));
  }
  if (!auth::IsLowerHex(release.signature, 128)) return invalid("invalid signature: want 128 lower-case hex digits");
  std::error_code error;
  // The error_code overload reports a missing or unreadable path as false instead of throwing.
  if (!std::filesystem::is_regular_file(release.file, error)) {
    return invalid(fmt::format("release file {} is not a readable file", release.file.string()));
  }
  return {};
}

// Copies under a temporary name first, so the folder never holds half a file under
// the release's name.
Status copyInto(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  std::filesystem::create_directories(to.parent_path(), error);
  auto partial = to;
  partial += ".partial";
  // Each step runs only while no earlier step has failed, so the final name is written only by a
  // rename after a full copy.
  if (!error) std::filesystem::copy_file(from, partial, std::filesystem::copy_options::overwrite_existing, error);
  if (!error) std::filesystem::rename(partial, to, error);
  if (error) {
    std::filesystem::remove(partial, error);
    return Fail(fmt::format("failed to copy {} to {}: {}", from.string(), to.string(), error.message()));
  }
  return {};
}

}  // namespace

Result<std::string> PublishRelease(sql::Database& database, const std::filesystem::path& downloadsDir,
                                   const NewRelease& release) {
  TRY(checkRelease(release));
  // For version 1.4.0, both the stored file name and the storage look-up key are "quelbo-1.4.0".
  std::string fileName = "quelbo-" + release.version;
  TRY_ASSIGN(auto existing, storage::FindRelease(database, fileName));
  if (existing) return invalid(fmt::format("release {} exists already", release.version));
  auto target = downloadsDir / fileName;
  TRY(copyInto(release.file, target));
  // The digest of the copy, which is what clients download.
  auto sha256 = protocol::Sha256OfFile(target);
  // A failed digest becomes the same failing Status as a failed insert, so both reach the removal
  // of the copy below.
  Status added = sha256 ? storage::AddRelease(database, {release.version, fileName, release.signature, release.notes,
                                                         std::move(*sha256)})
                        : Status(std::unexpected(sha256.error()));
  if (!added) {
    std::error_code ignored;
    std::filesystem::remove(target, ignored);
    return std::unexpected(std::move(added).error());
  }
  return fileName;
}

}  // namespace quelbo::service
