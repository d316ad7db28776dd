// Statistics of the workspace tree for the desk: counts by group, the seven-day change chart,
// the streak and the newest files. The walk stops after 60,000 nodes.
import { fileCategory } from '@/lib/fileCategory'
import type { TreeNode } from '@/lib/hostTypes'
import { extOf } from './badges'

export const STATS_NODE_CAP = 60_000
const DAY_MS = 86_400_000
const RECENT_MAX = 8

export interface RecentChange {
  name: string
  path: string
  mtimeMs: number
}

export interface WorkspaceStats {
  files: number
  bytes: number
  md: number
  qd: number
  code: number
  other: number
  days: number[]
  weekTotal: number
  streak: number
  recent: RecentChange[]
  truncated: boolean
}

const midnightOf = (ms: number) => {
  const d = new Date(ms)
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime()
}

export function workspaceStats(tree: TreeNode | null, now: number = Date.now()): WorkspaceStats {
  const stats: WorkspaceStats = {
    files: 0, bytes: 0, md: 0, qd: 0, code: 0, other: 0,
    days: [0, 0, 0, 0, 0, 0, 0], weekTotal: 0, streak: 0, recent: [], truncated: false,
  }
  if (!tree) return stats
  const today = new Date(now)
  const start = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 6).getTime()
  const stack: TreeNode[] = [tree]
  let visited = 0
  while (stack.length > 0) {
    const node = stack.pop()!
    if (++visited > STATS_NODE_CAP) {
      stats.truncated = true
      break
    }
    if (node.kind === 'dir') {
      if (node.children) for (const child of node.children) stack.push(child)
      continue
    }
    stats.files++
    stats.bytes += node.size ?? 0
    const category = fileCategory(node.name)
    if (extOf(node.name) === 'qd') stats.qd++
    else if (category === 'md') stats.md++
    else if (category === 'code' || category === 'text') stats.code++
    else stats.other++
    const mtime = node.mtimeMs
    if (mtime == null) continue
    if (mtime >= start) {
      // Rounded, so a day of 23 or 25 hours (a clock change) still lands on its index.
      const index = Math.round((midnightOf(mtime) - start) / DAY_MS)
      if (index >= 0 && index <= 6) stats.days[index]++
    }
    addRecent(stats.recent, { name: node.name, path: node.path, mtimeMs: mtime })
  }
  stats.weekTotal = stats.days.reduce((a, b) => a + b, 0)
  for (let i = 6; i >= 0 && stats.days[i] > 0; i--) stats.streak++
  return stats
}

// Keeps the newest eight, newest first.
function addRecent(recent: RecentChange[], entry: RecentChange): void {
  if (recent.length >= RECENT_MAX && entry.mtimeMs <= recent[recent.length - 1].mtimeMs) return
  let at = recent.findIndex((r) => r.mtimeMs < entry.mtimeMs)
  if (at < 0) at = recent.length
  recent.splice(at, 0, entry)
  if (recent.length > RECENT_MAX) recent.pop()
}

// 512 B, 12 KB, 1.5 MB, 2.0 GB.
export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`
  if (bytes < 1024 ** 2) return `${Math.floor(bytes / 1024)} KB`
  if (bytes < 1024 ** 3) return `${(bytes / 1024 ** 2).toFixed(1)} MB`
  return `${(bytes / 1024 ** 3).toFixed(1)} GB`
}

export const groupDigits = (n: number): string => n.toLocaleString('zh-CN')

export interface BarSegment {
  group: 'md' | 'qd' | 'code' | 'other'
  count: number
  width: string
}

// The composition bar: each group with files as wide as its share, less its part of the 2 px gaps.
export function compositionBar(stats: WorkspaceStats): BarSegment[] {
  const groups = (['md', 'qd', 'code', 'other'] as const).filter((g) => stats[g] > 0)
  const gap = groups.length > 0 ? ((groups.length - 1) * 2) / groups.length : 0
  return groups.map((group) => ({
    group,
    count: stats[group],
    width: `calc(${((stats[group] / stats.files) * 100).toFixed(3)}% - ${gap.toFixed(3)}px)`,
  }))
}

// A bar's height in percent: 4 for none, else 12 + its share of the largest day × 88.
export function barHeight(count: number, days: readonly number[]): number {
  if (count === 0) return 4
  return 12 + (count / Math.max(1, ...days)) * 88
}
