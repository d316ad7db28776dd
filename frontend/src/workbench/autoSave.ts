// Auto save: while the setting is on, each change of the active text (an edit, a reload, a switch
// of tab) replaces the pending save with one for the now active tab, run after `autoSaveDelayMs`.
import { onScopeDispose, watch } from 'vue'
import { useI18n } from '@/i18n'
import { lastSegment } from '@/lib/paths'
import { useToastsStore } from '@/stores/toasts'
import { useSettingsStore } from '@/stores/settings'
import { useTabsStore } from '@/stores/tabs'
import { notePetSaved, notePetSaveFailed } from './petSaveNotes'
import { saveErrorText, writeInPlace } from './saving'

export function useAutoSave(): void {
  const tabs = useTabsStore()
  const settings = useSettingsStore()
  let timer: ReturnType<typeof setTimeout> | null = null

  function cancel(): void {
    if (timer !== null) clearTimeout(timer)
    timer = null
  }

  async function run(tabId: string, text: string): Promise<void> {
    timer = null
    const tab = tabs.tabs.find((t) => t.id === tabId)
    // Untitled documents are never saved automatically.
    if (!tab || !tab.isDirty || tab.path === null || tabs.activeId !== tabId) return
    const { t } = useI18n()
    try {
      if (await writeInPlace(tab, text)) {
        useToastsStore().showToast(t('workbench.toast.autoSaved', { name: lastSegment(tab.path) }), 'info')
        notePetSaved(true)
      }
    } catch (error) {
      useToastsStore().showToast(t('workbench.toast.autoSaveFailed', { msg: saveErrorText(error) }), 'error')
      notePetSaveFailed(error)
    }
  }

  watch(
    () => [tabs.activeId, tabs.activeTab?.content] as const,
    ([id, text]) => {
      cancel()
      if (!settings.settings.autoSave || !id || text === undefined) return
      timer = setTimeout(() => void run(id, text), settings.settings.autoSaveDelayMs)
    },
  )
  watch(
    () => settings.settings.autoSave,
    (on) => {
      if (!on) cancel()
    },
  )
  onScopeDispose(cancel)
}
