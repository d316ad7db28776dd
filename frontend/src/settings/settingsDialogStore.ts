// Whether the settings dialog is open, and at which section it opens.
import { defineStore } from 'pinia'
import { ref } from 'vue'

export type SettingsSection = 'appearance' | 'editor' | 'actions' | 'export' | 'about'

export const useSettingsDialogStore = defineStore('settingsDialog', () => {
  // The section it opened at; null while closed.
  const openAt = ref<SettingsSection | null>(null)

  function open(section: SettingsSection = 'appearance'): void {
    openAt.value = section
  }
  function close(): void {
    openAt.value = null
  }
  // F1: opens at the first section, or closes.
  function toggle(): void {
    if (openAt.value) close()
    else open('appearance')
  }
  return { openAt, open, close, toggle }
})
