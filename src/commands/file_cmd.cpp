#include "commands/file_cmd.hpp"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/disk/atomic_write.hpp"
#include "lib/fs/file_stat.hpp"
#include "lib/paths/path_auth.hpp"
#include "lib/disk/regular_file.hpp"
#include "lib/core/args.hpp"
#include "lib/text/utf8.hpp"
#include "services/search/siphash.hpp"
#include "services/text/charset_detect.hpp"
#include "services/text/decode_text.hpp"
#include "services/files/file_kinds.hpp"
#include "services/text/text_codec.hpp"
#include "services/text/unicode_text.hpp"

namespace tovrin {
namespace {

constexpr const char* kIoArea = "IO 线程异常: ";
constexpr const char* kProbeArea = "探测线程异常: ";
constexpr std::size_t kSniffLength = 8192;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

AppError not_found_text(const std::string& path) { return AppError::not_found(fmt::format("文件不存在: {}", path)); }

AppError too_large_text() {
  return AppError::unsupported(fmt::format("文件过大（超过 {} 字节）：请用系统默认程序打开", kTextSizeLimit));
}

// The content hash the page keeps beside a file's size and time: coarse clocks can leave a
// changed file with its old time, the content still tells.
std::string content_hash(std::string_view bytes) { return fmt::format("{:016x}", siphash13(bytes)); }

// What the page last read or wrote of a file (`expect`): a save goes ahead only while the file
// is still that.
struct SeenFile {
  std::uint64_t size = 0;
  std::int64_t mtime_ms = 0;
  std::optional<std::string> hash;
};

SeenFile decode_seen(const Json& v) {
  SeenFile seen;
  seen.size = json_unsigned(json_field(v, "size", "Expect"), UINT64_MAX, "u64");
  seen.mtime_ms = static_cast<std::int64_t>(json_unsigned(json_field(v, "mtimeMs", "Expect"), INT64_MAX, "i64"));
  if (const Json* hash = json_opt_field(v, "hash")) seen.hash = json_string(*hash);
  return seen;
}

AppError changed_on_disk(const std::string& path) {
  return AppError::conflict(fmt::format("文件已被其他程序修改，未保存: {}", path));
}

// The file on disk (open as `fd`) against what was seen of it: a size that moved is a change;
// otherwise the content decides, whatever the time says or how old it is (a coarse clock keeps
// the old time over an outside edit of the same size; a file only touched is no change). With
// no hash, the time alone.
std::expected<void, AppError> still_as_seen(int fd, const FileStat& st, const SeenFile& seen, const std::string& path) {
  if (st.size != seen.size) return std::unexpected(changed_on_disk(path));
  if (!seen.hash) {
    if (st.mtime_ms == seen.mtime_ms) return {};
    return std::unexpected(changed_on_disk(path));
  }
  auto bytes = read_regular(fd, kTextSizeLimit);
  if (!bytes || content_hash(*bytes) != *seen.hash) return std::unexpected(changed_on_disk(path));
  return {};
}

// Opens a regular file for reading. O_NONBLOCK keeps a FIFO that took the file's place from blocking.
std::expected<UniqueFd, int> open_for_read(const AllowedPath& path) { return path.open(O_RDONLY | O_NONBLOCK); }

CmdResult read_file(const AllowedPath& path) {
  auto fd = open_for_read(path);
  if (!fd) return std::unexpected(fd.error() == ENOENT || fd.error() == ENOTDIR ? not_found_text(path.given())
                                                                                : path.error(fd.error()));
  auto bytes = read_regular(fd->get(), kTextSizeLimit);
  if (!bytes) {
    switch (bytes.error().kind) {
      case ReadFailure::NotRegular: return std::unexpected(not_found_text(path.given()));
      case ReadFailure::TooLarge: return std::unexpected(too_large_text());
      case ReadFailure::Io: return std::unexpected(app_error_from_io(bytes.error().err));
    }
  }
  std::string hash = content_hash(*bytes);
  DecodedText decoded = decode_text(*bytes);
  *bytes = {};
  auto st = stat_fd(fd->get());
  if (!st) return std::unexpected(app_error_from_io(st.error()));
  Json result = Json::object();
  result["path"] = path.given();
  result["content"] = std::move(decoded.text);
  result["encoding"] = std::move(decoded.encoding);
  result["hadBom"] = decoded.had_bom;
  result["isUtf8"] = decoded.is_utf8;
  result["hadDecodeErrors"] = decoded.had_decode_errors;
  result["size"] = st->size;
  result["mtimeMs"] = st->mtime_ms;
  result["hash"] = std::move(hash);
  return result;
}

// The first 8,192 bytes decide for a file that no table names.
bool sniff_text(int fd) {
  auto head = read_up_to(fd, kSniffLength, kSniffLength);
  if (!head) return true;  // read_file will report the failure to the user
  std::string_view bytes = *head;
  if (bytes.empty()) return true;
  if (bytes.starts_with(kUtf8Bom) || bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return true;
  if (bytes.find('\0') != std::string_view::npos) return false;
  if (is_valid_utf8(bytes)) return true;
  DecodeResult decoded = decode_without_bom(detect_legacy_encoding(bytes), bytes);
  return !decoded.had_errors && decoded.text.find("\xEF\xBF\xBD") == std::string::npos;
}

bool probe_text_file(const AllowedPath& path) {
  auto fd = open_for_read(path);
  if (!fd) return false;
  auto st = stat_fd(fd->get());
  if (!st || !st->is_regular()) return false;  // folders, and FIFOs, devices or sockets that could block
  if (st->size > kTextSizeLimit) return false;
  std::optional<std::string> name = lower_file_name(path.given());
  std::optional<std::string> ext = name ? lower_extension(*name) : std::nullopt;
  if (ext) {
    if (is_binary_extension(*ext)) return false;
    if (is_text_extension(*ext)) return true;
  } else if (name && is_special_text_name(*name)) {
    return true;
  }
  return sniff_text(fd->get());
}

CmdResult get_file_meta(const AllowedPath& path) {
  auto st = path.stat();
  if (!st) return std::unexpected(path.error(st.error()));
  Json result = Json::object();
  result["path"] = path.given();
  result["size"] = st->size;
  result["mtimeMs"] = st->mtime_ms;
  result["isDir"] = st->is_dir();
  result["isReadonly"] = (st->mode & S_IWUSR) == 0;
  return result;
}

// {path, size, mtimeMs, hash} of a file just written as `bytes`.
CmdResult write_result(const std::string& path, const std::expected<FileStat, AppError>& st, std::string_view bytes) {
  if (!st) return std::unexpected(st.error());
  Json result = Json::object();
  result["path"] = path;
  result["size"] = st->size;
  result["mtimeMs"] = st->mtime_ms;
  result["hash"] = content_hash(bytes);
  return result;
}

// The bytes a document is saved as in place, or the refusal that keeps the file as it is.
std::expected<std::string, AppError> bytes_for_save(const std::string& content, bool keep_bom,
                                                    const std::optional<std::string>& encoding,
                                                    bool had_decode_errors) {
  if (had_decode_errors)
    return std::unexpected(
        AppError::encoding("原文件包含当前编码无法解码的字节，就地保存会丢失内容；请另存为 UTF-8"));
  const std::string label = encoding.value_or("utf-8");
  const std::string test_label = to_lower_full(trim_white_space(label));
  if (test_label.empty() || test_label == "utf-8" || test_label == "utf8" || test_label == "utf-8-bom") {
    bool bom = keep_bom || test_label == "utf-8-bom";
    return bom ? std::string(kUtf8Bom) + content : content;
  }
  std::optional<Encoding> e = encoding_for_label(trim_white_space(label));
  if (!e) return std::unexpected(AppError::encoding(fmt::format("无法识别的文件编码 {}，请另存为 UTF-8", label)));
  if (*e == Encoding::Utf16Le || *e == Encoding::Utf16Be) {
    std::string mark = !keep_bom ? "" : *e == Encoding::Utf16Le ? "\xFF\xFE" : "\xFE\xFF";
    std::optional<std::string> units = encode(*e, content);
    if (!units) throw std::runtime_error("document text is not valid UTF-8");
    return mark + *units;
  }
  const std::string_view name = encoding_name(*e);
  std::optional<std::string> bytes = encode(*e, content);
  if (!bytes) {
    // GBK's limit is GB18030's four-byte characters; the file may hold them without any emoji.
    if (*e == Encoding::Gbk)
      return std::unexpected(AppError::encoding(
          "当前编码 GBK 无法表示正文中的部分字符（GBK 不含 GB18030 的四字节字符），请另存为 UTF-8"));
    return std::unexpected(AppError::encoding(
        fmt::format("当前编码 {} 无法表示正文中的部分字符（例如表情符号），请另存为 UTF-8", name)));
  }
  DecodeResult back = decode_with_bom_sniffing(*e, *bytes);
  if (back.had_errors || back.text != content)
    return std::unexpected(
        AppError::encoding(fmt::format("按 {} 回写会改变正文，已中止保存；请另存为 UTF-8", name)));
  return std::move(*bytes);
}

std::expected<Body, AppError> prepare_read_file(App& app, const Args& a) {
  std::string path = a.string("path");
  auto allowed = ensure_allowed(app.state.allowed_roots, path);
  if (!allowed) return std::unexpected(allowed.error());
  return [path = std::move(*allowed)] { return read_file(path); };
}

std::expected<Body, AppError> prepare_probe_text_file(App& app, const Args& a) {
  std::string path = a.string("path");
  auto allowed = ensure_allowed(app.state.allowed_roots, path);
  if (!allowed) return std::unexpected(allowed.error());
  return [path = std::move(*allowed)]() -> CmdResult { return Json(probe_text_file(path)); };
}

std::expected<Body, AppError> prepare_get_file_meta(App& app, const Args& a) {
  std::string path = a.string("path");
  auto allowed = ensure_allowed(app.state.allowed_roots, path);
  if (!allowed) return std::unexpected(allowed.error());
  return [path = std::move(*allowed)] { return get_file_meta(path); };
}

std::expected<Body, AppError> prepare_write_file_atomic(App& app, const Args& a) {
  std::string path = a.string("path");
  std::string content = a.string("content");
  bool keep_bom = a.boolean("keepBom");
  std::optional<std::string> encoding = a.opt_string("encoding");
  bool had_decode_errors = a.opt_bool("hadDecodeErrors").value_or(false);
  std::optional<SeenFile> expect;
  if (!a.opt_any("expect").is_null()) expect = a.decode("expect", decode_seen);
  auto allowed = ensure_allowed(app.state.allowed_roots, path);
  if (!allowed) return std::unexpected(allowed.error());
  return [path = std::move(*allowed), content = std::move(content), keep_bom, encoding, had_decode_errors,
          expect]() -> CmdResult {
    auto bytes = bytes_for_save(content, keep_bom, encoding, had_decode_errors);
    if (!bytes) return std::unexpected(bytes.error());
    WriteOptions options;
    // Compared in the folder the write renames in, once the new bytes are on disk and just
    // before the rename: an outside change found there keeps the file as it is.
    if (expect)
      options.check = [&expect, &path](int fd, const FileStat& st) { return still_as_seen(fd, st, *expect, path.given()); };
    return write_result(path.given(), write_atomic(path, *bytes, options), *bytes);
  };
}

std::expected<Body, AppError> prepare_save_text_at(App& app, const Args& a) {
  std::string given = a.string("path");
  std::string path = from_bridge_name(given);
  std::string content = a.string("content");
  if (auto ok = refuse_nul(path); !ok) return std::unexpected(ok.error());
  if (!path.starts_with('/')) return std::unexpected(AppError::invalid_arg("请输入完整路径"));
  if (auto st = stat_path(path); st && st->is_dir()) return std::unexpected(AppError::invalid_arg("目标是一个文件夹"));
  allow_parent_of(app.state.allowed_roots, path);
  return [given, path, content = std::move(content)]() -> CmdResult {
    return write_result(given, write_atomic(path, content), content);
  };
}

}  // namespace

std::vector<CommandEntry> file_commands() {
  return {
      {"read_file", OnPool{kIoArea, prepare_read_file}},
      {"probe_text_file", OnPool{kProbeArea, prepare_probe_text_file}},
      {"get_file_meta", OnPool{kIoArea, prepare_get_file_meta}},
      {"write_file_atomic", OnPool{kIoArea, prepare_write_file_atomic}},
      {"save_text_at", OnPool{kIoArea, prepare_save_text_at}},
  };
}

}  // namespace tovrin
