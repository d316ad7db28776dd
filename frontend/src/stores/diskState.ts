// What the page knows about the files behind its tabs: the application's own writes still in
// flight and the last state seen of each file (as read or written by the application). The
// external-change watcher and the save in place read it, so that the application's own writes
// are never taken for another program's and another program's are never written over unseen.
import { defineStore } from 'pinia'

// The state of a file as the application last read or wrote it: what a save sends the host as
// the state it expects to overwrite.
export interface SeenFile {
  mtimeMs: number
  size: number
  hash?: string
}

export const useDiskStateStore = defineStore('diskState', () => {
  const writing = new Map<string, number>()
  const seen = new Map<string, SeenFile>()
  const queues = new Map<string, Promise<unknown>>()

  function isWriting(tabId: string): boolean {
    return (writing.get(tabId) ?? 0) > 0
  }

  const remember = (tabId: string, file: SeenFile): void =>
    void seen.set(tabId, { mtimeMs: file.mtimeMs, size: file.size, hash: file.hash })

  // Runs one write to the tab's file; the state it produced counts as seen.
  async function track<T extends SeenFile>(tabId: string, write: () => Promise<T>): Promise<T> {
    writing.set(tabId, (writing.get(tabId) ?? 0) + 1)
    try {
      const result = await write()
      remember(tabId, result)
      return result
    } finally {
      const left = (writing.get(tabId) ?? 1) - 1
      if (left > 0) writing.set(tabId, left)
      else writing.delete(tabId)
    }
  }

  // Runs `task` after every earlier task of the same tab has ended: a save's look at the disk
  // then never sees the application's own write half done.
  function serial<T>(tabId: string, task: () => Promise<T>): Promise<T> {
    const before = queues.get(tabId) ?? Promise.resolve()
    const run = before.then(task, task)
    const settled = run.catch(() => undefined)
    queues.set(tabId, settled)
    void settled.then(() => {
      if (queues.get(tabId) === settled) queues.delete(tabId)
    })
    return run
  }

  const lastSeen = (tabId: string): SeenFile | undefined => seen.get(tabId)

  return { isWriting, track, serial, lastSeen, remember }
})
