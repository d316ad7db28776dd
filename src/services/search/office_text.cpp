/*
 * Turns office documents into plain text lines, choosing one of two routes by extension. ZIP-based
 * files have their relevant parts unpacked in name order, parsed as XML and split into trimmed,
 * non-empty lines. Legacy files are read whole and scanned as 16-bit units, from which long enough
 * runs are kept. Both routes feed a builder that enforces the output limits, and exceeding a limit
 * is reported as an error, while a file that cannot be opened as its format gives no result.
 */
#include "services/search/office_text.hpp"

#include <algorithm>
#include <cerrno>
#include <expat.h>
#include <fcntl.h>
#include <memory>
#include <fmt/format.h>
#include <span>
#include <sys/stat.h>
#include <type_traits>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

#include "lib/text/utf8.hpp"
#include "services/text/unicode_text.hpp"

namespace tovrin {
namespace {

// 32 MiB for a single part and 256 MiB for all parts of a document. A part at its limit is cut
// short, while passing the total aborts the document.
constexpr std::uint64_t kPartReadLimit = 33'554'432;
constexpr std::uint64_t kDocumentUnzipLimit = 268'435'456;
constexpr std::size_t kMaxLines = 500'000;
constexpr std::size_t kMaxTextBytes = 16'777'216;
constexpr std::string_view kOle2Signature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";


// Decodes the last character backwards, so that multi-byte white space such as U+3000 counts too.
// U8_PREV yields a negative value for an ill-formed ending, which is not white space.
bool ends_with_white_space(std::string_view text) {
  if (text.empty()) return false;
  auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t i = static_cast<int32_t>(text.size());
  UChar32 c;
  U8_PREV(s, 0, i, c);
  return c >= 0 && u_isUWhiteSpace(c);
}

// Appends one space unless the text already ends in white space.
void push_space(std::string& text) {
  if (!ends_with_white_space(text)) text += ' ';
}

// The extracted text with its line count and the limit checks after each line.
class TextBuilder {
 public:
  // Keeps only a reference, so the path must outlive the builder; it serves the error message.
  explicit TextBuilder(const std::string& path) : path_(path) {}

  std::expected<void, AppError> add_line(std::string_view line) {
    text_.append(line);
    text_ += '\n';
    ++lines_;
    // Checked after appending, so 500,000 lines pass and the next one fails. The size is taken
    // without the final newline.
    if (lines_ > kMaxLines || text_.size() - 1 >= kMaxTextBytes)
      return std::unexpected(AppError::unsupported(
          fmt::format("抽取文本超限（>{} 行或 >{} 字节），已中止: {}", kMaxLines, kMaxTextBytes, path_)));
    return {};
  }
  std::size_t lines() const { return lines_; }
  // Moves the text out, so it is meant as the last call on the builder.
  std::string take() { return std::move(text_); }

 private:
  const std::string& path_;
  std::string text_;
  std::size_t lines_ = 0;
};

// Keeps a run of scraped legacy text when it is longer than three characters and not pure ASCII.
std::expected<void, AppError> keep_legacy_run(std::string& run, TextBuilder& out) {
  std::string_view trimmed = trim_white_space(run);
  std::size_t chars = 0;
  bool non_ascii = false;
  for (char c : trimmed) {
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
    if (static_cast<unsigned char>(c) >= 0x80) non_ascii = true;
  }
  std::expected<void, AppError> r;
  // "Word" is dropped as pure ASCII and "文字内" as only three characters, while "文字内容" is kept.
  if (chars > 3 && non_ascii) r = out.add_line(trimmed);
  // Cleared whether the run was kept or not, and only after add_line has copied it, because the
  // next run is collected in the same string.
  run.clear();
  return r;
}

// Appends a Unicode scalar value as UTF-8.
void append_code_point(std::string& out, std::uint32_t cp) {
  char buf[4];
  int32_t n = 0;
  // This macro checks nothing, so surrogates must be filtered out beforehand, as ends_run does.
  // Four bytes hold the longest UTF-8 sequence.
  U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(buf), n, static_cast<UChar32>(cp));
  out.append(buf, static_cast<std::size_t>(n));
}

// Units that cannot belong to readable text: control characters, surrogates, the private use area
// and two noncharacters. Tab and line breaks are below 0x20, so they end a run instead of becoming
// a space.
bool ends_run(std::uint32_t u) {
  return u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0xD800 && u <= 0xDFFF) || (u >= 0xE000 && u <= 0xF8FF) ||
         u == 0xFFFE || u == 0xFFFF;
}

