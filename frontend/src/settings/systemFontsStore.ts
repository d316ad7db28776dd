// The system's font families for the font picker: one host call per page load, shared by every
// caller; a failed call gives an empty list that stays until the page reloads.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { listSystemFonts } from '@/native'

export const useSystemFontsStore = defineStore('systemFonts', () => {
  const families = ref<string[] | null>(null)
  let running: Promise<string[]> | null = null

  function loadSystemFonts(): Promise<string[]> {
    if (families.value) return Promise.resolve(families.value)
    running ??= listSystemFonts()
      .then((names) => names.filter((name) => typeof name === 'string' && !name.startsWith('@')))
      .catch(() => [] as string[])
      .then((names) => (families.value = names))
    return running
  }

  return { families, loadSystemFonts }
})
