// quelbo-releasesign: the offline half of update signing.
//   keygen --secret-key FILE      writes a new secret key (mode 0600), prints the public key
//   sign --secret-key FILE --version V --file EXE
//       prints the Ed25519 signature of the release manifest: version V and the
//       SHA-256 of the file (protocol/release.hpp)
//   verify --public-key HEX --version V --file EXE --signature HEX   checks a signature
// Keys and signatures are lower-case hex; the signature goes to "quelbo-service release
// add" with the same version and file, the public key into the desktop build. Signing the
// version keeps a signed older release from being offered as an update again.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cstring>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/text.hpp"
#include "protocol/release.hpp"

namespace {

using quelbo::Fail;
using quelbo::Result;
using quelbo::Status;
using Bytes = std::vector<unsigned char>;

// Printed after every error and on a bad start, so each failure also shows the expected command
// lines.
constexpr std::string_view kUsage =
    "usage: quelbo-releasesign keygen --secret-key FILE\n"
    "       quelbo-releasesign sign --secret-key FILE --version V --file EXE\n"
    "       quelbo-releasesign verify --public-key HEX --version V --file EXE --signature HEX\n";

// sodium_bin2hex writes a terminating NUL, so the buffer needs two digits per byte plus one. A
// 32-byte key uses 65 characters, and pop_back leaves the 64 digits.
std::string toHex(const Bytes& bytes) {
  std::string hex(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  hex.pop_back();
  return hex;
}

// The exact-length check comes first. sodium_hex2bin is given no characters to skip, so any
// non-hex digit fails it, and length != bytes catches a short decode. A secret key of
// crypto_sign_SECRETKEYBYTES (64) bytes therefore needs exactly 128 digits.
Result<Bytes> fromHex(std::string_view hex, size_t bytes, std::string_view what) {
  Bytes out(bytes);
  size_t length = 0;
  const char* end = nullptr;
  if (hex.size() != bytes * 2 ||
      sodium_hex2bin(out.data(), out.size(), hex.data(), hex.size(), nullptr, &length, &end) != 0 || length != bytes) {
    return Fail(fmt::format("{} must be {} hex digits", what, bytes * 2));
  }
  return out;
}

Result<std::string> readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  // The stream fails only when the file cannot be opened or read. An empty file yields empty text,
  // which fromHex then rejects for its length.
  if (!file) return Fail(fmt::format("failed to read {}", path));
  return content.str();
}

Result<Bytes> readSecretKey(const std::string& path) {
  TRY_ASSIGN(std::string text, readFile(path));
  // TrimSpace drops the newline that keygen writes after the digits.
  return fromHex(quelbo::text::TrimSpace(text), crypto_sign_SECRETKEYBYTES, "the secret key file");
}

// The secret key is created readable by its owner only and never over an existing file.
Status keygen(const std::string& secretKeyPath) {
  Bytes publicKey(crypto_sign_PUBLICKEYBYTES), secretKey(crypto_sign_SECRETKEYBYTES);
  crypto_sign_keypair(publicKey.data(), secretKey.data());
  // O_EXCL makes the open fail if the path already exists. Mode 0600 is applied only when the file
  // is created, and the umask can only remove bits from it.
  int fd = open(secretKeyPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(fmt::format("failed to create {}: {}", secretKeyPath, std::strerror(errno)));
  std::string text = toHex(secretKey) + "\n";
  // The key bytes are wiped as soon as their hex copy exists, and that copy is wiped right after
  // the write.
  sodium_memzero(secretKey.data(), secretKey.size());
  bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  sodium_memzero(text.data(), text.size());
  // close is checked even when the write succeeded, and either failure gives the same message. The
  // public key is printed only once the secret key is on disk.
  if (close(fd) != 0 || !written) return Fail(fmt::format("failed to write {}", secretKeyPath));
  fmt::print("{}\n", toHex(publicKey));
  return {};
}

Result<std::string> manifestOf(const std::string& version, const std::string& filePath) {
  // An empty version is rejected before the file is hashed.
  if (version.empty()) return Fail("--version must not be empty");
  TRY_ASSIGN(std::string sha256, quelbo::protocol::Sha256OfFile(filePath));
  return quelbo::protocol::ReleaseManifest(version, sha256);
}

Status sign(const std::string& secretKeyPath, const std::string& version, const std::string& filePath) {
  TRY_ASSIGN(Bytes secretKey, readSecretKey(secretKeyPath));
  TRY_ASSIGN(std::string manifest, manifestOf(version, filePath));
  Bytes signature(crypto_sign_BYTES);
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(manifest.data()),
                       manifest.size(), secretKey.data());
  // The key is wiped once it has been used. The printed signature is crypto_sign_BYTES (64) bytes,
  // so 128 hex digits.
  sodium_memzero(secretKey.data(), secretKey.size());
  fmt::print("{}\n", toHex(signature));
  return {};
}

Status verify(const std::string& publicKeyHex, const std::string& version, const std::string& filePath,
              const std::string& signatureHex) {
  // Both hex arguments are checked before the file is hashed, so a malformed key or signature
  // fails without reading the file.
  TRY_ASSIGN(Bytes publicKey, fromHex(publicKeyHex, crypto_sign_PUBLICKEYBYTES, "--public-key"));
  TRY_ASSIGN(Bytes signature, fromHex(signatureHex, crypto_sign_BYTES, "--signature"));
  TRY_ASSIGN(std::string manifest, manifestOf(version, filePath));
  // A nonzero result means that the version, the file's hash or the key differs from what was
  // signed.
  if (crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(manifest.data()),
                                  manifest.size(), publicKey.data()) != 0) {
    return Fail("the signature does not match the version, file and key");
  }
  fmt::print("signature good\n");
  return {};
}