// Reads the whole file from offset 0 without moving the descriptor's position. The hint only sets
// the first buffer size; a file that is longer is still read to its end.
std::expected<std::string, int> read_all(int fd, std::size_t size_hint) {
  std::string out(size_hint, '\0');
  std::size_t len = 0;
  for (;;) {
    // Also reached when the hint was exact: the extra room lets the next pread return 0, which is
    // the only sign of the end of the file. The minimum of 65536 makes a hint of 0 work.
    if (len == out.size()) out.resize(std::max<std::size_t>(out.size() * 2, 65536));
    ssize_t n = ::pread(fd, out.data() + len, out.size() - len, static_cast<off_t>(len));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno);
    if (n == 0) break;
    len += static_cast<std::size_t>(n);
  }
  out.resize(len);
  return out;
}

// An unreadable file or a wrong signature gives no result, and only the limits give an error. A
// file with the signature but without a kept run gives an empty string.
std::expected<std::optional<std::string>, AppError> scrape_legacy(int fd, const std::string& path) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  auto bytes = read_all(fd, static_cast<std::size_t>(st.st_size));
  if (!bytes || bytes->size() < 8 || std::string_view(*bytes).substr(0, 8) != kOle2Signature) return std::nullopt;
  TextBuilder out(path);
  std::string run;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes->data());
  // Skips the 512-byte header of the compound file format, then reads little-endian pairs: the
  // bytes 0x87 0x65 give U+6587. A single byte left at the end is ignored.
  for (std::size_t i = 512; i + 1 < bytes->size(); i += 2) {
    std::uint32_t u = b[i] | (static_cast<std::uint32_t>(b[i + 1]) << 8);
    if (ends_run(u)) {
      if (auto r = keep_legacy_run(run, out); !r) return std::unexpected(r.error());
    } else if (u_isUWhiteSpace(static_cast<UChar32>(u))) {
      push_space(run);
    } else {
      append_code_point(run, u);
    }
  }
  // The last run may reach the end of the file without a unit that ends it.
  if (auto r = keep_legacy_run(run, out); !r) return std::unexpected(r.error());
  return out.take();
}

// Tags that only delimit runs of one paragraph and their properties: a word split across
// formatting runs stays one word.
constexpr std::string_view kRunTags[] = {
    "w:r", "w:t", "w:rPr", "w:proofErr", "w:bookmarkStart", "w:bookmarkEnd", "w:lastRenderedPageBreak",
    "w:hyperlink", "w:smartTag", "w:ins", "w:del", "w:delText", "w:softHyphen", "w:noBreakHyphen",
    "w:permStart", "w:permEnd", "w:commentRangeStart", "w:commentRangeEnd", "w:fldSimple",
    "a:r", "a:t", "a:rPr", "a:endParaRPr", "a:fld",
    "r", "t", "rPr",
};
// Property elements: every tag inside them adds nothing either.
constexpr std::string_view kPropertyTags[] = {"w:rPr", "a:rPr", "a:endParaRPr", "rPr"};

