// Hotkeys on Windows: RegisterHotKey on a thread of the service's own, which runs a message
// loop. Windows posts WM_HOTKEY to the thread that registered the combination, so every
// registration is made on that thread: other threads hand it over as a task and wait.
#include <windows.h>

#include <fmt/format.h>

#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "platform/hotkey.hpp"
#include "platform/win32/wide.hpp"

namespace quelbo::platform {
namespace {

// Posted to the service's thread when tasks are waiting.
constexpr UINT kRunTasks = WM_APP + 1;

class Win32HotkeyService final : public HotkeyService {
 public:
  Win32HotkeyService() {
    std::promise<DWORD> started;
    auto threadId = started.get_future();
    m_thread = std::jthread([this, &started] {
      MSG message;
      PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // makes the thread's queue
      started.set_value(GetCurrentThreadId());
      run();
    });
    m_threadId = threadId.get();
  }

  ~Win32HotkeyService() override {
    PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
    m_thread.join();
  }

  Result<uint32_t> Register(KeyCombination combination, Handler handler) override {
    return onServiceThread<Result<uint32_t>>(
        [&]() -> Result<uint32_t> { return add(combination, std::move(handler)); });
  }

  void Unregister(uint32_t id) override {
    onServiceThread<int>([&] {
      remove(id);
      return 0;
    });
  }

  // RegisterHotKey reaches the service wherever the keyboard focus is.
  std::optional<std::string> Limitation() const override { return std::nullopt; }

 private:
  struct Registration {
    KeyCombination combination;
    std::shared_ptr<Handler> handler;  // shared so a running press survives Unregister
  };

  // Runs `task` on the service's thread and returns its result; inline when called there
  // (from a handler).
  template <class T, class Task>
  T onServiceThread(Task task) {
    if (GetCurrentThreadId() == m_threadId) return task();
    std::packaged_task<T()> packaged(std::move(task));
    auto result = packaged.get_future();
    {
      std::lock_guard lock(m_mutex);
      m_tasks.emplace_back([&packaged] { packaged(); });
    }
    PostThreadMessageW(m_threadId, kRunTasks, 0, 0);
    return result.get();
  }

  // On the service's thread, as all that follows.
  Result<uint32_t> add(KeyCombination combination, Handler handler) {
    if (combination.virtualKey == 0 || combination.virtualKey > 0xFE)
      return Fail(fmt::format("key code {} has no key on this keyboard", combination.virtualKey));
    const uint32_t id = m_nextId++;
    // The system knows each combination once, under the id of its first registration.
    if (!m_systemIds.contains(combination)) {
      if (!RegisterHotKey(nullptr, static_cast<int>(id), combination.modifiers, combination.virtualKey)) {
        DWORD error = GetLastError();
        if (error == ERROR_HOTKEY_ALREADY_REGISTERED) return Fail("the combination is held by another program");
        return Fail(fmt::format("the hotkey could not be registered: {}", win32::ErrorText(error)));
      }
      m_systemIds.emplace(combination, id);
    }
    std::lock_guard lock(m_mutex);
    m_registrations.emplace(id, Registration{combination, std::make_shared<Handler>(std::move(handler))});
    return id;
  }

  void remove(uint32_t id) {
    KeyCombination combination;
    {
      std::lock_guard lock(m_mutex);
      auto it = m_registrations.find(id);
      if (it == m_registrations.end()) return;
      combination = it->second.combination;
      m_registrations.erase(it);
      for (const auto& [otherId, other] : m_registrations) {
        if (other.combination == combination) return;  // still wanted
      }
    }
    UnregisterHotKey(nullptr, static_cast<int>(m_systemIds.at(combination)));
    m_systemIds.erase(combination);
  }

  std::vector<std::shared_ptr<Handler>> handlersOf(KeyCombination pressed) {
    std::vector<std::shared_ptr<Handler>> handlers;
    std::lock_guard lock(m_mutex);
    for (const auto& [id, registration] : m_registrations) {
      if (registration.combination == pressed) handlers.push_back(registration.handler);
    }
    return handlers;
  }

  void runTasks() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(m_mutex);
        if (m_tasks.empty()) return;
        task = std::move(m_tasks.front());
        m_tasks.pop_front();
      }
      task();
    }
  }

  void run() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (message.message == kRunTasks) {
        runTasks();
      } else if (message.message == WM_HOTKEY) {
        // lParam: the modifiers in the low word (MOD_NOREPEAT never set here), the key above.
        KeyCombination pressed{LOWORD(message.lParam), HIWORD(message.lParam)};
        for (const auto& handler : handlersOf(pressed)) (*handler)();
      }
    }
    for (const auto& [combination, systemId] : m_systemIds) UnregisterHotKey(nullptr, static_cast<int>(systemId));
    runTasks();  // none may wait for ever on a thread that is gone
  }

  struct CombinationOrder {
    bool operator()(const KeyCombination& a, const KeyCombination& b) const {
      return std::pair(a.modifiers, a.virtualKey) < std::pair(b.modifiers, b.virtualKey);
    }
  };

  std::mutex m_mutex;  // guards the registrations and the tasks
  std::map<uint32_t, Registration> m_registrations;
  std::deque<std::function<void()>> m_tasks;
  std::map<KeyCombination, uint32_t, CombinationOrder> m_systemIds;  // service thread only
  uint32_t m_nextId = 1;                                             // service thread only
  DWORD m_threadId = 0;
  std::jthread m_thread;  // last: stops before the members it uses go
};

}  // namespace

Result<std::unique_ptr<HotkeyService>> HotkeyService::Create() { return std::make_unique<Win32HotkeyService>(); }

}  // namespace quelbo::platform
