/*
 * Checks the strict Base64 decoder by itself, then the save_pasted_image command that reports the
 * decoder's messages. The command tests make a temporary folder and a host, enter a folder in the
 * host's allowed roots, and compare both the reply and what is on disk afterwards. Without that
 * entry a call ends in PERMISSION_DENIED, so a test of any later check has to allow the root
 * first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "lib/text/base64.hpp"
#include "lib/paths/path_auth.hpp"
#include "test_support.hpp"

using namespace tovrin;
using tovrin::test::Reply;
using tovrin::test::TempDir;
using tovrin::test::TestHost;

namespace {

// A 1 x 1 red PNG.
constexpr const char* kPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";

Json args(const std::string& doc, const std::string& data, const std::string& ext) {
  return {{"docPath", doc}, {"data", data}, {"ext", ext}};
}

}  // namespace

// Faults name the symbol by its byte value and its offset from zero. In "TR==" the R is 010001 and
// only its top two bits belong to the byte, so the set low bit makes the text non-canonical. A
// single symbol left over, as in "TWFuT", holds six bits and cannot form a byte.
TEST(Base64Strict, DecodesCanonicalTextAndNamesTheFirstFault) {
  struct Case {
    const char* text;
    const char* bytes;  // null: refused
    const char* fault;
  } cases[] = {
      {"", "", nullptr},
      {"TWFu", "Man", nullptr},
      {"TWE=", "Ma", nullptr},
      {"TQ==", "M", nullptr},
      {"+/+/", "\xfb\xff\xbf", nullptr},
      {"TW Fu", nullptr, "Invalid symbol 32, offset 2."},
      {"TWFu\nTWFu", nullptr, "Invalid symbol 10, offset 4."},
      {"data:image/png;base64,TWFu", nullptr, "Invalid symbol 58, offset 4."},
      {"TWE", nullptr, "Invalid padding"},
      {"TQ=", nullptr, "Invalid padding"},
      {"TWE==", nullptr, "Invalid padding"},
      {"TQ=A", nullptr, "Invalid symbol 61, offset 2."},
      {"TWFuT", nullptr, "Invalid input length."},
      {"TR==", nullptr, "Invalid last symbol 82, offset 1."},
      {"TWF=", nullptr, "Invalid last symbol 70, offset 2."},
      {"TW-u", nullptr, "Invalid symbol 45, offset 2."},
  };
  for (const auto& c : cases) {
    auto got = base64_decode_strict(c.text);
    if (c.bytes) {
      // Stops the test here, since the next line dereferences the result.
      ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error();
      EXPECT_EQ(*got, c.bytes) << c.text;
    } else {
      ASSERT_FALSE(got.has_value()) << c.text;
      EXPECT_EQ(got.error(), c.fault) << c.text;
    }
  }
}

TEST(SavePastedImage, StoresThePictureUnderAssetsBesideTheDocument) {
  TempDir t;
  TestHost h;
  allow_root(h.app->state.allowed_roots, t.str());
  std::string doc = t / "notes/a.md";  // the document itself need not exist
  std::filesystem::create_directories(t / "notes");
  ASSERT_FALSE(std::filesystem::exists(t / "notes/assets"));

  Reply r = h.call("save_pasted_image", args(doc, kPngBase64, ".PNG"));
  ASSERT_TRUE(r.ok) << r.error;
  // Compares the keys in iteration order, which is not alphabetical: the reply has to keep the
  // order in which they were inserted.
  std::vector<std::string> keys;
  for (auto& [k, v] : r.value.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"absPath", "relPath", "fileName"}));
  std::string name = r.value["fileName"];
  // The digits form a version 4 UUID without hyphens: 12 + 1 + 3 + 1 + 15 = 32, with 4 as the
  // version and 8, 9, a or b as the variant. The ".PNG" passed in comes back as ".png".
  EXPECT_TRUE(std::regex_match(name, std::regex("img-[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}\\.png"))) << name;
  EXPECT_EQ(r.value["relPath"], "./assets/" + name);
  EXPECT_EQ(r.value["absPath"], t / ("notes/assets/" + name));
  EXPECT_EQ(tovrin::test::read_bytes(t / ("notes/assets/" + name)), *base64_decode_strict(kPngBase64));
  EXPECT_FALSE(std::filesystem::exists(doc));

  // Every picture gets its own name; the extension keeps its normalised spelling.
  std::set<std::string> names{name};
  // "TWFu" decodes to "Man", which is no picture, so the content is not checked against the
  // extension. Leading dots are dropped and case is lowered, but jpeg does not turn into jpg.
  for (const char* ext : {"jpg", "JPG", "jpeg", "..webp"}) {
    Reply more = h.call("save_pasted_image", args(doc, "TWFu", ext));
    ASSERT_TRUE(more.ok) << more.error;
    names.insert(more.value["fileName"].get<std::string>());
  }
  // The first name and four more; a repeated name would collapse in the set.
  EXPECT_EQ(names.size(), 5u);
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.ends_with(".jpg"); }), 2);
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.ends_with(".jpeg"); }), 1);
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.ends_with(".webp"); }), 1);
}

// The order of the calls pins the order of the checks: empty path, authorisation, extension, data.
// Each bad call passes the checks before the one it is meant to hit.
TEST(SavePastedImage, RefusesBadCallsBeforeWritingAnything) {
  TempDir t;
  TestHost h;
  std::string doc = t / "a.md";
  auto error = [&](const Json& a) { return h.call("save_pasted_image", a).error; };

  // No root is allowed yet, so this answer shows that the empty path is caught before
  // authorisation.
  EXPECT_EQ(error(args("", kPngBase64, "png")),
            Json({{"code", "INVALID_ARG"}, {"message", "invalid argument: 请先保存文档后再粘贴图片"}}));
  // Not authorised: refused before the extension or the data are looked at.
  EXPECT_EQ(error(args(doc, "not base64!", "tiff"))["code"], "PERMISSION_DENIED");

  allow_root(h.app->state.allowed_roots, t.str());
  EXPECT_EQ(error(args(doc, kPngBase64, "tiff")),
            Json({{"code", "UNSUPPORTED"}, {"message", "unsupported operation: 不支持的图片格式: tiff"}}));
  EXPECT_EQ(error(args(doc, "TWFu\nTWFu", "png")),
            Json({{"code", "INVALID_ARG"},
                  {"message", "invalid argument: 图片数据 Base64 解码失败: Invalid symbol 10, offset 4."}}));
  EXPECT_EQ(error(args(doc, "TQ", "png"))["message"], "invalid argument: 图片数据 Base64 解码失败: Invalid padding");
  // Empty text decodes without error to no bytes, so it needs a refusal of its own.
  EXPECT_EQ(error(args(doc, "", "png")), Json({{"code", "INVALID_ARG"}, {"message", "invalid argument: 图片数据为空"}}));
  EXPECT_FALSE(std::filesystem::exists(t / "assets"));

  // The root folder has to be allowed, or the call would end at authorisation and not reach the
  // check for a parent folder.
  allow_root(h.app->state.allowed_roots, "/");
  EXPECT_EQ(error(args("/", "TWFu", "png")),
            Json({{"code", "INVALID_ARG"}, {"message", "invalid argument: 文档没有父目录，请先保存文档"}}));
}

TEST(SavePastedImage, WriteFailureIsTheCommandsError) {
  TempDir t;
  TestHost h;
  allow_root(h.app->state.allowed_roots, t.str());
  // Creating or entering the folder now fails with ENOTDIR, which is 20 on Linux and is reported
  // under the code NOT_FOUND.
  tovrin::test::write_bytes(t / "assets", "a file where the folder should be");
  Reply r = h.call("save_pasted_image", args(t / "a.md", "TWFu", "png"));
  EXPECT_EQ(r.error, Json({{"code", "NOT_FOUND"}, {"message", "path not found: Not a directory (os error 20)"}}));
}

TEST(SavePastedImage, AnAssetsLinkLeadingOutsideIsRefused) {
  TempDir t, outside;
  TestHost h;
  allow_root(h.app->state.allowed_roots, t.str());
  // The path t/assets lies under the allowed root by its text alone; only following the link shows
  // that it leads outside.
  std::filesystem::create_directory_symlink(outside.str(), t / "assets");
  Reply r = h.call("save_pasted_image", args(t / "a.md", "TWFu", "png"));
  EXPECT_EQ(r.error["code"], "PERMISSION_DENIED");
  // The error code alone would not show that nothing was written through the link first.
  EXPECT_TRUE(std::filesystem::is_empty(outside.str()));
}
