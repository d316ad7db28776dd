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
  let symbolsRunning: Promise<void> | null = null

  // Asked as soon as a picker shows: its trigger may name a symbol font.
  function loadSymbolFamilies(): Promise<void> {
    symbolsRunning ??= listSymbolFonts()
      .then(names)
      .catch(() => [] as string[])
      .then((symbols) => void (symbolFamilies.value = new Set(symbols)))
    return symbolsRunning
  }

  function loadSystemFonts(): Promise<string[]> {
    if (families.value) return Promise.resolve(families.value)
    running ??= Promise.all([
      listSystemFonts()
        .then((list) => names(list).filter((name) => !name.startsWith('@')))
        .catch(() => [] as string[]),
      loadSymbolFamilies(),
    ]).then(([all]) => (families.value = all))
    return running
  }

  return { families, symbolFamilies, loadSymbolFamilies, loadSystemFonts }
})
