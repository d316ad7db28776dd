// The window-free halves of the shell: the local-file endpoint's scope and the page origin.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "lib/paths/asset_scope.hpp"
#include "lib/paths/page_files.hpp"
#include "test_support.hpp"

using namespace tovrin;
using tovrin::test::TempDir;
using tovrin::test::write_bytes;
namespace fs = std::filesystem;

// Two refusals are kept apart. 403 is for files that exist but lie outside the scope, whether
// named directly, through an encoded "..", or through a link whose target is outside. 404 is for
// addresses that lead to no servable file: an absent name, a folder, a zero byte, a relative path
// or a broken percent escape.
TEST(AssetEndpoint, ServesOnlyFilesInsideTheScope) {
  TempDir t;
  write_bytes(t / "config/preview/doc.html", "<p>");
  write_bytes(t / "docs/pic one.png", "png");
  write_bytes(t / "secret.txt", "no");
  fs::create_directories(t.path() / "config/empty");
  fs::create_symlink(t / "secret.txt", t / "config/link-out.txt");
  AssetScope scope;
  scope.add(t / "config");

  struct Case {
    // Still percent-encoded, as a request carries it. The path operator binds tighter than the
    // plus, so the first row is a slash put before a full path and starts with two slashes; that
    // form must be served as well.
    std::string encoded;
    int status;
  } cases[] = {
      {"/" + t / "config/preview/doc.html", 200},
      {"/" + t.str() + "%2Fconfig%2Fpreview%2Fdoc.html", 200},
      {t / "config/preview/doc.html", 200},
      {t / "docs/pic%20one.png", 403},
      {t / "config/%2e%2e/secret.txt", 403},
      {t / "config/link-out.txt", 403},
      {t / "config/missing.png", 404},
      {t / "config/empty", 404},
      {t / "config/doc%00.html", 404},
      {"relative/path.png", 404},
      {"/%zz", 404},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_asset_request(scope, c.encoded).status, c.status) << c.encoded;

  // The address refused above is now served, so the scope can grow while in use. The answer
  // carries the decoded path, with a real space for %20.
  scope.add(t / "docs");
  AssetAnswer widened = resolve_asset_request(scope, t / "docs/pic%20one.png");
  EXPECT_EQ(widened.status, 200);
  EXPECT_EQ(widened.path, t / "docs/pic one.png");
}

// The start scope, as the window opens it, is the live preview's folder: a document naming
// ../session.json or the log from there gets a refusal, not the user's drafts.
TEST(AssetEndpoint, TheConfigurationFolderItselfIsOutsideTheStartScope) {
  TempDir t;
  write_bytes(t / "config/preview/doc.html", "<p>");
  write_bytes(t / "config/session.json", "{}");
  write_bytes(t / "config/settings.json", "{}");
  write_bytes(t / "config/logs/renderer.log", "log");
  AssetScope scope;
  // The configuration folder is what gets passed in, yet only its preview subfolder becomes
  // servable.
  open_start_scope(scope, t / "config");
  EXPECT_EQ(resolve_asset_request(scope, t / "config/preview/doc.html").status, 200);
  // All the named files exist, so a 403 comes from the scope and not from a failed lookup. The
  // last name starts inside the allowed folder and climbs out of it, which a plain prefix test on
  // the text would let through.
  for (const char* name : {"session.json", "settings.json", "logs/renderer.log", "preview/../session.json"})
    EXPECT_EQ(resolve_asset_request(scope, t / "config/" + std::string(name)).status, 403) << name;
}

// A workspace or a document's folder above the configuration folder (the home folder) does not
// bring it back into the scope: only its live preview folder is served.
TEST(AssetEndpoint, TheConfigurationFolderStaysOutBelowAWiderFolder) {
  TempDir t;
  write_bytes(t / "home/config/preview/doc.html", "<p>");
  write_bytes(t / "home/config/session.json", "{}");
  write_bytes(t / "home/config/logs/renderer.log", "log");
  write_bytes(t / "home/notes.md", "# n");
  // The name begins with "config" but is a different folder. It must be served, so the exclusion
  // has to compare whole path components and not leading characters.
  write_bytes(t / "home/configx/a.png", "p");
  AssetScope scope;
  open_start_scope(scope, t / "home/config");
  // Added after the start scope, as when a workspace is opened later; the wider grant must not
  // override the exclusion already in place.
  scope.add(t / "home");
  for (const char* name : {"config/preview/doc.html", "notes.md", "configx/a.png"})
    EXPECT_EQ(resolve_asset_request(scope, t / "home/" + std::string(name)).status, 200) << name;
  for (const char* name : {"config/session.json", "config/logs/renderer.log", "config/preview/../session.json"})
    EXPECT_EQ(resolve_asset_request(scope, t / "home/" + std::string(name)).status, 403) << name;
}

