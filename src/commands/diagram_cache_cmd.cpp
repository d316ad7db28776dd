#include "commands/diagram_cache_cmd.hpp"

#include "services/diagrams/diagram_cache.hpp"

namespace tovrin {
namespace {

constexpr const char* kArea = "图表缓存线程异常: ";

// The kept drawing's SVG text, or null (none kept, or no cache folder).
std::expected<Body, AppError> prepare_read(App& app, const Args& a) {
  return [material = a.string("material"), dir = app.folders.diagram_cache]() -> CmdResult {
    if (!dir) return Json(nullptr);
    auto svg = read_kept_diagram(*dir, material);
    return svg ? Json(std::move(*svg)) : Json(nullptr);
  };
}

// Keeps a drawing; without a cache folder nothing is kept.
std::expected<Body, AppError> prepare_keep(App& app, const Args& a) {
  return [material = a.string("material"), svg = a.string("svg"), dir = app.folders.diagram_cache]() -> CmdResult {
    if (!dir) return Json(nullptr);
    if (auto kept = keep_diagram(*dir, material, svg); !kept) return std::unexpected(kept.error());
    return Json(nullptr);
  };
}

}  // namespace

std::vector<CommandEntry> diagram_cache_commands() {
  return {
      {"read_kept_diagram", OnPool{kArea, prepare_read}},
      {"keep_diagram", OnPool{kArea, prepare_keep}},
  };
}

}  // namespace tovrin
