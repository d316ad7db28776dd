// Office text extraction and the search-text cache, on documents the tests write themselves.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <zip.h>

#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "lib/paths/path_auth.hpp"
#include "lib/disk/prune_oldest.hpp"
#include "services/search/search_cache.hpp"
#include "test_support.hpp"

using namespace tovrin;
using tovrin::test::read_bytes;
using tovrin::test::Reply;
using tovrin::test::TempDir;
using tovrin::test::TestHost;
using tovrin::test::write_bytes;
namespace fs = std::filesystem;
using namespace std::string_view_literals;

namespace {

// A ZIP archive with the given entries, written with libzip.
void write_zip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int err = 0;
  // ZIP_TRUNCATE starts from an empty archive even when the path already holds one. Tests that
  // write the same name twice need this, or entries of the earlier archive could stay.
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, data] : entries) {
    // The last argument 0 leaves the buffer with the caller, and libzip reads it when the archive
    // is closed. The strings in entries must live and stay unchanged until zip_close returns.
    zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
    ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE), 0);
  }
  // The archive is written to disk here, not in zip_file_add. An ASSERT in this helper returns
  // from the helper alone, so the calling test goes on after a failure.
  ASSERT_EQ(zip_close(z), 0);
}

// The w prefix is not bound to a namespace, so tests that use this body depend on a reader that
// takes prefixed names as they stand.
std::string docx_body(const std::string& paragraphs) {
  return "<?xml version=\"1.0\"?><w:document><w:body>" + paragraphs + "</w:body></w:document>";
}