// The folder does not exist when it is added, so the scope cannot rely on having resolved it at
// that moment.
TEST(AssetEndpoint, AFolderThatAppearsLaterIsCovered) {
  TempDir t;
  AssetScope scope;
  scope.add(t / "config");
  write_bytes(t / "config/preview/x.html", "<p>");
  EXPECT_EQ(resolve_asset_request(scope, t / "config/preview/x.html").status, 200);
}

// A folder of the scope swapped for a link to an outside folder in a tight loop: the endpoint
// serves the inside file or refuses, never the outside one.
TEST(AssetEndpoint, SwappingAFolderForALinkNeverServesOutside) {
  TempDir t;
  write_bytes(t / "config/preview/a.html", "inside");
  write_bytes(t / "out/a.html", "outside");
  fs::create_directory_symlink(t / "out", t / "config/alt");
  AssetScope scope;
  scope.add(t / "config");
  // Keeps exchanging the real folder and the link while the loop runs, so the requested path leads
  // inside at one moment and outside at the next.
  tovrin::test::EntrySwapper swapper(t / "config/preview", t / "config/alt");
  int served = 0, wrong = 0;
  for (int i = 0; i < 3000; ++i) {
    AssetAnswer answer = resolve_asset_request(scope, t / "config/preview/a.html");
    if (answer.status != 200) continue;
    ++served;
    char buf[16] = {};
    // Reads through the descriptor in the answer and does not open the path again, since by then
    // the path may lead to the other file. The buffer has room for either text, so the comparison
    // sees the whole content.
    ssize_t n = ::read(answer.file.get(), buf, sizeof buf);
    if (std::string(buf, n > 0 ? static_cast<size_t>(n) : 0) != "inside") ++wrong;
  }
  // Without this check, a run in which each request was refused would pass and prove nothing.
  EXPECT_GT(served, 0);
  EXPECT_EQ(wrong, 0);
}

TEST(PageOrigin, UnknownAddressesFallBackToThePageShellFile) {
  // The transparent comparator lets contains take a string_view without building a string.
  std::set<std::string, std::less<>> keys = {"/index.html", "/assets/index-abc.js", "/about.html", "/guide/index.html"};
  auto exists = [&](std::string_view k) { return keys.contains(k); };
  struct Case {
    const char* path;
    const char* key;
  } cases[] = {
      {"", "/index.html"},          {"/", "/index.html"},
      {"/assets/index-abc.js", "/assets/index-abc.js"}, {"/about", "/about.html"},
      {"/guide", "/guide/index.html"}, {"/no/such/file.js", "/index.html"},
      {"assets/index-abc.js", "/assets/index-abc.js"},
  };
  // An address can match as it stands, with ".html" added, or as a folder with its index page;
  // anything else gets /index.html. A missing leading slash is supplied.
  for (const auto& c : cases) EXPECT_EQ(resolve_page_key(c.path, exists), c.key) << c.path;
  // Once even /index.html does not exist, there is no key to return.
  EXPECT_EQ(resolve_page_key("/x", [](std::string_view) { return false; }), std::nullopt);
}

TEST(PageOrigin, PolicyHasTheTenDirectivesWithTheScriptHashes) {
  // The hashes come without quotes; the policy adds them and lists the hashes after 'self' in the
  // given order.
  std::string_view hashes[] = {"sha256-AAA=", "sha256-BBB="};
  EXPECT_EQ(content_security_policy(hashes),
            "default-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB='; "
            "style-src 'self' 'unsafe-inline' asset://localhost; "
            "img-src 'self' asset://localhost data: blob: https: http:; font-src 'self' data: asset://localhost; "
            "connect-src 'self' asset://localhost; frame-src 'self' asset://localhost; object-src 'none'; "
            "base-uri 'self'; form-action 'none'");
}
