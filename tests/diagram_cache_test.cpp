// The drawn diagrams kept in the cache folder, and their two commands through the dispatcher.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "services/diagrams/diagram_cache.hpp"
#include "test_support.hpp"

using namespace tovrin;
using tovrin::test::read_bytes;
using tovrin::test::Reply;
using tovrin::test::TempDir;
using tovrin::test::TestHost;
using tovrin::test::write_bytes;
namespace fs = std::filesystem;
using namespace std::literals;

namespace {

// The version, the look and the source, divided by line breaks. The version takes the first seven
// characters, which a test below relies on to swap it.
constexpr std::string_view kMaterial = "11.17.2\n{\"theme\":\"base\"}\ngraph LR\n  A --> B";
constexpr std::string_view kSvg = "<svg id=\"tv-kept-diagram\"><g>A → B</g></svg>";

// Only the folder itself is counted. Subfolders and what is in them are left out.
std::size_t files_in(const std::string& dir) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.is_regular_file() ? 1 : 0;
  return n;
}

}  // namespace

TEST(DiagramCache, AKeptDrawingIsReadBackOnlyForTheSameMaterial) {
  TempDir cache;
  const std::string dir = cache / "diagrams";
  EXPECT_EQ(read_kept_diagram(dir, kMaterial), std::nullopt);  // no folder yet
  // The folder does not exist yet, so keeping a drawing has to create it.
  ASSERT_TRUE(keep_diagram(dir, kMaterial, kSvg));
  EXPECT_EQ(read_kept_diagram(dir, kMaterial), std::string(kSvg));
  // Another source, theme or version is another drawing.
  EXPECT_EQ(read_kept_diagram(dir, std::string(kMaterial) + " "), std::nullopt);
  // Cutting seven characters removes "11.17.2" exactly, so the version is the only difference.
  EXPECT_EQ(read_kept_diagram(dir, "11.17.3" + std::string(kMaterial.substr(7))), std::nullopt);
  // Kept again, the new drawing replaces the old one.
  ASSERT_TRUE(keep_diagram(dir, kMaterial, "<svg>new</svg>"));
  EXPECT_EQ(read_kept_diagram(dir, kMaterial), "<svg>new</svg>");
  // One file after two keeps: the second took the place of the first and left no temporary file
  // behind.
  EXPECT_EQ(files_in(dir), 1u);
  // Only the owner may read or write the entry. The mask limits the comparison to the ordinary
  // permission bits.
  EXPECT_EQ(fs::status(dir + "/" + diagram_cache_name(kMaterial)).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(DiagramCache, AnEntryThatDoesNotCheckOutIsAMiss) {
  TempDir cache;
  const std::string dir = cache.str();
  ASSERT_TRUE(keep_diagram(dir, kMaterial, kSvg));
  const std::string file = dir + "/" + diagram_cache_name(kMaterial);
  const std::string whole = read_bytes(file);
  std::string altered = whole;
  // One bit of one byte is flipped, so the length still fits and only a check of the content can
  // notice.
  altered[altered.size() - 8] ^= 0x20;
  std::string other_material = whole;
  // The file keeps the name that belongs to `kMaterial` but now holds another material of the same
  // length. The name alone must not be enough for a hit.
  other_material.replace(whole.find("A --> B"), 7, "A --> C");
  // The list covers an entry one byte short, one byte too long, changed inside, with a malformed
  // first line, empty, and without its first line.
  for (const std::string& bytes : {whole.substr(0, whole.size() - 1), whole + "x", altered, other_material,
                                   std::string("tvd1 1 2 zz\nab"), std::string(), whole.substr(whole.find('\n') + 1)}) {
    write_bytes(file, bytes);
    EXPECT_EQ(read_kept_diagram(dir, kMaterial), std::nullopt) << bytes;
  }
  // A link in the folder is not followed.
  fs::remove(file);
  write_bytes(cache / "elsewhere", whole);
  // The link leads to a complete, valid entry, so a miss here can only come from the link itself.
  fs::create_symlink(cache / "elsewhere", file);
  EXPECT_EQ(read_kept_diagram(dir, kMaterial), std::nullopt);
}

TEST(DiagramCache, TheFolderIsBoundedLeastRecentlyUsedFirstAndLargeDrawingsAreNotKept) {
  TempDir cache;
  const std::string dir = cache.str();
  const std::string svg(1000, 's');
  auto material = [](int n) { return "v\nlook\ngraph " + std::to_string(n); };
  for (int n = 0; n < 3; ++n) {
    // With a limit of 3500 bytes, three drawings of 1000 bytes fit together with their materials,
    // but four are at least 4000 bytes and force one out.
    ASSERT_TRUE(keep_diagram(dir, material(n), svg, 3500));
    // Distinct modification times, oldest first.
    timespec at[2] = {{0, UTIME_OMIT}, {1'000'000 + n, 0}};
    // All these times lie far in the past, so whatever is read or kept later counts as newer. The
    // access time is left alone.
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir + "/" + diagram_cache_name(material(n))).c_str(), at, 0), 0);
  }
  // Read, the oldest becomes the most recent: the next one goes when a fourth is kept.
  ASSERT_TRUE(read_kept_diagram(dir, material(0)));
  // The order of use is now 1, 2, 0, so the fourth drawing pushes out number 1, and that alone
  // makes enough room.
  ASSERT_TRUE(keep_diagram(dir, material(3), svg, 3500));
  EXPECT_TRUE(read_kept_diagram(dir, material(0)));
  EXPECT_FALSE(read_kept_diagram(dir, material(1)));
  EXPECT_TRUE(read_kept_diagram(dir, material(2)));
  EXPECT_TRUE(read_kept_diagram(dir, material(3)));

  // One byte over the limit for an entry. This still reports success: a drawing too large to keep
  // is not an error, and the later read simply misses.
  ASSERT_TRUE(keep_diagram(dir, "big", std::string(kDiagramEntryLimit + 1, 's')));
  EXPECT_FALSE(read_kept_diagram(dir, "big"));
}

