#include "services/charset_detect.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <uchardet/uchardet.h>

namespace tovrin {
namespace {

// The detector's answer as a standard encoding, when there is one it may give.
std::optional<Encoding> standard_encoding(std::string_view answer) {
  // Simplified Chinese is named GB18030; the files are GBK, and saving them keeps them so.
  if (answer == "GB18030") return Encoding::Gbk;
  if (answer == "UHC") return Encoding::EucKr;  // the standard's EUC-KR is the unified Hangul code
  if (answer == "MAC-CYRILLIC") return Encoding::XMacCyrillic;
  std::optional<Encoding> e = encoding_for_label(answer);
  if (e == Encoding::Utf8 || e == Encoding::Replacement) return std::nullopt;
  return e;
}

// The detector settles early on clear text; feeding it in pieces lets it stop there.
constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

Encoding detect_legacy_encoding(std::string_view bytes) {
  std::unique_ptr<std::remove_pointer_t<uchardet_t>, decltype(&uchardet_delete)> detector(uchardet_new(),
                                                                                           &uchardet_delete);
  if (!detector) throw std::runtime_error("charset detector unavailable");
  for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
    std::size_t n = std::min(kChunk, bytes.size() - at);
    if (uchardet_handle_data(detector.get(), bytes.data() + at, n) != 0) break;
  }
  uchardet_data_end(detector.get());
  const char* answer = uchardet_get_charset(detector.get());
  return standard_encoding(answer ? answer : "").value_or(Encoding::Windows1252);
}

}  // namespace tovrin
