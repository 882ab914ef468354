/*
 * Loads the ONNX Runtime shared library from a given path, takes its versioned function table
 * through OrtGetApiBase, and builds an environment, a session, CPU memory info and run options,
 * all kept in one State that lives as long as the model. Load must succeed before Run can be
 * called. Each Run wraps the caller's float buffer as the input tensor, runs the session on the
 * first input and output names fetched at load time, and copies the output into a Tensor. Every
 * runtime call's status goes through failure(), which turns it into a message and releases it.
 */
#include "backend/ocr/onnx.hpp"

#include <fmt/format.h>
#include <onnxruntime_c_api.h>

#include <functional>
#include <numeric>
#include <optional>
#include <string>

#include "platform/library.hpp"
#include "platform/memory.hpp"

namespace quelbo::ocr {
namespace {

// An ONNX Runtime object with its release function from the loaded library.
template <class T>
using Owned = std::unique_ptr<T, std::function<void(T*)>>;

// The message of a failed call, releasing the status; empty for success.
std::string failure(const OrtApi& api, OrtStatus* status) {
  // A null status is success, and every caller treats an empty string as success, so a failed call
  // with no message text becomes "unknown error" below rather than passing as success.
  if (status == nullptr) return {};
  std::string message = api.GetErrorMessage(status);
  api.ReleaseStatus(status);
  return message.empty() ? "unknown error" : message;
}

}  // namespace

// The library is declared first so that it is destroyed last: each Owned deleter calls a release
// function whose code lives in that library.
struct OnnxModel::State {
  std::optional<platform::SharedLibrary> library;
  const OrtApi* api = nullptr;
  Owned<OrtEnv> env;
  Owned<OrtSession> session;
  Owned<OrtMemoryInfo> memory;
  Owned<OrtRunOptions> runOptions;
  std::string inputName, outputName;

  // Releases the runtime's objects before the library that holds their code goes.
  ~State() {
    // Run options, memory info and the session go before the environment the session was created
    // in.
    runOptions.reset();
    memory.reset();
    session.reset();
    env.reset();
  }
};

// Private: only Load builds a model, and only once every runtime object and both names are set, so
// Run uses m_state's members without null checks.
OnnxModel::OnnxModel(std::unique_ptr<State> state) : m_state(std::move(state)) {}
OnnxModel::~OnnxModel() = default;

namespace {

// The name of the session's first input or output.
Result<std::string> ioName(const OrtApi& api, const OrtSession* session, bool input) {
  OrtAllocator* allocator = nullptr;
  if (auto error = failure(api, api.GetAllocatorWithDefaultOptions(&allocator)); !error.empty()) return Fail(error);
  char* name = nullptr;
  // Index 0 only: Run feeds exactly one input and reads exactly one output.
  auto error = failure(api, input ? api.SessionGetInputName(session, 0, allocator, &name)
                                  : api.SessionGetOutputName(session, 0, allocator, &name));
  if (!error.empty()) return Fail(error);
  std::string copy = name;
  // The name was allocated by this allocator, so it is freed back to it once copied; a failure to
  // free is dropped, though its status is still released.
  failure(api, api.AllocatorFree(allocator, name));
  return copy;
}

// Each runtime object is stored in `state` as soon as it exists, so an early Fail leaves its
// release to State's destructor.
Result<void> openSession(OnnxModel::State& state, const std::filesystem::path& modelFile, int threads) {
  const OrtApi& api = *state.api;
  OrtEnv* env = nullptr;
  if (auto error = failure(api, api.CreateEnv(ORT_LOGGING_LEVEL_ERROR, "quelbo", &env)); !error.empty()) {
    return Fail(error);
  }
  state.env = Owned<OrtEnv>(env, api.ReleaseEnv);
  OrtSessionOptions* raw = nullptr;
  if (auto error = failure(api, api.CreateSessionOptions(&raw)); !error.empty()) return Fail(error);
  Owned<OrtSessionOptions> options(raw, api.ReleaseSessionOptions);
  // The steps are chained: each runs only if every earlier one succeeded, and the first error is
  // returned.
  std::string error = failure(api, api.SetIntraOpNumThreads(options.get(), threads));
  if (error.empty()) error = failure(api, api.SetSessionGraphOptimizationLevel(options.get(), ORT_ENABLE_ALL));
  OrtSession* session = nullptr;
  // path::c_str() gives the platform's native characters (wide on Windows), the form CreateSession
  // takes for its path.
  if (error.empty()) error = failure(api, api.CreateSession(env, modelFile.c_str(), options.get(), &session));
  if (!error.empty()) return Fail(error);
  state.session = Owned<OrtSession>(session, api.ReleaseSession);
  OrtMemoryInfo* memory = nullptr;
  // Describes the CPU memory that Run's input buffers live in.
  error = failure(api, api.CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &memory));
  if (!error.empty()) return Fail(error);
  state.memory = Owned<OrtMemoryInfo>(memory, api.ReleaseMemoryInfo);
  // A scan reads a few lines, then the program idles for minutes: every run gives the
  // arena's working memory back rather than keeping it for the next.
  OrtRunOptions* runOptions = nullptr;
  if (error = failure(api, api.CreateRunOptions(&runOptions)); !error.empty()) return Fail(error);
  state.runOptions = Owned<OrtRunOptions>(runOptions, api.ReleaseRunOptions);
  error = failure(api, api.AddRunConfigEntry(runOptions, "memory.enable_memory_arena_shrinkage", "cpu:0"));
  if (!error.empty()) return Fail(error);
  // The names are copied into `state` so that Run can pass pointers to them on every call.
  TRY_ASSIGN(state.inputName, ioName(api, session, true));
  TRY_ASSIGN(state.outputName, ioName(api, session, false));
  return {};
}

Result<Tensor> tensorOf(const OrtApi& api, OrtValue* value) {
  OrtTensorTypeAndShapeInfo* raw = nullptr;
  if (auto error = failure(api, api.GetTensorTypeAndShape(value, &raw)); !error.empty()) return Fail(error);
  Owned<OrtTensorTypeAndShapeInfo> info(raw, api.ReleaseTensorTypeAndShapeInfo);
  size_t count = 0;
  if (auto error = failure(api, api.GetDimensionsCount(info.get(), &count)); !error.empty()) return Fail(error);
  Tensor tensor{std::vector<std::int64_t>(count), {}};
  if (auto error = failure(api, api.GetDimensions(info.get(), tensor.shape.data(), count)); !error.empty()) {
    return Fail(error);
  }
  float* data = nullptr;
  if (auto error = failure(api, api.GetTensorMutableData(value, reinterpret_cast<void**>(&data))); !error.empty()) {
    return Fail(error);
  }
  // The element count is the product of the dimensions, starting at 1: a shape of {1, 40, 97}
  // gives 3880 floats, and a shape with no dimensions gives one.
  const auto size = std::accumulate(tensor.shape.begin(), tensor.shape.end(), std::int64_t{1}, std::multiplies<>());
  tensor.values.assign(data, data + size);
  return tensor;
}

}  // namespace

