// The page calls the host through one list of commands (`frontend/src/lib/hostCommands.ts`, which
// types their arguments and answers): its names are exactly the names of the host's command
// table, and the page sends no other name, so a command renamed or dropped on one side only fails
// here. The page tests' fake host answers by copies of host tables
// (`frontend/src/testing/hostRules.json`), which are held to the host's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <span>
#include <string>

#include "commands/command_table.hpp"
#include "commands/image_cmd.hpp"
#include "services/files/file_kinds.hpp"
#include "services/files/natural_order.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using tovrin::Json;

const fs::path kPage = fs::path(TOVRIN_FIXTURES).parent_path().parent_path() / "frontend" / "src";

std::set<std::string> matches(const std::string& text, const std::regex& pattern) {
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
    names.insert((*it)[1].str());
  return names;
}

// The entries of the list: one `name: Command<` line each.
std::set<std::string> listed_names(const std::string& text) {
  static const std::regex entry(R"(\n\s+([a-z_]+): Command<)");
  return matches(text, entry);
}

// The first argument of every `callNative('name', ...)`, `callHost('name', ...)` and
// `invoke('name', ...)` in `text` (a type argument between the name of the call and its
// parenthesis is allowed).
std::set<std::string> called_names(const std::string& text) {
  static const std::regex call(R"((?:callNative|callHost|invoke)(?:<[^(]*>)?\(\s*'([a-z_]+)')");
  return matches(text, call);
}

// The names the page's own code (its tests left out) calls by.
std::set<std::string> page_called_names() {
  std::string text;
  for (const auto& entry : fs::recursive_directory_iterator(kPage)) {
    const std::string name = entry.path().filename().string();
    const std::string ext = entry.path().extension().string();
    if ((ext == ".ts" || ext == ".vue") && name.find(".test.") == std::string::npos &&
        entry.path().string().find("/testing/") == std::string::npos)
      text += tovrin::test::read_bytes(entry.path());
  }
  return called_names(text);
}

std::string listed(const std::set<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += " " + name;
  return out;
}

Json object_of(std::span<const tovrin::ExtensionKind> table) {
  Json out = Json::object();
  for (const auto& row : table) out[std::string(row.ext)] = std::string(row.kind);
  return out;
}

}  // namespace

TEST(CommandNames, ThePagesListHoldsExactlyTheNamesOfTheHostTable) {
  std::set<std::string> host;
  for (const auto& entry : tovrin::all_command_entries()) host.insert(entry.name);
  const std::set<std::string> page = listed_names(tovrin::test::page_source("lib/hostCommands.ts"));
  ASSERT_FALSE(page.empty()) << "no entry found in " << kPage / "lib/hostCommands.ts";

  std::set<std::string> only_page, only_host;
  for (const auto& name : page)
    if (!host.contains(name)) only_page.insert(name);
  for (const auto& name : host)
    if (!page.contains(name)) only_host.insert(name);
  EXPECT_TRUE(only_page.empty()) << "in the page's list, unknown to the host:" << listed(only_page);
  EXPECT_TRUE(only_host.empty()) << "in the host's table, not in the page's list:" << listed(only_host);
}

TEST(CommandNames, ThePageCallsOnlyNamesOfItsList) {
  const std::set<std::string> list = listed_names(tovrin::test::page_source("lib/hostCommands.ts"));
  const std::set<std::string> called = page_called_names();
  ASSERT_FALSE(called.empty()) << "no call found under " << kPage;
  std::set<std::string> unlisted;
  for (const auto& name : called)
    if (!list.contains(name)) unlisted.insert(name);
  EXPECT_TRUE(unlisted.empty()) << "called by the page, not in its list:" << listed(unlisted);
}

TEST(CommandNames, ReadsEachFormOfACallAndOfAnEntry) {
  const std::string calls = R"(
    export const a = (path: string) => callNative<ReadFileResult>('read_file', { path })
    export const b = () => callNative(
      'probe_preview_kind', {})
    minimize: (): Promise<null> => callHost('window_minimize'),
    await invoke('bench_echo')
    const notACall = 'other_name'
  )";
  EXPECT_EQ(called_names(calls), (std::set<std::string>{"bench_echo", "probe_preview_kind", "read_file", "window_minimize"}));
  const std::string list = R"(
export interface HostCommands {
  read_file: Command<{ path: string }, ReadFileResult>
  write_file_atomic: Command<
    { path: string },
    WriteResult
  >
  // open_url: Command<{ url: string }, null>
}
type NoArgs = Record<string, never>
)";
  EXPECT_EQ(listed_names(list), (std::set<std::string>{"read_file", "write_file_atomic"}));
}

TEST(FakeHostRules, TheFakesCopiesOfHostTablesAreTheHosts) {
  const Json rules = Json::parse(tovrin::test::page_source("testing/hostRules.json"));
  EXPECT_EQ(rules.at("previewExtensions"), object_of(tovrin::preview_extensions()));
  EXPECT_EQ(rules.at("siblingGroups"), object_of(tovrin::sibling_groups()));
  Json images = Json::array();
  for (std::string_view ext : tovrin::pasted_image_extensions()) images.push_back(std::string(ext));
  EXPECT_EQ(rules.at("pastedImageExtensions"), images);
}
