// The recent files, newest first.
import type { RecentFile } from '@/lib/appSettings'

export function newestFirst(files: readonly RecentFile[]): RecentFile[] {
  return [...files].sort((a, b) => b.openedAtMs - a.openedAtMs)
}