Result<std::unique_ptr<OnnxModel>> OnnxModel::Load(const std::filesystem::path& runtimeLibrary,
                                                   const std::filesystem::path& modelFile, int threads) {
  auto state = std::make_unique<State>();
  auto library = platform::SharedLibrary::Open(runtimeLibrary);
  if (!library) {
    return Fail(fmt::format("cannot load the ONNX runtime {}: {}", runtimeLibrary.string(), library.error().message()));
  }
  state->library = std::move(*library);
  using GetApiBase = const OrtApiBase* (*)();
  // A library that lacks the symbol gives null here, which leaves the API null and returns the
  // version error below.
  auto getApiBase = reinterpret_cast<GetApiBase>(state->library->Symbol("OrtGetApiBase"));
  // The versioned table: a newer runtime still serves the functions of the version we
  // were compiled against, an older one answers null.
  state->api = getApiBase ? getApiBase()->GetApi(ORT_API_VERSION) : nullptr;
  if (state->api == nullptr) {
    return Fail(
        fmt::format("the ONNX runtime {} does not offer API version {}", runtimeLibrary.string(), ORT_API_VERSION));
  }
  // On failure `state` is destroyed on return, releasing whatever openSession had created.
  if (auto opened = openSession(*state, modelFile, threads); !opened) {
    return Fail(fmt::format("cannot load the model {}: {}", modelFile.string(), opened.error().message()));
  }
  return std::unique_ptr<OnnxModel>(new OnnxModel(std::move(state)));
}

Result<Tensor> OnnxModel::Run(const Tensor& input) const {
  const OrtApi& api = *m_state->api;
  OrtValue* raw = nullptr;
  // The runtime only reads the input buffer.
  auto* data = const_cast<float*>(input.values.data());
  std::string error =
      failure(api, api.CreateTensorWithDataAsOrtValue(m_state->memory.get(), data, input.values.size() * sizeof(float),
                                                      input.shape.data(), input.shape.size(),
                                                      ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &raw));
  if (!error.empty()) return Fail(fmt::format("ONNX model run failed: {}", error));
  Owned<OrtValue> in(raw, api.ReleaseValue);
  const char* inputName = m_state->inputName.c_str();
  const char* outputName = m_state->outputName.c_str();
  OrtValue* out = nullptr;
  // One input and one output; the runtime allocates `out`, which is then owned by `output`.
  error = failure(
      api, api.Run(m_state->session.get(), m_state->runOptions.get(), &inputName, &raw, 1, &outputName, 1, &out));
  if (!error.empty()) return Fail(fmt::format("ONNX model run failed: {}", error));
  Owned<OrtValue> output(out, api.ReleaseValue);
  auto tensor = tensorOf(api, out);
  // tensorOf has already copied the values, so the output can be released before the process's
  // free memory is returned.
  output.reset();
  // The C library would keep what the arena gave back for this process's next allocations.
  platform::ReturnFreeMemory();
  // The error is checked only after the memory is returned, so a failed copy also gives that
  // memory back.
  if (!tensor) return Fail(fmt::format("ONNX model run failed: {}", tensor.error().message()));
  return tensor;
}

}  // namespace quelbo::ocr
