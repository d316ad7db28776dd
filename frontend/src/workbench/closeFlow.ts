// Closing tabs and the window while changes are unsaved: what each choice of the unsaved-changes
// dialog does. The dialog's state is the close-flow store's.
import { reactive, toRef } from 'vue'
import { saveSession } from '@/session/session'
import { currentWindow, type CloseRequestedEvent } from '@/shell'
import { useCloseFlowStore } from '@/stores/closeFlow'
import { useSettingsStore } from '@/stores/settings'
import { type DocumentTab, useTabsStore } from '@/stores/tabs'
import { saveActiveAs, saveTabShowingResult } from './saving'

export function useCloseFlow() {
  const tabs = useTabsStore()
  const flow = useCloseFlowStore()
  const hide = () => flow.hide()
  const byId = (id: string) => tabs.tabs.find((t) => t.id === id)
  const closeNow = (id: string) => tabs.closeTab(id, () => true)

  async function closeTabAsk(tabId: string): Promise<void> {
    const tab = byId(tabId)
    if (!tab) return
    if (!tab.isDirty) await closeNow(tabId)
    else flow.ask(tabId, null)
  }

  async function closeTabsAsk(tabIds: string[]): Promise<void> {
    if (tabIds.length === 0) return
    if (tabIds.some((id) => byId(id)?.isDirty)) flow.ask(null, [...tabIds])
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
    const { tabId, batchIds } = flow.dialog
    const current = flow.mode
    hide()
    if (current === 'single' && tabId !== null) {
      const tab = byId(tabId)
      if (tab && (await saveForClose(tab))) await closeNow(tabId)
    } else if (current === 'batch' && batchIds) {
      const list = batchIds.map(byId).filter((t): t is DocumentTab => !!t)
      if (await saveAll(list)) await tabs.closeTabsBatch(batchIds)
    } else if (await saveAll([...tabs.tabs])) {
      flow.exiting = true
      await saveSession({ dropDirty: true })
      await useSettingsStore().flushSettings()
      await currentWindow().destroy()
    }
  }

  // The discard buttons: single and batch close their tabs and lose the changes.
  async function cancel(): Promise<void> {
    const { tabId, batchIds } = flow.dialog
    const current = flow.mode
    hide()
    if (current === 'single' && tabId !== null) await closeNow(tabId)
    else if (current === 'batch' && batchIds) await tabs.closeTabsBatch(batchIds)
  }

  // Escape, the × and the mask: the dialog closes and every tab stays as it was.
  function dismiss(): void {
    hide()
  }

  // The window's close-requested notification: stopped and asked while anything is unsaved;
  // otherwise the window goes once the open tabs and a settings change still waiting to be sent
  // have been stored (the tabs' snapshot is written some time after each change, and a tab closed
  // just before would come back at the next start).
  async function handleCloseRequest(event: CloseRequestedEvent): Promise<void> {
    if (flow.exiting) return useSettingsStore().flushSettings()
    if (tabs.dirtyCount === 0) {
      await saveSession()
      return useSettingsStore().flushSettings()
    }
    event.preventDefault()
    flow.ask(null, null)
  }

  // The store's state read through, with the choices beside it.
  return reactive({
    dialog: toRef(flow, 'dialog'),
    exiting: toRef(flow, 'exiting'),
    mode: toRef(flow, 'mode'),
    batchDirtyCount: toRef(flow, 'batchDirtyCount'),
    dialogProps: toRef(flow, 'dialogProps'),
    closeTabAsk,
    closeTabsAsk,
    confirm,
    cancel,
    dismiss,
    handleCloseRequest,
  })
}

// F5: the session snapshot is written first, so dirty tabs and untitled drafts come back; the web
// view asks its leave question while anything is unsaved.
export async function reloadPage(): Promise<void> {
  await saveSession()
  window.location.reload()
}
