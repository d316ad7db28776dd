// Whether the Word import dialog is open and for which target. The window's drop handler leaves
// drops to the dialog while it is open.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { useI18n } from '@/i18n'
import { useTabsStore } from '@/stores/tabs'
import { useToastsStore } from '@/stores/toasts'

export type ImportTarget = 'md' | 'qd'

export const useWordImportStore = defineStore('wordImport', () => {
  const visible = ref(false)
  const target = ref<ImportTarget>('md')

  // False when the dialog is already open (one conversion at a time).
  function open(next: ImportTarget): boolean {
    if (visible.value) return false
    target.value = next
    visible.value = true
    return true
  }

  function close(): void {
    visible.value = false
  }

  // The dialog's props: a Word document shown in the active tab is the one it proposes.
  const dialogProps = computed(() => {
    const tab = useTabsStore().activeTab
    return { visible: visible.value, sourcePath: tab?.kind === 'docx' ? (tab.path ?? '') : '', target: target.value }
  })

  return { visible, target, dialogProps, open, close }
})

// The toolbar's and the keyboard's way in: a second request while the dialog is open is refused.
export function openWordImport(target: ImportTarget): void {
  if (useWordImportStore().open(target)) return
  const { t } = useI18n()
  useToastsStore().showToast(t('workbench.wordConvert.convertingBusy'), 'info')
}
