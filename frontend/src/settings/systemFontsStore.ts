// The system's font families for the font picker, and those of them that cannot draw their own
// name (symbol fonts): one host call each per page load, shared by every caller; a failed call
// gives an empty list that stays until the page reloads.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { listSymbolFonts, listSystemFonts } from '@/native'

const names = (list: unknown): string[] => (Array.isArray(list) ? list.filter((n): n is string => typeof n === 'string') : [])

export const useSystemFontsStore = defineStore('systemFonts', () => {
  const families = ref<string[] | null>(null)
  const symbolFamilies = ref<ReadonlySet<string>>(new Set())
  let running: Promise<string[]> | null = null

  function loadSystemFonts(): Promise<string[]> {
    if (families.value) return Promise.resolve(families.value)
    running ??= Promise.all([
      listSystemFonts()
        .then((list) => names(list).filter((name) => !name.startsWith('@')))
        .catch(() => [] as string[]),
      listSymbolFonts()
        .then(names)
        .catch(() => [] as string[]),
    ]).then(([all, symbols]) => {
      symbolFamilies.value = new Set(symbols)
      return (families.value = all)
    })
    return running
  }

  return { families, symbolFamilies, loadSystemFonts }
})