// An OLE2 compound file: the signature, a 512-byte header, then UTF-16LE text.
std::string compound_file(std::u16string_view text) {
  std::string out("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  out.resize(512, '\0');
  for (char16_t c : text) {
    // The low byte goes first: U+4E2D is stored as 2D 4E.
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

std::optional<std::string> extract(const std::string& path, const TempDir& cache) {
  return extract_office_text(path, cache.str());
}

// The key is the whole file name, directly in the cache folder. Tests use this path to read,
// overwrite or block the very file that extract will look for.
std::string cache_file_of(const TempDir& cache, const std::string& path) { return cache / search_cache_key(path); }

void set_mtime(const std::string& path, std::int64_t seconds) {
  // The first entry is the access time, the second the modification time. Zero nanoseconds make
  // the time in milliseconds exactly seconds * 1000, which CacheValidity compares with the cache
  // file's first line.
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace

TEST(OfficeText, DocxRunsTabsBreaksAndEntities) {
  TempDir dir, cache;
  const std::string doc = dir / "a.docx";
  // Runs of one paragraph join with nothing between them, so "Hel" and "lo" give "Hello" across
  // the proofErr element. A tab comes out as a space, a break and a paragraph end start a new
  // line, and table cells give a line each. The two numeric references are one character, since
  // hex 4E2D is decimal 20013. The paragraph of spaces gives no line.
  write_zip(doc, {
      {"word/document.xml",
       docx_body("<w:p><w:r><w:rPr><w:b/><w:sz w:val=\"20\"/></w:rPr><w:t>Hel</w:t></w:r><w:proofErr w:type=\"x\"/>"
                 "<w:r><w:rPr><w:i/></w:rPr><w:t>lo</w:t></w:r><w:r><w:tab/><w:t>world</w:t></w:r></w:p>"
                 "<w:p><w:r><w:t>one</w:t><w:br/><w:t>two</w:t></w:r></w:p>"
                 "<w:p><w:r><w:t>&#x4E2D;&#20013;&amp;&lt;&gt;&quot;</w:t></w:r></w:p>"
                 "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>c1</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>c2</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
                 "<w:p>   </w:p><!-- a comment -->")},
      {"word/footer1.xml", "<w:ftr><w:p><w:r><w:t>foot</w:t></w:r></w:p></w:ftr>"},
      {"word/header1.xml", "<w:hdr><w:p><w:r><w:t>head</w:t></w:r></w:p></w:hdr>"},
      {"word/styles.xml", "<w:styles><w:p><w:r><w:t>not read</w:t></w:r></w:p></w:styles>"},
  });
  // Parts in byte order of their names: document, footer1, header1.
  EXPECT_EQ(extract(doc, cache),
            "Hello world\none\ntwo\n中中&<>\"\nc1\nc2\nfoot\nhead\n");
}

// The parts are read by an XML reader: markup characters inside attribute values, comments and
// CDATA sections are no text boundaries; no entity a document declares is ever expanded.
TEST(OfficeText, PartsAreReadAsXml) {
  TempDir dir, cache;
  // A reader that ended the tag at the first ">" would take the rest of the attribute value, b">,
  // for text in front of "kept".
  write_zip(dir / "a.docx",
            {{"word/document.xml",
              docx_body("<w:p><w:r><w:t xml:space=\"preserve\" w:x=\"a>b\">kept</w:t></w:r></w:p>"
                        "<!-- <w:p><w:t>commented out</w:t></w:p> -->"
                        "<w:p><w:r><w:t><![CDATA[x < y > z]]></w:t></w:r></w:p>")}});
  EXPECT_EQ(extract(dir / "a.docx", cache), "kept\nx < y > z\n");

  const std::string passwd = "<!ENTITY ext SYSTEM \"file:///etc/passwd\">";
  // The first round declares e but not ext, the second ext but not e. Neither the declared value
  // nor the content of a file may come out, and with no line of text there is no result at all.
  for (const std::string& dtd : {std::string("<!ENTITY e \"expanded\">"), passwd}) {
    write_zip(dir / "b.docx", {{"word/document.xml", "<?xml version=\"1.0\"?><!DOCTYPE w:document [" + dtd +
                                                       "]><w:document><w:body><w:p><w:t>&e;&ext;</w:t></w:p></w:body></w:document>"}});
    EXPECT_EQ(extract(dir / "b.docx", cache), std::nullopt) << dtd;
  }

  // 10^9 nested entities, in the main part of a Word file and in a workbook's sheet and shared
  // strings: nothing is expanded, nothing is read past the declaration.
  std::string laughs = "<!ENTITY l0 \"lol\">";
  // Each level names the one below it ten times, so l1 stands for 10 copies of "lol", l2 for 100
  // and l9 for 10^9, about 3 GB if it were expanded.
  for (int level = 1; level <= 9; ++level) {
    laughs += fmt::format("<!ENTITY l{} \"", level);
    for (int i = 0; i < 10; ++i) laughs += fmt::format("&l{};", level - 1);
    laughs += "\">";
  }
  // One text holds a w:p, an si and a row element, so the same bytes serve as a Word part, as
  // shared strings and as a sheet.
  const std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE x [" + laughs + "]><x><w:p><w:t>&l9;</w:t></w:p><si><t>&l9;</t></si><row><c><v>&l9;</v></c></row></x>";
  write_zip(dir / "d.docx", {{"word/document.xml", bomb}});
  write_zip(dir / "d.xlsx", {{"xl/sharedStrings.xml", bomb}, {"xl/worksheets/sheet1.xml", bomb}});
  EXPECT_EQ(extract(dir / "d.docx", cache), std::nullopt);
  EXPECT_EQ(extract(dir / "d.xlsx", cache), std::nullopt);

  // A part that is not well-formed gives its text up to the fault.
  write_zip(dir / "c.docx", {{"word/document.xml", docx_body("<w:p><w:t>first</w:t></w:p><w:p><w:t>&bogus;</w:t></w:p>")}});
  // The first paragraph was complete before the undeclared entity stopped the reader, so its line
  // is kept. The second had no text yet and adds none.
  EXPECT_EQ(extract(dir / "c.docx", cache), "first\n");
}

TEST(OfficeText, XlsxAndPptx) {
  TempDir dir, cache;
  // Each shared string is a line with its rich-text runs joined, so "be" and "ta" give "beta".
  // Each sheet row is a line with a space between its cells. The .rels part holds a row element
  // too, and its "no" would show up if parts were chosen by their folder alone.
  write_zip(dir / "b.xlsx",
            {{"xl/sharedStrings.xml",
              "<sst><si><t>alpha</t></si><si><r><rPr><b/><sz val=\"11\"/></rPr><t>be</t></r><r><t>ta</t></r></si></sst>"},
             {"xl/worksheets/sheet1.xml",
              "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>"
              "<row r=\"2\"><c t=\"inlineStr\"><is><t>inline</t></is></c></row></sheetData></worksheet>"},
             {"xl/worksheets/_rels/sheet1.xml.rels", "<Relationships><row>no</row></Relationships>"}});
  EXPECT_EQ(extract(dir / "b.xlsx", cache), "alpha\nbeta\n1 2\ninline\n");

  // The layout part holds a paragraph as readable as the one on the slide, so its absence from the
  // result shows that parts are chosen by name.
  write_zip(dir / "c.pptx",
            {{"ppt/slides/slide1.xml",
              "<p:sld><a:p><a:r><a:rPr lang=\"en\"><a:solidFill/></a:rPr><a:t>Sli</a:t></a:r><a:r><a:t>de</a:t></a:r>"
              "<a:endParaRPr/></a:p><a:p><a:r><a:t>two</a:t></a:r></a:p></p:sld>"},
             {"ppt/slideLayouts/slideLayout1.xml", "<a:p><a:t>layout</a:t></a:p>"}});
  EXPECT_EQ(extract(dir / "c.pptx", cache), "Slide\ntwo\n");
}

TEST(OfficeText, NoResultCases) {
  TempDir dir, cache;
  write_zip(dir / "zip.xls", {{"word/document.xml", docx_body("<w:p><w:t>x</w:t></w:p>")}});
  EXPECT_EQ(extract(dir / "zip.xls", cache), std::nullopt);  // a ZIP with a legacy extension
  write_zip(dir / "empty.docx", {{"word/document.xml", docx_body("<w:p></w:p>")}});
  EXPECT_EQ(extract(dir / "empty.docx", cache), std::nullopt);  // no text line
  write_bytes(dir / "junk.docx", "not a zip");
  EXPECT_EQ(extract(dir / "junk.docx", cache), std::nullopt);
  EXPECT_EQ(extract(dir / "missing.docx", cache), std::nullopt);
  write_zip(dir / "ok.docx", {{"word/document.xml", docx_body("<w:p><w:t>x</w:t></w:p>")}});
  EXPECT_EQ(extract_office_text(dir / "ok.docx", std::nullopt), std::nullopt);  // no cache folder
  // A document without a result leaves no cache file, so an empty text cannot be served for it
  // later.
  EXPECT_FALSE(fs::exists(cache_file_of(cache, dir / "empty.docx")));
}

TEST(OfficeText, LegacyScrape) {
  TempDir dir, cache;
  const std::string doc = dir / "a.doc";
  // The sv suffix keeps the length of the literal, without which the text would end at the
  // embedded U+0000. The control characters cut it into runs: the ASCII run goes, the run from
  // U+4E2D to "text" stays, "ab" plus one character is three long and goes. In the last run the
  // no-break spaces U+00A0 count as white space, so two of them become one space.
  write_bytes(doc, compound_file(u"\u0001Plain ASCII run\u0000\u4E2D\u6587\u6587\u6863 text\u0007ab\u4E2D\u0003"
                                 u"\uE000private\u00A0\u00A0\u4E2D\u6587\u00A0x  y"sv));
  // ASCII runs and runs of three characters or fewer are dropped; white space collapses.
  EXPECT_EQ(extract(doc, cache), "中文文档 text\nprivate 中文 x y\n");

  const std::string ascii = dir / "b.doc";
  write_bytes(ascii, compound_file(u"Only English words here"));
  // An empty string is not the same as nullopt: the file was read as a compound file and just held
  // no run worth keeping.
  EXPECT_EQ(extract(ascii, cache), "");
  // The index of the first newline plus one equals the size when nothing follows the first line.
  // The empty result is thus stored as a first line alone.
  EXPECT_EQ(read_bytes(cache_file_of(cache, ascii)).find('\n') + 1, read_bytes(cache_file_of(cache, ascii)).size());

  // Three of the eight signature bytes do not make a compound file, so this gives nullopt and not
  // an empty text.
  write_bytes(dir / "c.doc", "\xD0\xCF\x11");
  EXPECT_EQ(extract(dir / "c.doc", cache), std::nullopt);
}

TEST(OfficeText, LineLimitAborts) {
  TempDir dir, cache;
  std::string paragraphs;
  paragraphs.reserve(500'001 * 16);
  // One paragraph more than the 500000 lines allowed. At two bytes a line the text is about 1 MB,
  // far below the byte limit, so the line limit is the one that stops it. The whole document is
  // then given up, not cut off at the limit.
  for (int i = 0; i < 500'001; ++i) paragraphs += "<w:p>x</w:p>";
  write_zip(dir / "long.docx", {{"word/document.xml", docx_body(paragraphs)}});
  testing::internal::CaptureStderr();
  EXPECT_EQ(extract(dir / "long.docx", cache), std::nullopt);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(fmt::format("[tovrin][search-cache] 跳过 {}: unsupported operation: 抽取文本超限（>500000 行或 >16777216 字节），已中止: {}",
                                 dir / "long.docx", dir / "long.docx")),
            std::string::npos)
      << err;
}

TEST(OfficeText, CacheValidity) {
  TempDir dir, cache;
  const std::string doc = dir / "a.docx";
  write_zip(doc, {{"word/document.xml", docx_body("<w:p><w:t>original</w:t></w:p>")}});
  // A fixed time makes the first line of the cache file predictable: 1700000000 seconds appear
  // there as 1700000000000 milliseconds, followed by the file size.
  set_mtime(doc, 1'700'000'000);
  ASSERT_EQ(extract(doc, cache), "original\n");
  const std::string file = cache_file_of(cache, doc);
  std::string content = read_bytes(file);
  const std::string first = content.substr(0, content.find('\n'));
  EXPECT_TRUE(first.starts_with(fmt::format("v4 1700000000000 {} ", fs::file_size(doc)))) << first;

  // A valid cache file is served as it stands.
  write_bytes(file, first + "\nfrom cache\n");
  // The body was changed to words the document does not hold, so the answer tells whether the
  // cache file or the document was read.
  EXPECT_EQ(extract(doc, cache), "from cache\n");

  // A changed modification time, a changed size or a bad first line each mean: extract again.
  set_mtime(doc, 1'700'000'001);
  EXPECT_EQ(extract(doc, cache), "original\n");
  // The extraction above has rewritten the cache file for the new time. Its first line is the
  // valid base from which the altered lines below are made.
  content = read_bytes(file);
  const std::string touched = content.substr(0, content.find('\n'));
  EXPECT_TRUE(touched.starts_with("v4 1700000001000 ")) << touched;
  // substr(2) drops "v4" to put another version in front, and substr(3) drops "v4 " to put a plus
  // sign before the time. An added field and the plus sign are still accepted; the other version
  // and the doubled space with wrong numbers are not. Each round writes the file anew, so the
  // rounds do not depend on one another.
  for (const std::string& bad : std::vector<std::string>{"v3" + touched.substr(2), touched + " extra", "v4 +" + touched.substr(3), "v4  1 2 3"}) {
    write_bytes(file, bad + "\nfrom cache\n");
    bool valid = bad.ends_with(" extra") || bad.starts_with("v4 +");
    EXPECT_EQ(extract(doc, cache), valid ? "from cache\n" : "original\n") << bad;
  }
  // The first line is valid here, so this shows that the body is checked as well. The byte FF
  // cannot occur in UTF-8.
  write_bytes(file, touched + "\nfrom cache\xFF\n");  // not UTF-8
  EXPECT_EQ(extract(doc, cache), "original\n");
  write_zip(doc, {{"word/document.xml", docx_body("<w:p><w:t>longer text now</w:t></w:p>")}});
  // The earlier modification time is put back, so the time alone cannot show that the document has
  // changed.
  set_mtime(doc, 1'700'000'001);
  EXPECT_EQ(extract(doc, cache), "longer text now\n");
  for (const auto& e : fs::directory_iterator(cache.path())) EXPECT_FALSE(e.path().string().ends_with(".tmp"));
}

TEST(OfficeText, FailedCacheWriteRemovesItsTemporaryFile) {
  TempDir dir, cache;
  const std::string doc = dir / "a.docx";
  write_zip(doc, {{"word/document.xml", docx_body("<w:p><w:t>text</w:t></w:p>")}});
  // The folder inside makes this one non-empty, so removing it with a plain remove before the
  // rename would fail as well.
  fs::create_directories(cache_file_of(cache, doc) + "/blocker");  // the rename cannot replace a folder
  testing::internal::CaptureStderr();
  EXPECT_EQ(extract(doc, cache), "text\n");  // the text is given all the same
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[tovrin][search-cache] 写缓存失败 " + cache_file_of(cache, doc) + ": "), std::string::npos) << err;
  std::size_t entries = 0;
  for (const auto& e : fs::directory_iterator(cache.path())) {
    ++entries;
    EXPECT_FALSE(e.path().string().ends_with(".tmp"));
  }
  // The one entry is the blocking folder itself. The iterator does not go down into it, so
  // "blocker" is not counted.
  EXPECT_EQ(entries, 1u);
}

TEST(OfficeText, PruneDeletesOldestFirst) {
  TempDir cache;
  for (int i = 0; i < 6; ++i) {
    write_bytes(cache / fmt::format("f{}", i), std::string(100, 'x'));
    // The time must be set after the write, because writing sets it to the present.
    set_mtime(cache / fmt::format("f{}", i), 1'000'000 + (i * 7) % 6);  // ages 0,1,2,3,4,5 shuffled
  }
  fs::create_directory(cache / "folder");
  // Six files of 100 bytes make 600. Deleting one at a time gives 500, 400 and then 300, the first
  // total within 350, so three files stay.
  prune_oldest_files(cache.str(), 350);
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(cache.path())) left.insert(e.path().filename().string());
  // mtimes: f0 0, f1 1, f2 2, f3 3, f4 4, f5 5 (offsets (i*7)%6 = i): the three oldest go.
  EXPECT_EQ(left, (std::set<std::string>{"f3", "f4", "f5", "folder"}));
}

TEST(OfficeText, ConcurrentExtractionOfOneDocument) {
  TempDir dir, cache;
  const std::string doc = dir / "a.pptx";
  write_zip(doc, {{"ppt/slides/slide1.xml", "<a:p><a:t>shared</a:t></a:p>"}});
  // The vector has its full size before the threads start and each thread writes to its own slot,
  // so no lock is needed. The slots are read after the joins.
  std::vector<std::optional<std::string>> results(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < 20; ++k) {
        auto text = extract(doc, cache);
        // A wrong text overwrites the slot, while a right one fills it only when it is empty. One
        // bad round out of twenty therefore stays visible to the end, and "(none)" sets a failed
        // extraction apart from a slot not yet filled.
        if (text != "shared\n") results[t] = text.value_or("(none)");
        else if (!results[t]) results[t] = text;
      }
    });
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, "shared\n");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(cache.path())) names.push_back(e.path().filename().string());
  // A single name means that the temporary files of the competing writers are gone and that they
  // all ended in the same cache file.
  EXPECT_EQ(names, std::vector<std::string>{search_cache_key(doc)});
}

TEST(OfficeText, SearchAndWarmThroughTheCommands) {
  TempDir dir, cache;
  TestHost host;
  allow_root(host.app->state.allowed_roots, dir.str());
  host.app->search_cache_override = cache.str();
  // The first "keyword" is split over two runs, so it can be found in the extracted text but not
  // in the XML.
  write_zip(dir / "a.docx", {{"word/document.xml", docx_body("<w:p><w:r><w:t>key</w:t></w:r><w:r><w:t>word and keyword</w:t></w:r></w:p>")}});
  // The Chinese characters are needed: a run of ASCII alone would be dropped by the legacy reader
  // and give no hit.
  write_bytes(dir / "b.doc", compound_file(u"\u5173\u952E\u8BCD keyword"));
  write_zip(dir / "c.xlsx", {{"xl/sharedStrings.xml", "<sst><si><t>none</t></si></sst>"}});
  Reply warm = host.call("warm_search_cache", {{"root", dir.str()}});
  ASSERT_TRUE(warm.ok);
  EXPECT_EQ(warm.value, 3);
  Json q = {{"root", dir.str()}, {"query", "keyword"}, {"caseSensitive", true}, {"isRegex", false}};
  Reply r = host.call("search_in_files", {{"query", q}, {"onHit", {{"__tvChannel", 1}}}});
  ASSERT_TRUE(r.ok);
  // Two hits come from the line in a.docx and one from b.doc. The workbook does not hold the word.
  EXPECT_EQ(r.value, 3);  // every match in office text is a hit
  int in_docx = 0;
  for (const Json& h : r.channel)
    if (h["relPath"] == "a.docx") {
      ++in_docx;
      EXPECT_EQ(h["lineText"], "keyword and keyword");
    }
  EXPECT_EQ(in_docx, 2);

  host.app->search_cache_override = "";  // no cache folder: no office search
  // The cache files written before are still on disk, yet the same query now finds nothing.
  EXPECT_EQ(host.call("search_in_files", {{"query", q}, {"onHit", {{"__tvChannel", 1}}}}).value, 0);
}