Result<std::map<std::string, std::string>> parseFlags(std::span<char*> args) {
  std::map<std::string, std::string> flags;
  // Arguments are taken in name/value pairs, and a later duplicate overwrites an earlier one. A
  // value may itself begin with "--". Names run() never asks for are kept but ignored.
  for (size_t i = 0; i + 1 < args.size(); i += 2) {
    std::string_view name = args[i];
    if (!name.starts_with("--")) return Fail(fmt::format("unexpected argument {}", name));
    flags[std::string(name.substr(2))] = args[i + 1];
  }
  // A lone trailing argument is left by the loop and reported here. For example, "--version 1.2
  // --file" fails with "--file needs a value".
  if (args.size() % 2 != 0) return Fail(fmt::format("{} needs a value", args.back()));
  return flags;
}

Status run(std::string_view command, const std::map<std::string, std::string>& flags) {
  // A missing flag names both the command and the flag, as in "sign needs --version". Flags are
  // looked up in order, so the first missing one is the one reported.
  auto get = [&](const std::string& name) -> Result<std::string> {
    auto found = flags.find(name);
    if (found == flags.end()) return Fail(fmt::format("{} needs --{}", command, name));
    return found->second;
  };
  if (command == "keygen") {
    TRY_ASSIGN(auto path, get("secret-key"));
    return keygen(path);
  }
  if (command == "sign") {
    TRY_ASSIGN(auto path, get("secret-key"));
    TRY_ASSIGN(auto version, get("version"));
    TRY_ASSIGN(auto file, get("file"));
    return sign(path, version, file);
  }
  if (command == "verify") {
    TRY_ASSIGN(auto key, get("public-key"));
    TRY_ASSIGN(auto version, get("version"));
    TRY_ASSIGN(auto file, get("file"));
    TRY_ASSIGN(auto signature, get("signature"));
    return verify(key, version, file, signature);
  }
  return Fail(fmt::format("unknown command {}", command));
}

}  // namespace

int main(int argc, char** argv) {
  std::span<char*> args(argv, static_cast<size_t>(argc));
  // sodium_init returns 1 when the library is already initialised, so only a negative result
  // counts as failure. Both this and a missing command exit with 2.
  if (args.size() < 2 || sodium_init() < 0) {
    fmt::print(stderr, "{}", kUsage);
    return 2;
  }
  // Flags start after the program name and the command.
  auto flags = parseFlags(args.subspan(2));
  // A parse error is turned into a failed Status so that both kinds of error share the single
  // report below, which exits with 1.
  auto status = flags ? run(args[1], *flags) : Status(std::unexpected(flags.error()));
  if (status) return 0;
  fmt::print(stderr, "quelbo-releasesign: {}\n{}", status.error().message(), kUsage);
  return 1;
}
