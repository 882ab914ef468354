/*
 * Both calls go through native::Perform. Fetch appends every chunk to the answer's body with
 * okOnly false, and Stream hands chunks to the caller's sink with okOnly true.
 */
#include "platform/http.hpp"

#include "platform/native/http.hpp"

namespace quelbo::platform::http {

Result<Answer> Fetch(const Request& request) {
  Answer answer;
  auto collect = [&answer](std::string_view chunk) -> Status {
    answer.body.append(chunk);
    return {};
  };
  TRY_ASSIGN(answer.status, native::Perform(request, collect, false));
  return answer;
}

Result<long> Stream(const Request& request, const BodySink& sink) { return native::Perform(request, sink, true); }

}  // namespace quelbo::platform::http
