#include "app/scale_search.hpp"

#include <algorithm>
#include <vector>

namespace quelbo::app {
namespace {

// How many looks apart the watcher tries another scale once the configured one is
// settled: enough to notice a change of the game's scale within a minute, at an eighth
// of the cost.
constexpr std::size_t kSettledLooksPerOther = 8;

// The configured scale when it has templates; 0 for one between them (72, say), which is
// no place to look.
int configuredScale(const config::Config& config) {
  for (const int scale : capture::kInterfaceScales) {
    if (config.UxScale == scale) return scale;
  }
  return 0;
}

}  // namespace

std::vector<int> ScaleSearch::scalesToTry(int configured, Reach reach) {
  std::vector<int> others;
  std::ranges::copy_if(capture::kInterfaceScales, std::back_inserter(others), [&](int s) { return s != configured; });
  std::vector<int> order;
  if (configured != 0) order.push_back(configured);
  if (reach == Reach::all) {
    order.insert(order.end(), others.begin(), others.end());
    return order;
  }
  const bool settled = configured != 0 && m_settled == configured;
  if (m_looks++ % (settled ? kSettledLooksPerOther : 1) == 0) order.push_back(others[m_nextOther++ % others.size()]);
  return order;
}

Result<ScaleSearch::Answer> ScaleSearch::Look(ScreenReader& reader, const config::Config& config,
                                              capture::GameScreen screen, Reach reach) {
  const int configured = configuredScale(config);
  TRY_ASSIGN(const std::optional<int> seen, reader.ShowingScale(config, screen, scalesToTry(configured, reach)));
  if (!seen) return Answer{};
  if (*seen == configured && m_settled == configured) return Answer{true, std::nullopt};
  // Neighbouring scales' templates may pass for each other, and for other text near
  // their places; the template at its very place tells the game's scale.
  TRY_ASSIGN(const std::optional<int> placed, reader.NearestScale(config, screen));
  if (!placed) return Answer{*seen == configured, std::nullopt};
  m_settled = *placed;
  return Answer{true, *placed != configured ? placed : std::nullopt};
}

}  // namespace quelbo::app
