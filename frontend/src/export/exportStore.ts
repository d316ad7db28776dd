// Whether an export runs: one flag for the HTML, Word, PDF and long-image exports (the host's
// renderings share per-process folders, so only one may run), one for the PNG of an SVG.
import { defineStore } from 'pinia'
import { ref } from 'vue'

export const useExportStore = defineStore('export', () => {
  const busy = ref(false)
  const pngBusy = ref(false)
  return { busy, pngBusy }
})
