// quelbo-service: the review service the desktop program talks to.
#include "cli.hpp"

int main(int argc, char** argv) { return quelbo::service::RunCommandLine(argc, argv); }
