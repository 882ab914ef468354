// A throwaway self-signed TLS certificate for 127.0.0.1, made with the openssl program.
#pragma once

#include <filesystem>

#include "common/error.hpp"

namespace quelbo::testing {

struct Certificate {
  std::filesystem::path certificate;  // PEM; also the CA a client trusts
  std::filesystem::path key;          // PEM, unencrypted
};

// Writes cert.pem and key.pem into folder.
Result<Certificate> MakeCertificate(const std::filesystem::path& folder);

}  // namespace quelbo::testing
