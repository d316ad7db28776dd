// Pure views of a workspace tree: the name filter, the rows on screen, its folders and the
// texts of the size and time columns.
import { isPreviewKind } from '@/lib/docKinds'
import type { TreeNode } from '@/lib/hostTypes'
import { lastSegment } from './paths'

// The root's children under a name filter (lowercased substring): a matching file stays, a
// matching folder stays whole, another folder stays with its remaining children when any remain.
export function filterForest(children: readonly TreeNode[], text: string): TreeNode[] {
  const needle = text.trim().toLowerCase()
  if (!needle) return [...children]
  const keep = (node: TreeNode): TreeNode | null => {
    if (node.name.toLowerCase().includes(needle)) return node
    if (node.kind !== 'dir' || !node.children) return null
    const kept = node.children.map(keep).filter((n): n is TreeNode => n !== null)
    return kept.length > 0 ? { ...node, children: kept } : null
  }
  return children.map(keep).filter((n): n is TreeNode => n !== null)
}

export interface TreeRow {
  node: TreeNode
  // 0 for the root's children.
  depth: number
}

// The rows of the tree in screen order: each node, then the children of open folders.
export function visibleRows(forest: readonly TreeNode[], expanded: ReadonlySet<string>): TreeRow[] {
  const out: TreeRow[] = []
  const stack: TreeRow[] = []
  for (let i = forest.length - 1; i >= 0; i--) stack.push({ node: forest[i], depth: 0 })
  while (stack.length > 0) {
    const row = stack.pop()!
    out.push(row)
    const { node, depth } = row
    if (node.kind !== 'dir' || !node.children || !expanded.has(node.path)) continue
    for (let i = node.children.length - 1; i >= 0; i--) stack.push({ node: node.children[i], depth: depth + 1 })
  }
  return out
}

// Every folder path of a tree, the node itself included.
export function folderPaths(node: TreeNode): string[] {
  const out: string[] = []
  const stack = [node]
  while (stack.length > 0) {
    const current = stack.pop()!
    if (current.kind !== 'dir') continue
    out.push(current.path)
    if (current.children) for (const child of current.children) if (child.kind === 'dir') stack.push(child)
  }
  return out
}

const UNITS = ['KB', 'MB', 'GB'] as const

// 1023 B, 1 KB, 1.5 KB, 100 KB, 2.3 GB; empty for a missing or negative size.
export function formatSize(size: number | null | undefined): string {
  if (typeof size !== 'number' || !Number.isFinite(size) || size < 0) return ''
  if (size < 1024) return `${Math.round(size)} B`
  let value = size / 1024
  let unit = 0
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024
    unit++
  }
  const shown = value >= 100 ? Math.round(value) : Math.round(value * 10) / 10
  return `${shown} ${UNITS[unit]}`
}

const pad = (n: number) => String(n).padStart(2, '0')
const dateText = (d: Date) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`
const clockText = (d: Date) => `${pad(d.getHours())}:${pad(d.getMinutes())}`

// HH:MM today, MM-DD HH:MM this year, else YYYY-MM-DD (local time); empty when not positive.
export function formatMtime(ms: number | null | undefined, now: Date = new Date()): string {
  if (typeof ms !== 'number' || !Number.isFinite(ms) || ms <= 0) return ''
  const d = new Date(ms)
  if (d.getFullYear() !== now.getFullYear()) return dateText(d)
  if (d.getMonth() === now.getMonth() && d.getDate() === now.getDate()) return clockText(d)
  return `${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${clockText(d)}`
}

// The tooltip of a file row: the name, then the full time and the size when known.
export function fileRowTip(node: TreeNode): string {
  const parts = [node.name]
  const ms = node.mtimeMs
  if (typeof ms === 'number' && Number.isFinite(ms) && ms > 0) {
    const d = new Date(ms)
    parts.push(`${dateText(d)} ${clockText(d)}`)
  }
  const size = formatSize(node.size)
  if (size) parts.push(size)
  return parts.join(' · ')
}

// The node of `path` in the tree, or null.
export function findNode(node: TreeNode | null, path: string): TreeNode | null {
  const stack = node ? [node] : []
  while (stack.length > 0) {
    const current = stack.pop()!
    if (current.path === path) return current
    if (current.children) stack.push(...current.children)
  }
  return null
}

// The extension for a new file's default name, from the active document: its own extension,
// else one by its kind; ".md" without a document or for a preview.
export function newFileExtension(tab: { path: string | null; draftPath: string | null; kind: string } | null): string {
  if (!tab || isPreviewKind(tab.kind)) return '.md'
  const path = tab.path ?? tab.draftPath ?? ''
  const name = path ? lastSegment(path) : ''
  const dot = name.lastIndexOf('.')
  if (dot > 0 && dot < name.length - 1) return name.slice(dot)
  const byKind: Record<string, string> = { qd: '.qd', html: '.html', svg: '.svg', code: '.txt', text: '.txt' }
  return byKind[tab.kind] ?? '.md'
}

// The path relative to the root for Copy Relative Path; the whole path outside the root.
export function relativeToRoot(root: string, path: string, sep: string): string {
  const prefix = root.endsWith(sep) ? root : root + sep
  return path.startsWith(prefix) ? path.slice(prefix.length) : path
}
