// The quelbo-service command line:
//   serve [--listen HOST:PORT] [--database URL] [--base-path /api] ...
//   ban|unban (--hardware-id H | --public-key K) [--database URL]
//   release add --version V --file F --signature HEX [--notes TEXT] [--database URL]
#pragma once

namespace quelbo::service {

// Runs one command and returns the process exit code: 0 done, 1 failed, 2 usage error.
int RunCommandLine(int argc, char** argv);

}  // namespace quelbo::service
