// Names and targets of the picker's save and create modes, and its file filter.
import { isWindowsPath, joinFsPath } from './paths'

export const INVALID_NAME_CHARS = ['\\', '/', ':', '*', '?', '"', '<', '>', '|'] as const

const bareExt = (ext: string) => ext.replace(/^\./, '')

// A full stop followed by characters other than separators at the end.
const hasExtension = (name: string) => /\.[^.\\/]+$/.test(name)

// The typed name, with "." and `ext` appended when it has no extension of its own.
export function effectiveSaveName(typed: string, ext: string): string {
  const name = typed.trim()
  const wanted = bareExt(ext)
  if (!name || !wanted || hasExtension(name)) return name
  return `${name}.${wanted}`
}

export function isInvalidFileName(typed: string): boolean {
  return INVALID_NAME_CHARS.some((c) => typed.includes(c))
}

// The current folder joined with the name; the folder alone for an empty name; "" without a folder.
export function pickerTarget(folder: string, name: string): string {
  if (!folder) return ''
  return name ? joinFsPath(folder, name) : folder
}

// The part after the last full stop (with no separator in it), lowercased; "" when none.
function extensionOf(name: string): string {
  const match = /\.([^.\\/]*)$/.exec(name)
  return match ? match[1].toLowerCase() : ''
}

// Whether a file passes the `exts` filter (every file without one).
export function passesExtFilter(name: string, exts: readonly string[]): boolean {
  if (exts.length === 0) return true
  const wanted = exts.map((e) => bareExt(e).toLowerCase())
  return wanted.includes(extensionOf(name))
}

// Paths compared as the picker marks its current place and chosen file: trailing separators
// ignored; Windows paths also without letter case and with "/" read as "\".
export function samePickerPath(a: string, b: string): boolean {
  const norm = (p: string) => {
    const bare = p.length > 1 ? p.replace(/[\\/]+$/, '') : p
    return isWindowsPath(p) ? bare.replaceAll('/', '\\').toLowerCase() : bare
  }
  return norm(a) === norm(b)
}
