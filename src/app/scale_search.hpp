// Finds the game's interface scale by itself, so that a wrong ux_scale setting does not
// keep the lobby and the end-of-match screen from being recognised. Each look tries the
// scale of the settings first and then others; when the screen shows at a scale that
// this run has not settled yet, every scale is compared and the one whose template sits
// at its very place is the game's. A find at another scale that no template confirms
// at its place is taken for something else on the screen.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <vector>

#include "app/screen_reader.hpp"
#include "backend/capture/template.hpp"
#include "backend/config/config.hpp"
#include "common/error.hpp"

namespace quelbo::app {

class ScaleSearch {
 public:
  enum class Reach {
    // The configured scale and one other, a different one each look; once the configured
    // scale is settled, one other every eighth look (the watcher, once a second).
    oneMore,
    all,  // the configured scale, then every other (a hotkey press, a page request)
  };

  struct Answer {
    bool showing = false;
    std::optional<int> newScale;  // the game's scale, when it is not the configured one
  };

  // Whether the game shows `screen`, by `reader`. The first look that sees it settles the
  // game's scale for the run; a later look that sees it at another scale settles it anew.
  // The configured scale's find counts (as it always has) even when no place confirms a
  // scale. Errors of the reader unchanged (the game window not found, say). Any thread.
  Result<Answer> Look(ScreenReader& reader, const config::Config& config, capture::GameScreen screen, Reach reach);

 private:
  std::vector<int> scalesToTry(int configured, Reach reach);

  std::atomic<int> m_settled{0};  // the scale the last comparison chose, 0 before any
  std::atomic<std::size_t> m_looks{0};
  std::atomic<std::size_t> m_nextOther{0};
};

}  // namespace quelbo::app
