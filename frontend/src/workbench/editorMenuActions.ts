// What the main screen does for the entries of the editor context menu. Entries that act on an
// editing engine are taken up by the engines as they join the page.
import { useI18n } from '@/i18n'
import { useEditorStore } from '@/stores/editor'
import { useSettingsStore } from '@/stores/settings'
import { isViewMode, useTabsStore } from '@/stores/tabs'
import type { EditorMenuAction } from '@/ui/editorMenu'
import { setViewMode } from './modeSync'

export async function runEditorMenuAction(action: EditorMenuAction): Promise<void> {
  const editor = useEditorStore()
  const settings = useSettingsStore()
  const tabs = useTabsStore()
  const current = settings.settings
  switch (action.type) {
    case 'fullscreen':
      editor.pageFull = !editor.pageFull
      return
    case 'barMode':
      settings.update({ previewBarMode: action.value })
      return
    case 'barReset':
      settings.update({ previewBarX: 0.5, previewBarBottom: 8 })
      return
    case 'toggleFocus':
      settings.update({ focusMode: !current.focusMode })
      return
    case 'toggleLineNumbers':
      settings.update({ showLineNumbers: !current.showLineNumbers })
      return
    case 'toggleWrap':
      settings.update({ codeLineWrap: !current.codeLineWrap })
      return
    case 'previewTheme':
      settings.update({ previewTheme: action.value })
      return
    case 'layout':
      settings.update({ readLayout: action.value })
      return
    case 'mode':
      if (isViewMode(action.value)) setViewMode(action.value)
      return
    case 'search':
      if (!tabs.activeTab) {
        const { t } = useI18n()
        editor.showToast(t('workbench.toast.openBeforeFind'), 'info')
      }
      return
    default:
      // Copy, paste, format, table and export entries belong to the engines and previews.
      return
  }
}
