// Whether the main screen shows the workspace sidebar; hidden at start.
import { defineStore } from 'pinia'
import { ref } from 'vue'

export const useSidebarStore = defineStore('sidebar', () => {
  const shown = ref(false)
  return {
    shown,
    show: () => void (shown.value = true),
    hide: () => void (shown.value = false),
    toggle: () => void (shown.value = !shown.value),
  }
})
