// Reloading a tab from disk, as the tab bar and the editor context menu offer it: a dirty tab
// asks first, then the success or error toast.
import { useI18n } from '@/i18n'
import { toIpcError } from '@/native'
import { useConfirmStore } from '@/stores/confirm'
import { useEditorStore } from '@/stores/editor'
import { useTabsStore } from '@/stores/tabs'

// True when the tab was reloaded; false for an untitled tab, a declined question or a failure.
export async function confirmAndReload(id: string): Promise<boolean> {
  const tabs = useTabsStore()
  const tab = tabs.tabs.find((t) => t.id === id)
  if (!tab || tab.path === null) return false
  const { t } = useI18n()
  if (tab.isDirty) {
    const question = { title: t('tabbar.reload'), message: t('tabbar.reloadDirtyTip'), danger: true }
    if (!(await useConfirmStore().ask(question))) return false
  }
  const editor = useEditorStore()
  try {
    await tabs.reloadTab(id)
  } catch (error) {
    editor.showToast(toIpcError(error).message, 'error')
    return false
  }
  editor.showToast(t('tabbar.reloaded'), 'success')
  return true
}
