#pragma once
// Access below the authorised folders that cannot be raced.
//
// An authorised folder is kept open (`KeptRoot`). A checked path is an `AllowedPath`: the kept
// folder plus the remainder of the path's canonical form below it, which has no links. Every
// access opens from the kept folder by that remainder with openat2(RESOLVE_BENEATH |
// RESOLVE_NO_SYMLINKS), and later steps use *at calls relative to what was opened, so a
// component swapped for a link after the check makes the access fail (ELOOP / EXDEV), which
// `AllowedPath::error` answers as the denial. Nothing below an authorised folder is opened
// again by name after a check.
#include <sys/types.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/error/app_error.hpp"
#include "lib/fs/file_stat.hpp"
#include "lib/fs/unique_fd.hpp"

namespace tovrin {

// openat2 below `dir`: `below` must stay inside it and no component may be a link.
// O_CLOEXEC is always added. The failure is the errno value.
std::expected<UniqueFd, int> open_beneath(int dir, const std::string& below, int flags, mode_t mode = 0);

class AllowedPath;

// An authorised folder (or a single authorised file) and the descriptor it was opened with.
struct KeptRoot {
  std::string path;                      // canonical
  std::shared_ptr<const UniqueFd> dir;   // O_PATH | O_DIRECTORY: the folder, or the folder holding a file root
  std::string file_name;                 // a file root: its name inside `dir`; empty for a folder

  // Opens the canonical path's folder (or a file's folder) without following any link; none
  // when that fails.
  static std::optional<KeptRoot> open(const std::string& canonical);
  // This root, reopened when its path now names another folder than the one kept (the folder
  // was replaced, for example deleted and made again); itself otherwise.
  KeptRoot current() const;
  // The handle to `canonical`, which lies under `path`; `given` is the caller's text.
  AllowedPath path_to(std::string given, const std::string& canonical) const;
};

// One entry of a folder listing; `stat` does not follow a link.
struct DirEntry {
  std::string name;
  FileStat stat;
};

// The folder that holds an entry, open for *at calls (and fsync), and the entry's name in it.
struct OpenedParent {
  UniqueFd dir;
  std::string name;
};

class AllowedPath {
 public:
  AllowedPath(std::string given, std::string canonical, std::shared_ptr<const UniqueFd> base, std::string below);

  // The path as the caller passed it: what messages quote and answers carry.
  const std::string& given() const { return given_; }
  // The checked canonical path (links resolved); a new entry ends in its name as written.
  const std::string& canonical() const { return canonical_; }
  // The kept folder and the link-free remainder below it ("." for the folder itself).
  int base_fd() const { return base_->get(); }
  const std::string& below() const { return below_; }

  // The entry itself (a link there is refused: O_NOFOLLOW comes with the resolve flags).
  std::expected<UniqueFd, int> open(int flags, mode_t mode = 0) const;
  std::expected<FileStat, int> stat() const;
  // The path of the entry as opened here, as the system names it now: what a program handed
  // the entry by path gets, so that it is the entry that was checked.
  std::expected<std::string, int> opened_path() const;
  // The entries of a folder, "." and ".." left out, in the order the system gives them.
  std::expected<std::vector<DirEntry>, int> list() const;
  std::expected<void, int> make_dir(mode_t mode = 0777) const;
  // Removes a file, a link or an empty folder, relative to the opened parent.
  std::expected<void, int> remove() const;
  // EINVAL for an authorised folder itself (its parent lies outside).
  std::expected<OpenedParent, int> open_parent() const;
  // An entry of this folder by one name as bytes (not empty, ".", ".." or containing "/");
  // the child's given() joins this one's with the name's bridge form.
  std::optional<AllowedPath> child(std::string_view name) const;

  // The command error for a failed access: a link met on the way (ELOOP, EXDEV) is the denial
  // quoting given(); everything else as app_error_from_io.
  AppError error(int err) const;

 private:
  std::string given_;
  std::string canonical_;
  std::shared_ptr<const UniqueFd> base_;
  std::string below_;
};

// Renames `from` onto `to` relative to their opened parents; with `replace` false an existing
// `to` fails with EEXIST.
std::expected<void, int> rename_allowed(const AllowedPath& from, const AllowedPath& to, bool replace);

// The denial of the authorisation check, quoting the path as the caller passed it.
AppError path_denied(std::string_view given);

}  // namespace tovrin
