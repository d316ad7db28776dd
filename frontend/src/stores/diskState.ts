// What the page knows about the files behind its tabs: the application's own writes still in
// flight and the last modification time seen of each file. The external-change watcher reads it,
// so that the application's own writes are never taken for another program's.
import { defineStore } from 'pinia'

export const useDiskStateStore = defineStore('diskState', () => {
  const writing = new Map<string, number>()
  const seenMtime = new Map<string, number>()

  function isWriting(tabId: string): boolean {
    return (writing.get(tabId) ?? 0) > 0
  }

  // Runs one write of the tab's file; the modification time it produced counts as seen.
  async function track<T extends { mtimeMs: number }>(tabId: string, write: () => Promise<T>): Promise<T> {
    writing.set(tabId, (writing.get(tabId) ?? 0) + 1)
    try {
      const result = await write()
      seenMtime.set(tabId, result.mtimeMs)
      return result
    } finally {
      const left = (writing.get(tabId) ?? 1) - 1
      if (left > 0) writing.set(tabId, left)
      else writing.delete(tabId)
    }
  }

  const lastSeen = (tabId: string): number | undefined => seenMtime.get(tabId)
  const remember = (tabId: string, mtimeMs: number): void => void seenMtime.set(tabId, mtimeMs)

  return { isWriting, track, lastSeen, remember }
})
