// Closing tabs and the window while changes are unsaved: the unsaved-changes dialog in its three
// modes (one tab, a batch of tabs, the window) and what each choice does.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { saveSession } from '@/session/session'
import { currentWindow, type CloseRequestedEvent } from '@/shell'
import { type DocumentTab, useTabsStore } from '@/stores/tabs'
import { saveActiveAs, saveTabShowingResult } from './saving'

export type UnsavedMode = 'single' | 'batch' | 'window'

interface UnsavedDialog {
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

  const hide = () => (dialog.value = { ...CLOSED })
  const byId = (id: string) => tabs.tabs.find((t) => t.id === id)
  const closeNow = (id: string) => tabs.closeTab(id, () => true)

  async function closeTabAsk(tabId: string): Promise<void> {
    const tab = byId(tabId)
    if (!tab) return
    if (!tab.isDirty) await closeNow(tabId)
    else dialog.value = { visible: true, tabId, batchIds: null }
  }

  async function closeTabsAsk(tabIds: string[]): Promise<void> {
    if (tabIds.length === 0) return
    if (tabIds.some((id) => byId(id)?.isDirty)) dialog.value = { visible: true, tabId: null, batchIds: [...tabIds] }
    else await tabs.closeTabsBatch(tabIds)
  }

  // Saves one dirty tab: in place when it has a path, else made active and through Save As.
  async function saveForClose(tab: DocumentTab): Promise<boolean> {
    if (!tab.isDirty) return true
    if (tab.path !== null) return saveTabShowingResult(tab)
    tabs.activate(tab.id)
    return (await saveActiveAs()) !== null
  }

  // Saves the listed tabs one after another; false at the first failure or cancelled Save As.
  async function saveAll(list: DocumentTab[]): Promise<boolean> {
    for (const tab of list) if (!(await saveForClose(tab))) return false
    return true
  }

  async function confirm(): Promise<void> {
    const { tabId, batchIds } = dialog.value
    const current = mode.value
    hide()
    if (current === 'single' && tabId !== null) {
      const tab = byId(tabId)
      if (tab && (await saveForClose(tab))) await closeNow(tabId)
    } else if (current === 'batch' && batchIds) {
      const list = batchIds.map(byId).filter((t): t is DocumentTab => !!t)
      if (await saveAll(list)) await tabs.closeTabsBatch(batchIds)
    } else if (await saveAll([...tabs.tabs])) {
      exiting.value = true
      await saveSession({ dropDirty: true })
      await currentWindow().destroy()
    }
  }

  // The discard buttons: single and batch close their tabs and lose the changes.
  async function cancel(): Promise<void> {
    const { tabId, batchIds } = dialog.value
    const current = mode.value
    hide()
    if (current === 'single' && tabId !== null) await closeNow(tabId)
    else if (current === 'batch' && batchIds) await tabs.closeTabsBatch(batchIds)
  }

  // Escape, the × and the mask: the dialog closes and every tab stays as it was.
  function dismiss(): void {
    hide()
  }

  // The window's close-requested notification: stopped and asked while anything is unsaved.
  function handleCloseRequest(event: CloseRequestedEvent): void {
    if (exiting.value || tabs.dirtyCount === 0) return
    event.preventDefault()
    dialog.value = { visible: true, tabId: null, batchIds: null }
  }

  return { dialog, exiting, mode, batchDirtyCount, closeTabAsk, closeTabsAsk, confirm, cancel, dismiss, handleCloseRequest }
})

// F5: the session snapshot is written first, so dirty tabs and untitled drafts come back; the web
// view asks its leave question while anything is unsaved.
export async function reloadPage(): Promise<void> {
  await saveSession()
  window.location.reload()
}
