#include "commands/export_cmd.hpp"

#include <fmt/format.h>
#include <glib.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "lib/disk/atomic_write.hpp"
#include "lib/fs/file_stat.hpp"
#include "lib/paths/path_auth.hpp"
#include "lib/disk/regular_file.hpp"
#include "lib/text/utf8.hpp"
#include "platform/private_temp_dir.hpp"

namespace tovrin {
namespace {

constexpr const char* kArea = "导出线程异常: ";

constexpr const char* kPdfHint = "导出 PDF 依赖系统的 Chromium 浏览器（软件包 chromium）。请改用顶栏「打印 PDF」。";
constexpr const char* kShotHint = "导出长图依赖系统的 Chromium 浏览器（软件包 chromium）。";
constexpr const char* kPdfFailed = "PDF 生成失败（Chromium 打印无产出）";
constexpr const char* kMeasureFailed = "长图尺寸测量失败（Chromium 未返回页面高度）";
constexpr const char* kShotFailed = "长图生成失败（Chromium 截图无产出）";
// A run the watchdog ended: the browser made no progress for a long stretch (or ran past the cap).
constexpr const char* kPdfStalled = "PDF 生成超时（Chromium 长时间没有进展，已停止）";
constexpr const char* kMeasureStalled = "长图尺寸测量超时（Chromium 长时间没有进展，已停止）";
constexpr const char* kShotStalled = "长图生成超时（Chromium 长时间没有进展，已停止）";

// The measuring pass: the page writes its height behind this marker into its title.
constexpr std::string_view kHeightMarker = "TVSHOT:";
constexpr std::size_t kReadPiece = 16 * 1024;
constexpr std::size_t kReadMax = 512 * 1024;
constexpr std::uint64_t kHeightReadCap = 80'000;
constexpr std::uint64_t kMaxHeight = 40'000;
constexpr int kMeasureWindowHeight = 1000;

using platform::BrowserSetup;
using platform::PrivateTempDir;
using platform::RunEnd;

// The height the measuring output names, once it is certain: the digits after the first marker
// up to a non-digit, or as soon as their value passes the cap. A run of digits that reaches the
// end of what has been read counts only once the output has ended (more digits may follow).
std::optional<std::uint64_t> height_in(std::string_view output, bool ended) {
  std::size_t at = output.find(kHeightMarker);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t i = at + kHeightMarker.size();
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (; i < output.size() && output[i] >= '0' && output[i] <= '9'; ++i, ++digits) {
    value = value * 10 + static_cast<std::uint64_t>(output[i] - '0');
    if (value > kHeightReadCap) return value;
  }
  if (digits == 0) return std::nullopt;
  if (i < output.size() || ended) return value;
  return std::nullopt;
}

std::string browser_missing(const char* hint) { return fmt::format("未检测到 Chromium（{}）", hint); }

// A private folder with the page's HTML in it, and the address the browser opens.
struct Rendering {
  PrivateTempDir dir;
  std::string page_url;
  std::vector<std::string> leading_args;  // "--headless=new", "--disable-gpu" and the common ones
  std::vector<std::string> env;           // its temporary and configuration folders: `dir`
};

std::expected<Rendering, AppError> prepare_rendering(std::string_view prefix, std::string_view input_name,
                                                     const std::string& html) {
  auto dir = PrivateTempDir::create(prefix);
  if (!dir) return std::unexpected(app_error_from_io(dir.error()));
  std::string input = dir->file(input_name);
  if (auto written = write_atomic(input, html); !written) return std::unexpected(written.error());
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(input.c_str(), nullptr, &error);
  if (!uri) {
    std::string text = error ? error->message : "";
    if (error) g_error_free(error);
    return std::unexpected(AppError::internal(text));
  }
  Rendering r{std::move(*dir), uri, {"--headless=new", "--disable-gpu"}, {}};
  g_free(uri);
  for (auto& a : platform::browser_base_args(r.dir.path())) r.leading_args.push_back(std::move(a));
  r.env = platform::browser_environment(r.dir.path());
  return r;
}

// The most a rendering's output may hold (a long picture of 40,000 px at scale 1 and any width).
constexpr std::size_t kOutputLimit = 1024u * 1024 * 1024;

// The browser's output file, when it exists and is not empty.
std::optional<std::expected<std::string, AppError>> read_output_file(const std::string& path) {
  auto st = stat_path(path);
  if (!st || !st->is_regular() || st->size == 0) return std::nullopt;
  auto bytes = read_regular_file(path, kOutputLimit);
  if (bytes) return std::move(*bytes);
  if (bytes.error().kind != ReadFailure::Io) return std::nullopt;
  return std::unexpected(app_error_from_io(bytes.error().err));
}

std::vector<std::string> with(std::vector<std::string> args, std::initializer_list<std::string> more) {
  args.insert(args.end(), more);
  return args;
}

using Written = std::expected<std::string, AppError>;

Written export_pdf_body(const BrowserSetup& browser, const std::string& html, const std::string& target) {
  auto program = browser.locate();
  if (!program) return std::unexpected(AppError::internal(browser_missing(kPdfHint)));
  auto r = prepare_rendering(platform::kPdfFolderPrefix, "print.html", html);
  if (!r) return std::unexpected(r.error());
  std::string output = r->dir.file("print.pdf");
  auto args = with(r->leading_args, {"--no-pdf-header-footer", "--virtual-time-budget=12000",
                                     "--print-to-pdf=" + output, r->page_url});
  // The exit code says nothing: a run that printed may still exit with an error.
  auto run = platform::run_browser(*program, args, r->env, browser.render, output);
  if (run && *run == RunEnd::TimedOut) return std::unexpected(AppError::internal(kPdfStalled));
  if (!run) return std::unexpected(AppError::internal(kPdfFailed));
  auto bytes = read_output_file(output);
  if (!bytes) return std::unexpected(AppError::internal(kPdfFailed));
  if (!*bytes) return std::unexpected(bytes->error());
  r->dir.remove();
  return write_export_file(target, **bytes);
}

// The window of the capturing pass for a page `height` px tall, and its device scale factor.
std::pair<std::uint64_t, const char*> shot_window(std::uint64_t height) {
  const char* scale = height < 5'999 ? "2" : height < 14'999 ? "1.5" : "1";
  return {std::max<std::uint64_t>(height, 200) + 2, scale};
}

Written export_long_image_body(const BrowserSetup& browser, const std::string& html, std::uint32_t width,
                                 const std::string& target) {
  auto program = browser.locate();
  if (!program) return std::unexpected(AppError::internal(browser_missing(kShotHint)));
  auto r = prepare_rendering(platform::kShotFolderPrefix, "shot.html", html);
  if (!r) return std::unexpected(r.error());
  auto measure_args = with(r->leading_args, {"--hide-scrollbars", fmt::format("--window-size={},{}", width, kMeasureWindowHeight),
                                             "--virtual-time-budget=10000", "--dump-dom", r->page_url});
  auto measured = platform::read_browser_output(*program, measure_args, r->env, browser.measure, kReadPiece, kReadMax,
                                                [](std::string_view out) { return height_in(out, false).has_value(); });
  if (!measured) return std::unexpected(AppError::internal("长图测量启动失败: " + os_error_text(measured.error())));
  if (measured->end == RunEnd::TimedOut) return std::unexpected(AppError::internal(kMeasureStalled));
  std::optional<std::uint64_t> height = height_in(measured->output, true);
  if (!height) return std::unexpected(AppError::internal(kMeasureFailed));
  if (*height > kMaxHeight)
    return std::unexpected(AppError::internal(fmt::format(
        "文档过长（约 {}px），单张长图上限 {}px。请拆分为多个文件后分别导出。", *height, kMaxHeight)));

  auto [window_height, scale] = shot_window(*height);
  std::string output = r->dir.file("shot.png");
  auto shot_args = with(r->leading_args, {"--hide-scrollbars", fmt::format("--force-device-scale-factor={}", scale),
                                          fmt::format("--window-size={},{}", width, window_height),
                                          "--virtual-time-budget=10000", "--screenshot=" + output, r->page_url});
  auto run = platform::run_browser(*program, shot_args, r->env, browser.render, output);
  if (run && *run == RunEnd::TimedOut) return std::unexpected(AppError::internal(kShotStalled));
  if (!run) return std::unexpected(AppError::internal(kShotFailed));
  auto bytes = read_output_file(output);
  if (!bytes) return std::unexpected(AppError::internal(kShotFailed));
  if (!*bytes) return std::unexpected(bytes->error());
  r->dir.remove();
  return write_export_file(target, **bytes);
}

// Every export: the target checked before any work, the body on the pool, and the target's
// folder authorised only once the file is written.
template <class MakeBody>
PrepareFn export_command(std::string default_ext, MakeBody make_body) {
  return [default_ext = std::move(default_ext), make_body](App& app, const Args& args) -> std::expected<Body, AppError> {
    auto body = make_body(args);  // decodes the arguments first: a bad one is refused before anything
    auto target = ensure_export_target(args.string("path"), default_ext);
    if (!target) return std::unexpected(target.error());
    return [&state = app.state, body = std::move(body), target = std::move(*target)]() -> CmdResult {
      auto written = body(target);
      if (!written) return std::unexpected(written.error());
      allow_parent_of(state.allowed_roots, target);
      return Json(to_valid_utf8(target));
    };
  };
}

}  // namespace

std::expected<std::string, AppError> ensure_export_target(const std::string& path, std::string_view default_ext) {
  if (auto ok = refuse_nul(path); !ok) return std::unexpected(ok.error());
  if (!path.starts_with('/')) return std::unexpected(AppError::invalid_arg("请输入完整路径"));
  if (auto st = stat_path(path); (st && st->is_dir()) || path.ends_with('/'))
    return std::unexpected(AppError::invalid_arg("目标是一个文件夹"));
  std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
  if (name.find('.', 1) != std::string_view::npos) return path;
  return path + "." + std::string(default_ext);
}

std::vector<CommandEntry> export_commands(BrowserSetup browser) {
  auto setup = std::make_shared<const BrowserSetup>(std::move(browser));
  auto write_bytes = [](const Args& a) {
    return [bytes = a.bytes("data")](const std::string& target) {
      return write_export_file(target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    };
  };
  return {
      {"export_html", OnPool{kArea, export_command("html", [](const Args& a) {
         return [html = a.string("html")](const std::string& target) { return write_export_file(target, html); };
       })}},
      {"export_png", OnPool{kArea, export_command("png", write_bytes)}},
      {"export_docx", OnPool{kArea, export_command("docx", write_bytes)}},
      {"export_pdf", OnPool{kArea, export_command("pdf", [setup](const Args& a) {
         return [setup, html = a.string("html")](const std::string& target) { return export_pdf_body(*setup, html, target); };
       })}},
      {"export_long_image", OnPool{kArea, export_command("png", [setup](const Args& a) {
         return [setup, html = a.string("html"), width = a.u32("width")](const std::string& target) {
           return export_long_image_body(*setup, html, width, target);
         };
       })}},
  };
}

std::vector<CommandEntry> export_commands() { return export_commands(BrowserSetup{}); }

}  // namespace tovrin
