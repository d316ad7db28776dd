// The sibling steps' state: one step at a time, and the last folder listing the host answered.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { parentPath } from '@/lib/paths'
import { listSiblingFiles } from '@/native'

export const useSiblingNavStore = defineStore('siblingNav', () => {
  // One step at a time; presses during a step are ignored.
  const busy = ref(false)
  // The last answer, for one folder and tab kind. Paths compare exactly: on this system a.md and
  // A.md are two files.
  let cacheKey: string | null = null
  let cached: string[] = []

  async function fetch(path: string, key: string): Promise<string[]> {
    try {
      const list = await listSiblingFiles(path)
      cacheKey = key
      cached = list
      return list
    } catch {
      return []
    }
  }

  async function siblingsOf(path: string, kind: string, fresh: boolean): Promise<string[]> {
    const key = `${parentPath(path)}\0${kind}`
    if (!fresh && key === cacheKey) return cached
    return fetch(path, key)
  }

  return { busy, siblingsOf }
})
