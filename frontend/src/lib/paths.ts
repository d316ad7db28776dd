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

// `relative` ("/"-separated, possibly with "." and ".." segments) resolved lexically against the
// folder `base`: the result has no "." or ".." segment, and ".." never climbs above the root
// (the system root, or a drive). Links are not looked at: the host checks what the path names.
export function resolveRelativePath(base: string, relative: string): string {
  const joined = joinNativePath(base, relative)
  const sep = separatorOf(joined)
  const drive = sep === '\\' ? (/^[A-Za-z]:/.exec(joined)?.[0] ?? '') : ''
  const absolute = drive ? /^[A-Za-z]:[\\/]/.test(joined) : joined.startsWith('/')
  const parts: string[] = []
  for (const part of joined.slice(drive.length).split(sep === '\\' ? /[\\/]/ : '/')) {
    if (part === '' || part === '.') continue
    if (part === '..') {
      if (parts.length > 0 && parts[parts.length - 1] !== '..') parts.pop()
      else if (!absolute) parts.push(part)
      continue
    }
    parts.push(part)
  }
  return drive + (absolute ? sep : '') + parts.join(sep)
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

// The last segment of a path (the one rule for a path's name); the whole path when that
// segment is empty.
export function lastSegment(path: string): string {
  return path.slice(lastSeparator(path) + 1) || path
}

// The folder that holds `path`: the path without its last segment, where a drive or the system
// root keeps its separator ("C:\", "/"); "" when the path has no separator or is a root itself.
export function parentPath(path: string): string {
  const cut = lastSeparator(path)
  if (cut < 0) return ''
  const root = cut === 0 ? 1 : cut === 2 && /^[A-Za-z]:/.test(path) ? 3 : 0
  if (root) return path.length > root ? path.slice(0, root) : ''
  return path.slice(0, cut)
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

// A name or path in the host's bridge form (a name that is not valid UTF-8 carries each of its
// bytes as U+FFFD and two lowercase hexadecimal digits), as it is shown: read back to bytes and
// decoded as UTF-8, so each invalid byte shows as a replacement character.
export function displayName(text: string): string {
  if (!text.includes('\uFFFD')) return text
  const bytes: number[] = []
  const encoder = new TextEncoder()
  for (let i = 0; i < text.length; ) {
    const hex = text.slice(i + 1, i + 3)
    if (text[i] === '\uFFFD' && /^[0-9a-f]{2}$/.test(hex)) {
      bytes.push(parseInt(hex, 16))
      i += 3
      continue
    }
    const ch = String.fromCodePoint(text.codePointAt(i)!)
    bytes.push(...encoder.encode(ch))
    i += ch.length
  }
  return new TextDecoder().decode(new Uint8Array(bytes))
}

// Control characters (C0, DEL, C1) and the bidirectional marks, embeddings, overrides and
// isolates are shown as "\u{hex}", as the host's log writes them: a name cannot reorder or hide
// what is shown around it (an override would make "txt.exe" read as "exe.txt").
const SHOWN_ESCAPED = /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g

export function escapeControls(text: string): string {
  return text.replace(SHOWN_ESCAPED, (c) => `\\u{${c.codePointAt(0)!.toString(16)}}`)
}

// A document's name as its tab shows it.
export function tabTitleText(title: string): string {
  return escapeControls(displayName(title))
}
