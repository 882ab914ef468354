// The real window under Xvfb and a small window manager: the embedded page loads, its
// calls resolve and reject with the right texts, events arrive in emission order, calls
// run at once, the close question and the saved geometry behave.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/process.hpp"
#include "shell/program.hpp"
#include "shell/window.hpp"
#include "support/fake_browser.hpp"

namespace quelbo::embedded {
std::span<const File> test_page();
}

namespace quelbo::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kOutputDir = fs::path(QUELBO_BINARY_DIR) / "tests" / "shell";
const fs::path kBrowserLog = kOutputDir / "browser.log";

// The default browser writes down the addresses it was given.
const bool kBrowserInstalled = [] {
  testing::InstallFakeBrowser(kOutputDir / "xdg", kBrowserLog);
  return true;
}();

// Waits up to `limit` for the condition; true when it came.
template <class F>
bool eventually(F condition, std::chrono::milliseconds limit = 10s) {
  for (auto deadline = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < deadline;) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

// Runs a helper program to its end; true when it succeeded.
bool succeeds(fs::path program, std::vector<std::string> arguments) {
  auto done = process::Run({.program = std::move(program), .arguments = std::move(arguments), .timeout = 60s});
  return done && done->success();
}

void saveScreenshot(const fs::path& path) {
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* picture = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  ASSERT_NE(picture, nullptr);
  gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(picture);
}

// Runs `task` on the GTK main thread (where GDK may be used).
void onMainThread(std::function<void()> task) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

class WindowTest : public ::testing::Test {
 protected:
  // The test page asks for its scenario, drives the bridge and reports back.
  app::MethodTable methods(std::string scenario) {
    app::MethodTable table;
    table["Scenario"] = [scenario](const json::Value&) -> Result<json::Value> { return scenario; };
    table["Echo"] = [](const json::Value& arguments) -> Result<json::Value> { return arguments; };
    table["Fail"] = [](const json::Value&) -> Result<json::Value> {
      return Fail(Error::Wrap("boom", Error("the cause")));
    };
    table["Add"] = [](const json::Value& arguments) -> Result<json::Value> {
      if (arguments.size() != 2) return Fail(fmt::format("expected 2 arguments, got {}", arguments.size()));
      int64_t a = 0, b = 0;
      if (Status status = json::FromValue(arguments[0], a); !status) return FailWrap("argument 1", status.error());
      if (Status status = json::FromValue(arguments[1], b); !status) return FailWrap("argument 2", status.error());
      return a + b;
    };
    table["EmitBurst"] = [this](const json::Value& arguments) -> Result<json::Value> { return emitBurst(arguments); };
    table["Rendezvous"] = [this](const json::Value& arguments) -> Result<json::Value> {
      return rendezvous(arguments.at(0));
    };
    table["Report"] = [this](const json::Value& arguments) -> Result<json::Value> {
      std::lock_guard lock(m_mutex);
      m_report = arguments.at(0);
      m_reported = true;
      m_changed.notify_all();
      return nullptr;
    };
    return table;
  }

  // Several threads emit numbered events; the numbers are taken in emission order.
  Result<json::Value> emitBurst(const json::Value& arguments) {
    int threads = arguments.at(0).get<int>(), each = arguments.at(1).get<int>();
    std::mutex emitting;
    int next = 0;
    {
      std::vector<std::jthread> workers;
      for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
          for (int i = 0; i < each; ++i) {
            std::lock_guard lock(emitting);
            m_window.Emit("tick", next++);
          }
        });
      }
    }
    return next;
  }

  // Answers only once ten calls are inside it together.
  Result<json::Value> rendezvous(const json::Value& index) {
    std::unique_lock lock(m_mutex);
    ++m_arrived;
    m_changed.notify_all();
    if (!m_changed.wait_for(lock, 10s, [&] { return m_arrived >= 10; })) return Fail("calls did not run at once");
    return index;
  }

  json::Value waitForReport() {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, 30s, [&] { return m_reported; });
    return m_report;
  }

  Window m_window;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_arrived = 0;
  bool m_reported = false;
  json::Value m_report;
};

