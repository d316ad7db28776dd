// The unsaved-changes dialog's state: which of its three modes it shows (one tab, a batch of tabs,
// the window) and whether the window is already being destroyed.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { useI18n } from '@/i18n'
import { useTabsStore } from './tabs'

export type UnsavedMode = 'single' | 'batch' | 'window'

export interface UnsavedDialog {
  visible: boolean
  tabId: string | null
  batchIds: string[] | null
}

const CLOSED: UnsavedDialog = { visible: false, tabId: null, batchIds: null }

const UNSAVED_TEXTS = {
  single: ['workbench.close.unsavedTitle', 'workbench.close.tabMsg', 'workbench.close.saveClose', 'workbench.close.discard'],
  batch: ['workbench.close.unsavedTitle', 'workbench.close.batchMsg', 'workbench.close.saveAllClose', 'workbench.close.discardAllClose'],
  window: ['workbench.close.windowTitle', 'workbench.close.windowMsg', 'workbench.close.saveExit', 'workbench.cancel'],
} as const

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

  // The dialog's props: whether it shows and the texts of its mode.
  const dialogProps = computed(() => {
    const { t } = useI18n()
    const [title, message, confirm, cancel] = UNSAVED_TEXTS[mode.value]
    return {
      visible: dialog.value.visible,
      title: t(title),
      message: t(message, { n: String(batchDirtyCount.value) }),
      confirmText: t(confirm),
      cancelText: t(cancel),
    }
  })

  function ask(tabId: string | null, batchIds: string[] | null): void {
    dialog.value = { visible: true, tabId, batchIds }
  }
  function hide(): void {
    dialog.value = { ...CLOSED }
  }

  return { dialog, exiting, mode, batchDirtyCount, dialogProps, ask, hide }
})
