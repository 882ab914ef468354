#include "service/certificate.hpp"

#include "platform/process.hpp"

namespace quelbo::testing {

Result<Certificate> MakeCertificate(const std::filesystem::path& folder) {
  Certificate made{folder / "cert.pem", folder / "key.pem"};
  process::Command openssl;
  openssl.program = "openssl";
  openssl.arguments = {"req",
                       "-x509",
                       "-newkey",
                       "ec",
                       "-pkeyopt",
                       "ec_paramgen_curve:prime256v1",
                       "-nodes",
                       "-keyout",
                       made.key.string(),
                       "-out",
                       made.certificate.string(),
                       "-days",
                       "1",
                       "-subj",
                       "/CN=127.0.0.1",
                       "-addext",
                       "subjectAltName=IP:127.0.0.1"};
  openssl.timeout = std::chrono::seconds(60);
  // A failure to run openssl at all returns through TRY_ASSIGN; a run that finished but failed is
  // handled on the next line with openssl's own message.
  TRY_ASSIGN(auto done, process::Run(openssl));
  if (auto status = done.success(); !status) return Fail("openssl failed: " + done.standardError);
  return made;
}

}  // namespace quelbo::testing
