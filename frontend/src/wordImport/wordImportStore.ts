// Whether the Word import dialog is open and for which target. The window's drop handler leaves
// drops to the dialog while it is open.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { useI18n } from '@/i18n'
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

  return { visible, target, open, close }
})

// The toolbar's and the keyboard's way in: a second request while the dialog is open is refused.
export function openWordImport(target: ImportTarget): void {
  if (useWordImportStore().open(target)) return
  const { t } = useI18n()
  useToastsStore().showToast(t('workbench.wordConvert.convertingBusy'), 'info')
}
