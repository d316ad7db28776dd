/*
 * Saves a picture pasted into a document as a new file in the `assets` folder next to that
 * document. The work has two stages: a prepare step reads the arguments and checks paths against
 * the allowed roots, then the body it returns checks the format, decodes the Base64 data, picks a
 * random name and writes the file atomically. The folder is created only after format, data and
 * name have passed, so a refused paste leaves no empty folder behind.
 */
#include "commands/image_cmd.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <sys/random.h>

#include "lib/disk/atomic_write.hpp"
#include "lib/text/base64.hpp"
#include "lib/paths/path_auth.hpp"

namespace tovrin {
namespace {

constexpr std::array<std::string_view, 7> kImageExtensions = {"png", "jpg", "jpeg", "gif", "webp", "svg", "bmp"};

// Leading dots removed, ASCII letters lowercased.
std::string normalise_ext(std::string_view ext) {
  while (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
  std::string out(ext);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which
  // bytes above 0x7F can be in a signed char.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::expected<Body, AppError> prepare_save_pasted_image(App& app, const Args& args) {
  std::string doc_path = args.string("docPath");
  std::string data = args.string("data");
  std::string ext = args.string("ext");
  if (doc_path.empty()) return std::unexpected(AppError::invalid_arg("请先保存文档后再粘贴图片"));
  if (auto ok = ensure_allowed(app.state.allowed_roots, doc_path); !ok) return std::unexpected(ok.error());
  // The assets folder is checked too, so a planted link there cannot send the picture elsewhere.
  std::optional<std::expected<AllowedPath, AppError>> assets;
  // For "/notes/a.md" this checks "/notes/assets"; the root folder is handled apart so that the
  // path does not become "//assets". A refusal is kept in `assets` and reported by the body, after
  // the format and data errors.
  if (auto folder = parent_of(doc_path); folder && !folder->empty())
    assets = ensure_allowed(app.state.allowed_roots, *folder == "/" ? std::string("/assets") : *folder + "/assets");
  return [doc_path, assets = std::move(assets), data = std::move(data), ext = std::move(ext)]() -> CmdResult {
    std::string normalised = normalise_ext(ext);
    if (std::find(kImageExtensions.begin(), kImageExtensions.end(), normalised) == kImageExtensions.end())
      return std::unexpected(AppError::unsupported("不支持的图片格式: " + normalised));
    auto folder = parent_of(doc_path);
    if (!folder || folder->empty()) return std::unexpected(AppError::invalid_arg("文档没有父目录，请先保存文档"));
    auto bytes = base64_decode_strict(data);
    if (!bytes) return std::unexpected(AppError::invalid_arg("图片数据 Base64 解码失败: " + bytes.error()));
    if (bytes->empty()) return std::unexpected(AppError::invalid_arg("图片数据为空"));
    auto name = random_image_name(normalised);
    if (!name) return std::unexpected(name.error());
    if (!assets) return std::unexpected(AppError::invalid_arg("文档没有父目录，请先保存文档"));
    if (!*assets) return std::unexpected(assets->error());
    const AllowedPath& dir = **assets;
    if (auto st = dir.stat(); !st) {
      if (st.error() != ENOENT) return std::unexpected(dir.error(st.error()));
      // EEXIST counts as success: another paste may have created the folder since the stat above.
      if (auto made = dir.make_dir(); !made && made.error() != EEXIST) return std::unexpected(dir.error(made.error()));
    }
    auto target = dir.child(*name);
    if (!target) return std::unexpected(AppError::internal("图片文件名无效: " + *name));
    std::string abs_path = dir.given() + "/" + *name;
    if (auto written = write_atomic(*target, *bytes); !written) return std::unexpected(written.error());
    Json answer = Json::object();
    answer["absPath"] = abs_path;
    // Relative to the document's folder, so the link still holds when the document and its assets
    // move together.
    answer["relPath"] = "./assets/" + *name;
    answer["fileName"] = *name;
    return answer;
  };
}

}  // namespace

std::expected<std::string, AppError> random_image_name(const std::string& ext) {
  std::array<unsigned char, 16> id{};
  std::size_t got = 0;
  // getrandom may be interrupted or return fewer bytes than asked for, so the loop continues from
  // `got` until all 16 are filled.
  while (got < id.size()) {
    ssize_t n = getrandom(id.data() + got, id.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(app_error_from_io(errno));
    got += static_cast<std::size_t>(n);
  }
  // The high nibble is replaced and the low one kept: 0xAB becomes 0x4B.
  id[6] = static_cast<unsigned char>((id[6] & 0x0F) | 0x40);  // version 4
  id[8] = static_cast<unsigned char>((id[8] & 0x3F) | 0x80);  // RFC 4122 variant
  constexpr std::string_view hex = "0123456789abcdef";
  std::string name = "img-";
  for (unsigned char b : id) {
    name += hex[b >> 4];
    name += hex[b & 0x0F];
  }
  return name + "." + ext;
}

std::span<const std::string_view> pasted_image_extensions() { return kImageExtensions; }

std::vector<CommandEntry> image_commands() {
  return {{"save_pasted_image", OnPool{"图片落盘线程异常: ", prepare_save_pasted_image}}};
}

}  // namespace tovrin