TEST(DiagramCache, TheFileNameComesFromTheMaterialAlone) {
  TempDir cache;
  const std::string dir = cache / "diagrams";
  // The `s` suffix keeps the zero byte and what follows it. A plain literal would end at that
  // byte.
  const std::string material = "../../escape\0/x"s;
  ASSERT_TRUE(keep_diagram(dir, material, kSvg));
  EXPECT_EQ(read_kept_diagram(dir, material), std::string(kSvg));
  EXPECT_EQ(files_in(dir), 1u);
  // Nothing landed beside the `diagrams` folder, so the dots and slashes of the material did not
  // act as a path.
  EXPECT_EQ(files_in(cache.str()), 0u);
  const std::string name = diagram_cache_name(material);
  EXPECT_EQ(name.size(), 20u);
  // The first character that is not a hex digit is at index 16, so the name is 16 hex digits and
  // an ending of four characters, whatever the material holds.
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 16u);
}

TEST(DiagramCacheCommands, KeepAndReadThroughTheDispatcherAndDoNothingWithoutACacheFolder) {
  TempDir cache;
  TestHost host;
  host.app->folders.diagram_cache = cache / "diagrams";
  Json args{{"material", kMaterial}};
  Reply missed = host.call("read_kept_diagram", args);
  // A miss is a successful answer of null, not an error, so the caller can go on and draw.
  EXPECT_TRUE(missed.ok && missed.value.is_null());
  EXPECT_TRUE(host.call("keep_diagram", Json{{"material", kMaterial}, {"svg", kSvg}}).ok);
  Reply hit = host.call("read_kept_diagram", args);
  EXPECT_TRUE(hit.ok);
  EXPECT_EQ(hit.value, std::string(kSvg));

  // From here the host has no cache folder although the files are still on disk. Keeping writes
  // nothing and reading no longer finds the earlier drawing, so the count below stays at one.
  host.app->folders.diagram_cache.reset();
  EXPECT_TRUE(host.call("keep_diagram", Json{{"material", "other"}, {"svg", kSvg}}).value.is_null());
  EXPECT_TRUE(host.call("read_kept_diagram", args).value.is_null());
  EXPECT_EQ(files_in(cache / "diagrams"), 1u);
}
