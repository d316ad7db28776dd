/*
 * Width and height are clamped separately by one shared rule, so a short screen never narrows the
 * window.
 */
#include "lib/core/window_fit.hpp"

#include <algorithm>

namespace tovrin {

WindowFit fit_to_work_area(WindowSize wanted, WindowSize min, WindowSize area) {
  auto fit = [](int want, int least, int room) {
    if (room <= 0) return std::pair{want, least};
    // Capping the minimum too keeps it within the room: want 1200, least 900, room 800 gives 800
    // and 800.
    return std::pair{std::min(want, room), std::min(least, room)};
  };
  auto [width, min_width] = fit(wanted.width, min.width, area.width);
  auto [height, min_height] = fit(wanted.height, min.height, area.height);
  return {{width, height}, {min_width, min_height}};
}

}  // namespace tovrin
