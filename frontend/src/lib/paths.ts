// Path helpers for paths the host gives the page. A path beginning with "/" is POSIX (a
// backslash is an ordinary character there); otherwise a drive letter with a colon, or a
// backslash anywhere, makes it a Windows path.

export function isWindowsPath(path: string): boolean {
  if (path.startsWith('/')) return false
  return /^[A-Za-z]:/.test(path) || path.includes('\\')
}

export function separatorOf(path: string): '\\' | '/' {
  return isWindowsPath(path) ? '\\' : '/'
}

export function joinFsPath(base: string, name: string): string {
  if (!base) return name
  if (!name) return base
  if (base.endsWith('\\') || base.endsWith('/')) return base + name
  return base + separatorOf(base) + name
}

// Joins a "/"-separated relative path onto a native base path.
export function joinNativePath(base: string, relative: string): string {
  if (!base) return relative
  return joinFsPath(base, isWindowsPath(base) ? relative.replaceAll('/', '\\') : relative)
}

// True when `path` is `root` or lies under it; case-sensitive. Windows paths are compared
// with "\" for both separators.
export function isPathInside(root: string, path: string): boolean {
  if (!root || !path) return false
  const sep = separatorOf(root)
  const norm = (p: string) => (sep === '\\' ? p.replaceAll('/', '\\') : p)
  let r = norm(root)
  while (r.endsWith(sep)) r = r.slice(0, -1)
  const p = norm(path)
  return p === r || p.startsWith(r + sep)
}

// The index of the last separator: "/" in a POSIX path, "\" or "/" in a Windows path.
function lastSeparator(path: string): number {
  const slash = path.lastIndexOf('/')
  return isWindowsPath(path) ? Math.max(slash, path.lastIndexOf('\\')) : slash
}

// The last segment of a path; the whole path when that segment is empty.
export function lastSegment(path: string): string {
  return path.slice(lastSeparator(path) + 1) || path
}

// The path without its last segment ("" when it has no separator).
export function parentPath(path: string): string {
  const cut = lastSeparator(path)
  return cut < 0 ? '' : path.slice(0, cut)
}

// `path` moved from `from` to `to`: `to` when it is `from`, `to` + the rest when it lies under
// `from` (whole components, so /w/ab is not under /w/a), else unchanged.
export function remapPath(path: string, from: string, to: string, sep: string = separatorOf(from)): string {
  if (path === from) return to
  return path.startsWith(from + sep) ? to + path.slice(from.length) : path
}

// The path with its last segment replaced by `name`.
export function withLastSegment(path: string, name: string): string {
  return path.slice(0, lastSeparator(path) + 1) + name
}

// The folder that holds `path` (trailing separators ignored); a drive or the system root keeps
// its separator ("C:\", "/"); null when the path has no separator.
export function parentFolder(path: string): string | null {
  let trimmed = path
  while (trimmed.length > 1 && /[\\/]$/.test(trimmed) && !/^[A-Za-z]:[\\/]$/.test(trimmed)) trimmed = trimmed.slice(0, -1)
  const cut = lastSeparator(trimmed)
  if (cut < 0 || trimmed.length <= 1) return null
  if (cut === 0) return trimmed.slice(0, 1)
  if (cut === 2 && trimmed[1] === ':') return trimmed.slice(0, 3)
  return trimmed.slice(0, cut)
}
