/*
 * Fills and searches the table of commands. build adds entries one by one through add and stops at
 * the first refusal, so a caller gets a complete table or an error text.
 */
#include "lib/core/command_entry.hpp"

#include <fmt/format.h>

namespace tovrin {
namespace {

// OnPool keeps its work in prepare and the other two forms in run, so the member is chosen at
// compile time; an empty std::function counts as no work.
bool has_work(const CommandEntry& entry) {
  return std::visit(
      [](const auto& where) {
        if constexpr (requires { where.prepare; }) return static_cast<bool>(where.prepare);
        else return static_cast<bool>(where.run);
      },
      entry.where);
}

}  // namespace

std::expected<CommandTable, std::string> CommandTable::build(std::vector<CommandEntry> entries) {
  CommandTable table;
  for (auto& entry : entries)
    if (auto added = table.add(std::move(entry)); !added) return std::unexpected(added.error());
  return table;
}

std::expected<void, std::string> CommandTable::add(CommandEntry entry) {
  if (entry.name.empty()) return std::unexpected("a command entry without a name");
  if (!has_work(entry)) return std::unexpected(fmt::format("command {} has nothing to run", entry.name));
  if (entries_.contains(entry.name)) return std::unexpected(fmt::format("command {} is registered twice", entry.name));
  // Copied first, because the entry is moved into the map together with its own name.
  std::string name = entry.name;
  entries_.emplace(std::move(name), std::move(entry));
  return {};
}

// The pointer stays valid while further entries are added, since a std::map does not move its
// elements.
const CommandEntry* CommandTable::find(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace tovrin
