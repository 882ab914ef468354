// One ONNX model run in process through ONNX Runtime's C API, the runtime library loaded at
// run time, so that a missing or different runtime is an error to report, never a
// program that cannot start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/error.hpp"

namespace quelbo::ocr {

// A float tensor: its dimensions and its values in row-major order.
struct Tensor {
  std::vector<std::int64_t> shape;
  std::vector<float> values;
};

// A model with one float input and one float output, loaded once. Run may be called from
// several threads at once (ONNX Runtime's sessions allow concurrent runs).
class OnnxModel {
 public:
  // Loads the runtime library at `runtimeLibrary` and the model at `modelFile`, running on
  // `threads` threads per call. Errors: "cannot load the ONNX runtime %s: %s", "the ONNX
  // runtime %s does not offer API version %d", "cannot load the model %s: %s".
  static Result<std::unique_ptr<OnnxModel>> Load(const std::filesystem::path& runtimeLibrary,
                                                 const std::filesystem::path& modelFile, int threads);
  ~OnnxModel();
  OnnxModel(const OnnxModel&) = delete;
  OnnxModel& operator=(const OnnxModel&) = delete;

  // The model's output for `input`. Error: "ONNX model run failed: %s".
  Result<Tensor> Run(const Tensor& input) const;

  struct State;  // the runtime's objects, defined in the .cpp file only

 private:
  explicit OnnxModel(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

}  // namespace quelbo::ocr
