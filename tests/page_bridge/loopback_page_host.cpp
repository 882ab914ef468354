// Serves the bridge's test page through the loopback bridge for the browser test
// (loopback.test.mjs): prints the page's address on one line, then serves until standard
// input closes. Methods: Echo (answers its arguments), Count(n) (emits "tick" 1..n, then
// answers n) and Fail (always fails).
#include <cstdio>
#include <iostream>
#include <span>
#include <string>

#include "page_bridge/loopback.hpp"

namespace quelbo::embedded {
std::span<const File> loopback_test_page();
}

int main() {
  using namespace quelbo;
  page_bridge::LoopbackBridge* bridge = nullptr;
  app::MethodTable methods;
  methods["Echo"] = [](const json::Value& arguments) -> Result<json::Value> { return arguments; };
  methods["Count"] = [&bridge](const json::Value& arguments) -> Result<json::Value> {
    if (arguments.size() != 1 || !arguments[0].is_number_integer()) return Fail("Count takes one whole number");
    int count = arguments[0].get<int>();
    for (int i = 1; i <= count; ++i) bridge->Emit("tick", i);
    return count;
  };
  methods["Fail"] = [](const json::Value&) -> Result<json::Value> { return Fail("failed on purpose"); };

  page_bridge::LoopbackBridge served(embedded::loopback_test_page(), std::move(methods),
                                     {.open = [](std::string_view) -> Status { return Fail("opening is refused"); }});
  bridge = &served;
  if (Status started = served.Start(); !started) {
    std::fprintf(stderr, "Error: %s\n", started.error().message().c_str());
    return 1;
  }
  std::printf("%s\n", served.PageAddress().c_str());
  std::fflush(stdout);
  for (std::string line; std::getline(std::cin, line);) {
  }
  return 0;
}