// Names are compared exactly, prefix included, because the parser is created without namespace
// processing and passes them as written.
bool in_list(std::string_view name, std::span<const std::string_view> list) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// The text of one document part as an XML reader sees it: character data (references and
// CDATA sections resolved, comments and processing instructions left out), a line break at
// each element of `newline_tags`, a space between other elements except the run elements, and
// nothing from property elements. A part with a document type declaration is read no further
// (no entity of its own is ever expanded and no external entity loaded); a part that is not
// well-formed (cut at the read limit, for example) gives the text read up to the fault.
class PartText {
 public:
  explicit PartText(std::span<const std::string_view> newline_tags) : newline_tags_(newline_tags) {}

  // Meant for one call per object, since the text is moved out and the property depth is not
  // reset.
  std::string read(std::string_view xml) {
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                                        &XML_ParserFree);
    if (!parser) return {};
    parser_ = parser.get();
    // The handlers are plain C callbacks without captures, so they find this object through the
    // user data pointer.
    XML_SetUserData(parser_, this);
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
    // Stopping makes XML_Parse report an error, which ends the loop below. A declaration precedes
    // the root element, so such a part yields no text.
    XML_SetStartDoctypeDeclHandler(parser_, [](void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
      XML_StopParser(static_cast<PartText*>(self)->parser_, XML_FALSE);
    });
    XML_SetElementHandler(
        parser_, [](void* self, const XML_Char* name, const XML_Char**) { static_cast<PartText*>(self)->tag(name, true); },
        [](void* self, const XML_Char* name) { static_cast<PartText*>(self)->tag(name, false); });
    XML_SetCharacterDataHandler(parser_, [](void* self, const XML_Char* text, int len) {
      static_cast<PartText*>(self)->out_.append(text, static_cast<std::size_t>(len));
    });
    for (std::size_t at = 0; at < xml.size();) {
      // XML_Parse takes its length as an int, so the part goes in pieces of at most 1 MiB; a
      // character or tag split between two pieces is joined by the parser.
      const std::size_t n = std::min<std::size_t>(xml.size() - at, 1 << 20);
      const bool last = at + n == xml.size();
      if (XML_Parse(parser_, xml.data() + at, static_cast<int>(n), last) != XML_STATUS_OK) break;
      at += n;
    }
    return std::move(out_);
  }

 private:
  // Called for start and end tags alike. A newline element therefore leaves two breaks, and the
  // empty lines this causes are dropped by extract_ooxml.
  void tag(std::string_view name, bool opening) {
    if (in_list(name, newline_tags_)) {
      out_ += '\n';
      return;
    }
    if (in_list(name, kPropertyTags)) {
      // A self-closing element is reported as a start and an end, so the depth returns to its
      // earlier value.
      property_depth_ += opening ? 1 : -1;
      return;
    }
    if (property_depth_ > 0 || in_list(name, kRunTags)) return;
    // Two cells holding 1 and 2 come out as "1 2", since however many tags lie between them, only
    // one space is added.
    push_space(out_);
  }

  std::span<const std::string_view> newline_tags_;
  XML_Parser parser_ = nullptr;
  std::string out_;
  int property_depth_ = 0;
};

// Pairs a test on the entry name with the elements that break lines in such a part. The views
// point to string literals, so they stay valid.
struct OoxmlPart {
  bool (*selects)(std::string_view name);
  std::vector<std::string_view> newline_tags;
};

// In a workbook the shared strings are a part of their own, with one line per string, while sheets
// give one line per row. An unknown extension gives an empty list.
std::vector<OoxmlPart> parts_of(std::string_view ext) {
  if (ext == "docx")
    return {{[](std::string_view n) {
               return n == "word/document.xml" || n.starts_with("word/header") || n.starts_with("word/footer");
             },
             {"w:p", "w:br", "w:tr"}}};
  if (ext == "xlsx")
    return {{[](std::string_view n) { return n == "xl/sharedStrings.xml"; }, {"si"}},
            {[](std::string_view n) { return n.starts_with("xl/worksheets/sheet") && n.ends_with(".xml"); }, {"row"}}};
  if (ext == "pptx")
    return {{[](std::string_view n) { return n.starts_with("ppt/slides/slide") && n.ends_with(".xml"); }, {"a:p"}}};
  return {};
}

