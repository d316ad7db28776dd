// Keeps the editor store's view mode and the active tab's mode in step.
import { watch } from 'vue'
import { useEditorStore } from '@/stores/editor'
import { isPreviewKind, useTabsStore } from '@/stores/tabs'

export function useModeSync(): void {
  const editor = useEditorStore()
  const tabs = useTabsStore()
  // Any change of the shown mode, also one made before an opening tab exists, goes to the active tab.
  watch(
    () => editor.mode,
    (mode) => tabs.setActiveMode(mode),
  )
  // Another active tab brings its own mode, except previews and code (shown in the source view).
  watch(
    () => tabs.activeId,
    () => {
      const tab = tabs.activeTab
      if (tab && !isPreviewKind(tab.kind) && tab.kind !== 'code') editor.setMode(tab.mode)
    },
  )
  watch(
    () => tabs.activeTab?.kind,
    (kind) => {
      if (kind === 'code') editor.setMode('edit')
    },
  )
}
