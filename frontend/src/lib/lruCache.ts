// A map that keeps the most recently used entries up to a limit.

export interface LruCache<V> {
  get(key: string): V | undefined
  set(key: string, value: V): void
  clear(): void
}

export function createLruCache<V>(limit: number): LruCache<V> {
  const entries = new Map<string, V>()
  return {
    get(key) {
      const value = entries.get(key)
      if (value !== undefined) {
        entries.delete(key)
        entries.set(key, value)
      }
      return value
    },
    set(key, value) {
      entries.delete(key)
      entries.set(key, value)
      if (entries.size > limit) entries.delete(entries.keys().next().value!)
    },
    clear: () => entries.clear(),
  }
}
