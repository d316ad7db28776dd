// The page calls the host by name: the names its wrappers send (the commands in
// `frontend/src/native/commands.ts`, the window operations in `frontend/src/shell/`) are exactly
// the names of the host's command table, so a command renamed or dropped on one side only fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "commands/command_table.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kPage = fs::path(TOVRIN_FIXTURES).parent_path().parent_path() / "frontend" / "src";

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first argument of every `callNative('name', ...)` and `invoke('name', ...)` in `text`
// (a type argument between the name of the call and its parenthesis is allowed).
std::set<std::string> called_names(const std::string& text) {
  static const std::regex call(R"((?:callNative|invoke)(?:<[^(]*>)?\(\s*'([a-z_]+)')");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it)
    names.insert((*it)[1].str());
  return names;
}

std::set<std::string> page_names() {
  std::string text = read_text(kPage / "native" / "commands.ts");
  for (const auto& entry : fs::directory_iterator(kPage / "shell")) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".ts" && name.find(".test.") == std::string::npos) text += read_text(entry.path());
  }
  return called_names(text);
}

}  // namespace

TEST(CommandNames, ThePageSendsExactlyTheNamesOfTheHostTable) {
  std::set<std::string> host;
  for (const auto& entry : tovrin::all_command_entries()) host.insert(entry.name);
  const std::set<std::string> page = page_names();
  ASSERT_FALSE(page.empty()) << "no call found under " << kPage;

  std::set<std::string> only_page, only_host;
  for (const auto& name : page)
    if (!host.contains(name)) only_page.insert(name);
  for (const auto& name : host)
    if (!page.contains(name)) only_host.insert(name);
  auto listed = [](const std::set<std::string>& names) {
    std::string out;
    for (const auto& name : names) out += " " + name;
    return out;
  };
  EXPECT_TRUE(only_page.empty()) << "sent by the page, unknown to the host:" << listed(only_page);
  EXPECT_TRUE(only_host.empty()) << "in the host's table, never sent by the page:" << listed(only_host);
}

TEST(CommandNames, ReadsEachFormOfACall) {
  const std::string text = R"(
    export const a = (path: string) => callNative<ReadFileResult>('read_file', { path })
    export const b = () => callNative<PreviewKind | null>(
      'probe_preview_kind', {})
    minimize: (): Promise<void> => invoke('window_minimize'),
    const notACall = 'other_name'
  )";
  EXPECT_EQ(called_names(text), (std::set<std::string>{"probe_preview_kind", "read_file", "window_minimize"}));
}