TEST_F(WindowTest, PageCallsEventsAndPolicies) {
  fs::remove(kBrowserLog);
  WindowOptions options = ProgramWindowOptions(config::DefaultConfig());
  options.pageFiles = embedded::test_page();
  options.methods = methods("bridge");
  int pageLoads = 0;
  options.onPageReady = [&](app::Shell&) { ++pageLoads; };
  std::jthread observer([&] {
    waitForReport();
    std::this_thread::sleep_for(300ms);  // let the page paint its last state
    onMainThread([&] {
      saveScreenshot(kOutputDir / "window.png");
      m_window.RequestClose();
    });
  });
  ASSERT_TRUE(m_window.Run(std::move(options)));
  json::Value report = waitForReport();
  SCOPED_TRACE(report.dump(2));

  EXPECT_EQ(pageLoads, 1);
  EXPECT_EQ(report["globals"], true);
  EXPECT_EQ(report["echo"], json::Parse(R"({"ok":true,"value":["text",42,{"a":[1,null]}]})").value());
  EXPECT_EQ(report["fail"], json::Parse(R"({"ok":false,"error":"boom: the cause"})").value());
  EXPECT_EQ(report["add"]["value"], 5);
  EXPECT_EQ(report["tooFew"]["error"], "expected 2 arguments, got 1");
  EXPECT_EQ(report["wrongType"]["error"], "argument 1: expected an integer, got string");

  // Every event emitted before the method answered reached the page first, in order.
  EXPECT_EQ(report["burst"]["value"], 400);
  json::Value ticks = report["ticksAtAnswer"];
  ASSERT_EQ(ticks.size(), 400u);
  for (int i = 0; i < 400; ++i) ASSERT_EQ(ticks[i], i);

  EXPECT_EQ(report["parallel"], json::Parse(R"({"ok":true,"value":[0,1,2,3,4,5,6,7,8,9]})").value());

  // The style sheet and module script were served with their types; inline script was not run.
  EXPECT_EQ(report["inlineRan"], false);
  EXPECT_EQ(report["headingColour"], "rgb(239, 68, 68)");

  EXPECT_EQ(report["openRefused"]["error"], "only http and https addresses can be opened");
  EXPECT_EQ(report["openBrowser"]["ok"], true);
  // The page's own request and the followed link reached the browser; the script's
  // navigation did not.
  const std::string opened = "https://example.org/quelbo?from=page\nhttps://example.org/linked\n";
  auto browserLog = [] { return testing::FakeBrowserLog(kBrowserLog); };
  EXPECT_TRUE(eventually([&] { return browserLog() == opened; })) << browserLog();
  EXPECT_EQ(report["address"], "quelbo://app/index.html");
}

TEST_F(WindowTest, SavedGeometryIsRestoredWhenThePageIsReady) {
  config::Config saved = config::DefaultConfig();
  saved.WindowWidth = 1000;
  saved.WindowHeight = 700;
  saved.WindowX = 100;
  saved.WindowY = 50;
  WindowOptions options = ProgramWindowOptions(saved);
  options.pageFiles = embedded::test_page();
  options.methods = methods("idle");
  app::Size created;
  options.onPageReady = [&](app::Shell& context) {
    created = context.GetSize();
    context.SetSize({1000, 700});
    context.SetPosition({100, 50});
  };
  app::Size size;
  app::Position position;
  std::jthread observer([&] {
    waitForReport();
    eventually([&] { return m_window.GetPosition() == app::Position{100, 50}; });
    size = m_window.GetSize();  // asked from another thread, as page calls do
    position = m_window.GetPosition();
    m_window.RequestClose();
  });
  ASSERT_TRUE(m_window.Run(std::move(options)));
  EXPECT_EQ(created, (app::Size{1000, 700}));
  EXPECT_EQ(size, (app::Size{1000, 700}));
  EXPECT_EQ(position, (app::Position{100, 50}));
  // Once the window is gone, calls answer zero values instead of waiting.
  EXPECT_EQ(m_window.GetSize(), app::Size{});
  EXPECT_FALSE(m_window.ShowMessage({}).has_value());
}

TEST_F(WindowTest, StartsMaximisedWhenSavedSo) {
  config::Config saved = config::DefaultConfig();
  saved.WindowMaximised = true;
  WindowOptions options = ProgramWindowOptions(saved);
  options.pageFiles = embedded::test_page();
  options.methods = methods("idle");
  bool maximised = false;
  std::jthread observer([&] {
    waitForReport();
    maximised = eventually([&] { return m_window.IsMaximised(); });
    m_window.RequestClose();
  });
  ASSERT_TRUE(m_window.Run(std::move(options)));
  EXPECT_TRUE(maximised);
}

TEST_F(WindowTest, CloseQuestionKeepsTheWindowOnNoAndSavesOnYes) {
  WindowOptions options = ProgramWindowOptions(config::DefaultConfig());
  options.pageFiles = embedded::test_page();
  options.methods = methods("idle");
  std::atomic<int> saves = 0;
  options.onBeforeClose = [&](app::Shell& context) { return ConfirmClose(context, [&] { ++saves; }); };
  std::atomic<bool> keptOnNo = false;
  std::jthread driver([&] {
    waitForReport();
    const fs::path answer = fs::path(QUELBO_SOURCE_DIR) / "tests" / "shell" / "answer-dialog";
    auto giveUp = [] {
      onMainThread([] {
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item; item = item->next) gtk_widget_destroy(GTK_WIDGET(item->data));
        g_list_free(windows);
      });
    };
    m_window.RequestClose();
    if (!succeeds(answer, {"Close Application", "Return"})) return giveUp();  // Return presses the default, "No"
    bool dialogGone = eventually([] {
      return !succeeds("xdotool", {"search", "--onlyvisible", "--name", "^Close Application$"});
    });
    keptOnNo = dialogGone && m_window.GetSize() != app::Size{} && saves == 0;
    m_window.RequestClose();
    if (!succeeds(answer, {"Close Application", "alt+y"})) return giveUp();
  });
  ASSERT_TRUE(m_window.Run(std::move(options)));
  EXPECT_TRUE(keptOnNo);
  EXPECT_EQ(saves, 1);
}

}  // namespace
}  // namespace quelbo::shell
