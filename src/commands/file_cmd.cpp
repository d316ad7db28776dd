#include "commands/file_cmd.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/atomic_write.hpp"
#include "lib/path_auth.hpp"
#include "lib/utf8.hpp"
#include "services/charset_detect.hpp"
#include "services/decode_text.hpp"
#include "services/file_kinds.hpp"
#include "services/text_codec.hpp"
#include "services/unicode_text.hpp"

namespace tovrin {
namespace {

constexpr const char* kIoArea = "IO 线程异常: ";
constexpr const char* kProbeArea = "探测线程异常: ";
constexpr std::size_t kSniffLength = 8192;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Opens a regular file for reading; the error is the errno of a failed open, or 0 for a file
// that is not regular. O_NONBLOCK keeps a FIFO that took the file's place from blocking.
std::expected<Fd, int> open_regular(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(errno);
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
  if (!S_ISREG(st.st_mode)) return std::unexpected(0);
  return fd;
}

// Reads from the start until end of file, never more than `max` bytes; the size is a hint.
std::expected<std::string, int> read_up_to(int fd, std::size_t max, std::size_t size_hint) {
  std::string buf(std::min(max, std::max<std::size_t>(size_hint + 1, 4096)), '\0');
  std::size_t len = 0;
  while (len < max) {
    if (len == buf.size()) buf.resize(std::min(max, buf.size() * 2));
    ssize_t n = ::read(fd, buf.data() + len, buf.size() - len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (n == 0) break;
    len += static_cast<std::size_t>(n);
  }
  buf.resize(len);
  return buf;
}

AppError not_found_text(const std::string& path) { return AppError::not_found(fmt::format("文件不存在: {}", path)); }

CmdResult read_file(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::unexpected(not_found_text(path));
  std::string bytes;
  {
    auto fd = open_regular(path);
    if (!fd) return std::unexpected(fd.error() ? app_error_from_io(fd.error()) : not_found_text(path));
    auto read = read_up_to(fd->get(), kTextSizeLimit + 1, static_cast<std::size_t>(st.st_size));
    if (!read) return std::unexpected(app_error_from_io(read.error()));
    bytes = std::move(*read);
  }
  if (bytes.size() > kTextSizeLimit)
    return std::unexpected(
        AppError::unsupported(fmt::format("文件过大（超过 {} 字节）：请用系统默认程序打开", kTextSizeLimit)));
  DecodedText decoded = decode_text(bytes);
  bytes = {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(app_error_from_io(errno));
  Json result = Json::object();
  result["path"] = path;
  result["content"] = std::move(decoded.text);
  result["encoding"] = std::move(decoded.encoding);
  result["hadBom"] = decoded.had_bom;
  result["isUtf8"] = decoded.is_utf8;
  result["hadDecodeErrors"] = decoded.had_decode_errors;
  result["size"] = static_cast<std::uint64_t>(st.st_size);
  result["mtimeMs"] = mtime_ms(path);
  return result;
}

// The first 8,192 bytes decide for a file that no table names.
bool sniff_text(const std::string& path) {
  auto fd = open_regular(path);
  if (!fd) return false;
  auto head = read_up_to(fd->get(), kSniffLength, kSniffLength);
  if (!head) return true;  // read_file will report the failure to the user
  std::string_view bytes = *head;
  if (bytes.empty()) return true;
  if (bytes.starts_with(kUtf8Bom) || bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return true;
  if (bytes.find('\0') != std::string_view::npos) return false;
  if (is_valid_utf8(bytes)) return true;
  DecodeResult decoded = decode_without_bom(detect_legacy_encoding(bytes), bytes);
  return !decoded.had_errors && decoded.text.find("\xEF\xBF\xBD") == std::string::npos;
}

bool probe_text_file(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return false;  // folders, and FIFOs, devices or sockets that could block
  if (static_cast<std::uint64_t>(st.st_size) > kTextSizeLimit) return false;
  std::optional<std::string> name = lower_file_name(path);
  std::optional<std::string> ext = name ? lower_extension(*name) : std::nullopt;
  if (ext) {
    if (is_binary_extension(*ext)) return false;
    if (is_text_extension(*ext)) return true;
  } else if (name && is_special_text_name(*name)) {
    return true;
  }
  return sniff_text(path);
}

CmdResult get_file_meta(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(app_error_from_io(errno));
  Json result = Json::object();
  result["path"] = path;
  result["size"] = static_cast<std::uint64_t>(st.st_size);
  result["mtimeMs"] = mtime_ms(path);
  result["isDir"] = S_ISDIR(st.st_mode);
  result["isReadonly"] = (st.st_mode & S_IWUSR) == 0;
  return result;
}

// {path, size, mtimeMs} of a file just written.
CmdResult write_result(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(app_error_from_io(errno));
  Json result = Json::object();
  result["path"] = path;
  result["size"] = static_cast<std::uint64_t>(st.st_size);
  result["mtimeMs"] = mtime_ms(path);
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
  if (!bytes)
    return std::unexpected(AppError::encoding(
        fmt::format("当前编码 {} 无法表示正文中的部分字符（例如表情符号），请另存为 UTF-8", name)));
  DecodeResult back = decode_with_bom_sniffing(*e, *bytes);
  if (back.had_errors || back.text != content)
    return std::unexpected(
        AppError::encoding(fmt::format("按 {} 回写会改变正文，已中止保存；请另存为 UTF-8", name)));
  return std::move(*bytes);
}

std::expected<Body, AppError> prepare_read_file(App& app, const Args& a) {
  std::string path = a.string("path");
  if (auto allowed = ensure_allowed(app.state, path); !allowed) return std::unexpected(allowed.error());
  return [path] { return read_file(path); };
}

std::expected<Body, AppError> prepare_probe_text_file(App& app, const Args& a) {
  std::string path = a.string("path");
  if (auto allowed = ensure_allowed(app.state, path); !allowed) return std::unexpected(allowed.error());
  return [path]() -> CmdResult { return Json(probe_text_file(path)); };
}

std::expected<Body, AppError> prepare_get_file_meta(App& app, const Args& a) {
  std::string path = a.string("path");
  if (auto allowed = ensure_allowed(app.state, path); !allowed) return std::unexpected(allowed.error());
  return [path] { return get_file_meta(path); };
}

std::expected<Body, AppError> prepare_write_file_atomic(App& app, const Args& a) {
  std::string path = a.string("path");
  std::string content = a.string("content");
  bool keep_bom = a.boolean("keepBom");
  std::optional<std::string> encoding = a.opt_string("encoding");
  bool had_decode_errors = a.opt_bool("hadDecodeErrors").value_or(false);
  if (auto allowed = ensure_allowed(app.state, path); !allowed) return std::unexpected(allowed.error());
  return [path, content = std::move(content), keep_bom, encoding, had_decode_errors]() -> CmdResult {
    auto bytes = bytes_for_save(content, keep_bom, encoding, had_decode_errors);
    if (!bytes) return std::unexpected(bytes.error());
    if (auto written = write_atomic(path, *bytes); !written) return std::unexpected(written.error());
    return write_result(path);
  };
}

std::expected<Body, AppError> prepare_save_text_at(App& app, const Args& a) {
  std::string path = a.string("path");
  std::string content = a.string("content");
  if (!path.starts_with('/')) return std::unexpected(AppError::invalid_arg("请输入完整路径"));
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return std::unexpected(AppError::invalid_arg("目标是一个文件夹"));
  allow_parent_of(app.state, path);
  return [path, content = std::move(content)]() -> CmdResult {
    if (auto written = write_atomic(path, content); !written) return std::unexpected(written.error());
    return write_result(path);
  };
}

}  // namespace

std::int64_t mtime_ms(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
}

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
