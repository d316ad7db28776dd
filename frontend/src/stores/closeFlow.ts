// The unsaved-changes dialog's state: which of its three modes it shows (one tab, a batch of tabs,
// the window) and whether the window is already being destroyed.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { useTabsStore } from './tabs'

export type UnsavedMode = 'single' | 'batch' | 'window'

export interface UnsavedDialog {
  visible: boolean
  tabId: string | null
  batchIds: string[] | null
}

const CLOSED: UnsavedDialog = { visible: false, tabId: null, batchIds: null }

export const useCloseFlowStore = defineStore('closeFlow', () => {
  const tabs = useTabsStore()
  const dialog = ref<UnsavedDialog>({ ...CLOSED })
  // Set once the window is being destroyed; the next close request goes ahead without asking.
  const exiting = ref(false)

  const mode = computed<UnsavedMode>(() =>
    dialog.value.tabId !== null ? 'single' : dialog.value.batchIds !== null ? 'batch' : 'window',
  )
  const batchDirtyCount = computed(() => {
    const ids = new Set(dialog.value.batchIds ?? [])
    return tabs.tabs.filter((t) => ids.has(t.id) && t.isDirty).length
  })

  function ask(tabId: string | null, batchIds: string[] | null): void {
    dialog.value = { visible: true, tabId, batchIds }
  }
  function hide(): void {
    dialog.value = { ...CLOSED }
  }

  return { dialog, exiting, mode, batchDirtyCount, ask, hide }
})