// Discards instead of closing, as nothing is ever written back; this also closes the duplicated
// descriptor.
struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};

std::expected<std::optional<std::string>, AppError> extract_ooxml(int fd, std::string_view ext, const std::string& path) {
  // The archive takes over the descriptor it is given, so it gets a duplicate and the caller keeps
  // its own. Both share one file position, so the seek below moves the caller's too.
  int copy = ::dup(fd);
  if (copy < 0) return std::nullopt;
  ::lseek(copy, 0, SEEK_SET);
  int err = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(zip_fdopen(copy, ZIP_RDONLY, &err));
  // On failure the descriptor was not taken over and still has to be closed here.
  if (!archive) {
    ::close(copy);
    return std::nullopt;
  }
  const std::vector<OoxmlPart> parts = parts_of(ext);
  std::vector<std::pair<std::string, zip_uint64_t>> names;
  zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t k = 0; k < count; ++k)
    if (const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(k), ZIP_FL_ENC_RAW))
      names.emplace_back(name, static_cast<zip_uint64_t>(k));
  // Makes the output independent of the order inside the archive. The order is by bytes, so
  // "xl/sharedStrings.xml" comes before the worksheets.
  std::sort(names.begin(), names.end());

  TextBuilder out(path);
  std::uint64_t total = 0;
  std::string bytes;
  for (const auto& [name, index] : names) {
    const OoxmlPart* part = nullptr;
    for (const OoxmlPart& p : parts)
      if (p.selects(name)) part = &p;
    if (!part) continue;
    zip_file_t* file = zip_fopen_index(archive.get(), index, 0);
    if (!file) continue;
    bytes.clear();
    char chunk[65536];
    bool failed = false;
    // Stops at the part limit and keeps what was read; the parser then returns the text up to the
    // cut.
    while (bytes.size() < kPartReadLimit) {
      zip_int64_t n = zip_fread(file, chunk, std::min<std::uint64_t>(sizeof chunk, kPartReadLimit - bytes.size()));
      if (n < 0) failed = true;
      if (n <= 0) break;
      bytes.append(chunk, static_cast<std::size_t>(n));
    }
    zip_fclose(file);
    // A read error drops the whole part and goes on with the next, unlike the limits, which end
    // the extraction.
    if (failed) continue;
    total += bytes.size();
    // Eight full parts of 32 MiB reach the limit exactly and pass; one more byte fails.
    if (total > kDocumentUnzipLimit)
      return std::unexpected(
          AppError::unsupported(fmt::format("累计解压量超限（>{} 字节），已中止: {}", kDocumentUnzipLimit, path)));
    std::string text = to_valid_utf8(PartText(part->newline_tags).read(bytes));
    std::string_view rest = text;
    while (!rest.empty()) {
      std::size_t nl = rest.find('\n');
      std::string_view line = trim_white_space(rest.substr(0, nl));
      rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
      if (line.empty()) continue;
      if (auto r = out.add_line(line); !r) return std::unexpected(r.error());
    }
  }
  if (out.lines() == 0) return std::nullopt;
  return out.take();
}

}  // namespace

// Compares the extension as given, so it must be lower-case already. The descriptor stays open and
// belongs to the caller; the path is used only in error messages.
std::expected<std::optional<std::string>, AppError> extract_office_bytes(int fd, std::string_view ext,
                                                                        const std::string& path) {
  if (ext == "doc" || ext == "xls" || ext == "ppt") return scrape_legacy(fd, path);
  if (ext == "docx" || ext == "xlsx" || ext == "pptx") return extract_ooxml(fd, ext, path);
  return std::nullopt;
}

}  // namespace tovrin
