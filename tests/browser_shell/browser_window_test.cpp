// The browser window's life with a page played by a test client over real loopback HTTP:
// it lives as long as the page session (with a grace period for a page that comes back),
// keeps the geometry the page reports for the application to save, and gives up when no
// page ever comes. Also the Edge command line for each kind of saved geometry.
#include "browser_shell/browser_window.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <thread>

#include "browser_shell/edge.hpp"
#include "page_bridge/gate.hpp"
#include "support/event_stream.hpp"

namespace quelbo::browser_shell {
namespace {

using namespace std::chrono_literals;
using quelbo::testing::EventStream;

const embedded::File kPage[] = {{"index.html", "<html><head></head><body></body></html>"}};

struct Address {
  uint16_t port = 0;
  std::string token;
};

Address parse(const std::string& address) {
  // http://127.0.0.1:PORT/#TOKEN
  size_t colon = address.rfind(':');
  size_t slash = address.find('/', colon);
  return {static_cast<uint16_t>(std::stoi(address.substr(colon + 1, slash - colon - 1))),
          address.substr(address.find('#') + 1)};
}

httplib::Headers tokenOf(const Address& address) { return {{std::string(page_bridge::kTokenHeader), address.token}}; }

// Runs the window on a thread of its own; `page` plays the browser once the page's
// address is shown.
class WindowRun {
 public:
  WindowRun(BrowserWindowOptions options, std::function<void(const Address&)> page) {
    options.pageFiles = kPage;
    options.show = [this, page = std::move(page)](const std::string& address) -> Status {
      m_page = std::jthread([page, parsed = parse(address)] { page(parsed); });
      return {};
    };
    options.onPageReady = [this](app::Shell&) { ++pagesReady; };
    options.onClosed = [this](app::Shell& shell) {
      closedGeometry = {shell.GetSize(), shell.GetPosition(), shell.IsMaximised()};
    };
    m_result = std::async(std::launch::async,
                          [this, options = std::move(options)]() mutable { return m_window.Run(std::move(options)); });
  }

  // Run's result, waiting up to ten seconds for it.
  std::optional<Status> Result() {
    if (m_result.wait_for(10s) != std::future_status::ready) return std::nullopt;
    return m_result.get();
  }
  bool StillRunning() { return m_result.wait_for(0s) != std::future_status::ready; }

  std::atomic<int> pagesReady = 0;
  page_bridge::WindowGeometry closedGeometry;

 private:
  BrowserWindow m_window;
  std::jthread m_page;
  std::future<Status> m_result;
};

TEST(BrowserWindow, ClosesWhenThePageGoesAwayAndKeepsItsLastGeometry) {
  WindowRun run({.geometry = {{1280, 900}, {0, 0}, false}, .grace = 300ms}, [&](const Address& address) {
    EventStream session(address.port, tokenOf(address));
    ASSERT_EQ(session.Status(), 200);
    httplib::Client client("127.0.0.1", address.port);
    auto headers = tokenOf(address);
    headers.emplace("X-Quelbo-Session", session.SessionId());
    auto reported = client.Post("/bridge/geometry", headers,
                                R"({"width":1024,"height":700,"x":30,"y":60,"maximised":false})", "application/json");
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->status, 204);
  });
  auto result = run.Result();
  ASSERT_TRUE(result) << "the window did not close after the page went away";
  EXPECT_TRUE(*result);
  EXPECT_EQ(run.pagesReady, 1);
  EXPECT_EQ(run.closedGeometry.size, (app::Size{1024, 700}));
  EXPECT_EQ(run.closedGeometry.position, (app::Position{30, 60}));
}

TEST(BrowserWindow, APageThatComesBackWithinTheGraceKeepsTheWindow) {
  std::promise<void> secondOpen;
  std::promise<void> finish;
  auto finished = finish.get_future().share();
  WindowRun run({.geometry = {{800, 600}, {5, 5}, true}, .grace = 3s}, [&](const Address& address) {
    {
      EventStream first(address.port, tokenOf(address));
      ASSERT_EQ(first.Status(), 200);
    }
    std::this_thread::sleep_for(200ms);  // the first session's end is noticed at its next heartbeat
    std::optional<EventStream> second;
    for (int i = 0; i < 50; ++i) {
      second.emplace(address.port, tokenOf(address));
      if (second->Status() == 200) break;
      std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(second->Status(), 200);
    secondOpen.set_value();
    finished.wait();
  });
  secondOpen.get_future().wait();
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(run.StillRunning());
  EXPECT_EQ(run.pagesReady, 2);
  finish.set_value();
  auto result = run.Result();
  ASSERT_TRUE(result);
  EXPECT_TRUE(*result);
  // No report from the page: the geometry it started with.
  EXPECT_TRUE(run.closedGeometry.maximised);
  EXPECT_EQ(run.closedGeometry.size, (app::Size{800, 600}));
}

TEST(BrowserWindow, NoPageWithinTheFirstWaitIsAnError) {
  WindowRun run({.firstPageWait = 300ms}, [](const Address&) {});
  auto result = run.Result();
  ASSERT_TRUE(result);
  ASSERT_FALSE(*result);
  EXPECT_EQ(result->error().message(), "the page did not connect to the program");
  EXPECT_EQ(run.pagesReady, 0);
}

TEST(Edge, CommandLineFollowsTheSavedGeometry) {
  config::Config fresh = config::DefaultConfig();
  config::Config placed = fresh;
  placed.WindowWidth = 1400;
  placed.WindowHeight = 1000;
  placed.WindowX = -20;
  placed.WindowY = 40;
  config::Config maximised = placed;
  maximised.WindowMaximised = true;
  const std::string common = "--app=http://127.0.0.1:5/#ab --user-data-dir=profile --no-first-run "
                             "--no-default-browser-check";
  const std::pair<config::Config, std::string> cases[] = {
      {fresh, common + " --window-size=1280,900"},
      {placed, common + " --window-size=1400,1000 --window-position=-20,40"},
      {maximised, common + " --window-size=1400,1000 --window-position=-20,40 --start-maximized"},
  };
  for (const auto& [saved, want] : cases) {
    process::Command command = EdgeCommand("msedge.exe", "http://127.0.0.1:5/#ab", "profile", saved);
    EXPECT_EQ(command.program, "msedge.exe");
    std::string arguments;
    for (const std::string& argument : command.arguments) arguments += (arguments.empty() ? "" : " ") + argument;
    EXPECT_EQ(arguments, want);
  }
}

}  // namespace
}  // namespace quelbo::browser_shell
