/*
 * Parses page requests, answers "open" at once, and runs every other call on a jthread kept in
 * m_workers under a running counter. Every script for the page, whether answer or event, is posted
 * to the MainQueue and evaluated only while a page is loaded. A worker's own queued task delivers
 * its answer and then erases its thread, which joins it.
 */
#include "shell/bridge.hpp"

#include "page_bridge/messages.hpp"
#include "page_bridge/page.hpp"
#include "platform/log.hpp"

namespace quelbo::shell {

Bridge::Bridge(MainQueue& queue, std::function<void(const std::string&)> evaluate,
               std::function<Status(std::string_view)> open)
    : m_queue(queue), m_evaluate(std::move(evaluate)), m_open(std::move(open)) {}

Bridge::~Bridge() { Stop(); }

std::string Bridge::PageScript() const {
  return page_bridge::messages::PageScript(page_bridge::page::BridgeSource(), m_methods);
}

void Bridge::HandleRequest(std::string_view text) {
  auto request = page_bridge::messages::ParseRequest(text);
  if (!request) {
    Log("Page bridge: {}", request.error().error.message());
    // A request whose id could still be read gets a failure answer, so the page's pending call is
    // settled. Without an id, only the log records it.
    if (request.error().failedId)
      send(page_bridge::messages::ReplyScript(*request.error().failedId, Fail(request.error().error)));
    return;
  }
  if (request->kind == page_bridge::messages::Request::Kind::open) {
    Status opened = m_open(request->address);
    // A successful open answers with JSON null.
    send(page_bridge::messages::ReplyScript(request->id, opened ? Result<json::Value>(nullptr) : Fail(opened.error())));
    return;
  }
  startCall(request->id, std::move(request->method), std::move(request->arguments));
}

void Bridge::startCall(uint64_t id, std::string method, json::Value arguments) {
  auto found = m_methods.find(method);
  if (found == m_methods.end()) {
    send(page_bridge::messages::ReplyScript(id, Fail("unknown method: " + method)));
    return;
  }
  uint64_t worker = m_nextWorker++;
  const app::Method& handler = found->second;
  // handler refers into m_methods, so the table must stay as it is while calls run. The arguments
  // are moved into the thread.
  m_workers.emplace(worker, std::jthread([this, worker, id, &handler, arguments = std::move(arguments)] {
                      std::string reply = page_bridge::messages::ReplyScript(id, handler(arguments));
                      // The answer queues behind every event the method emitted; the thread is joined
                      // on the main thread once its answer has gone out.
                      m_queue.Post([this, worker, reply = std::move(reply)] {
                        deliver(reply);
                        reap(worker);
                      });
                    }));
}

void Bridge::Emit(std::string_view event, json::Value payload) {
  send(page_bridge::messages::EventScript(event, payload));
}

void Bridge::send(std::string script) {
  m_queue.Post([this, script = std::move(script)] { deliver(script); });
}

void Bridge::deliver(const std::string& script) {
  // Scripts that arrive while no page is loaded, such as between a load's start and its commit,
  // are dropped, not held back.
  if (m_pageLoaded) m_evaluate(script);
}

void Bridge::reap(uint64_t worker) { m_workers.erase(worker); }

void Bridge::Stop() {
  m_queue.Close();
  // Closing first means a worker finishing now has its Post refused, so no task can reap a thread
  // that is already being joined here.
  m_workers.clear();  // joins every thread
}

}  // namespace quelbo::shell
