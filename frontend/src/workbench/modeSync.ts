// The view mode lives in three places: the editor store's mode (what is shown), the active
// tab's mode and the setting `editorMode` (what new documents open in). They change together.
import { watch } from 'vue'
import { useEditorStore } from '@/stores/editor'
import { useSettingsStore } from '@/stores/settings'
import { isPreviewKind, useTabsStore, type ViewMode } from '@/stores/tabs'
import { keepKeysThroughViewChange } from './documentFocus'

// The one way to change the view mode on request (toolbar, Alt+E/W/R, menus, engines). Code is
// shown only as source and rich text has no split view.
export function setViewMode(mode: ViewMode): void {
  const tab = useTabsStore().activeTab
  const kind = tab?.kind
  if (kind === 'code' && mode !== 'edit') return
  if (kind === 'qd' && mode === 'split') return
  const changed = useEditorStore().mode !== mode
  useEditorStore().setMode(mode)
  useTabsStore().setActiveMode(mode)
  useSettingsStore().update({ editorMode: mode })
  if (tab && changed) void keepKeysThroughViewChange(tab.id)
}

// A mode request of an engine counts only while a tab of that engine's kind is active.
export function engineRequestsMode(engineKind: 'md' | 'qd', mode: ViewMode): void {
  if (useTabsStore().activeTab?.kind === engineKind) setViewMode(mode)
}

// The mode a tab of this kind is shown in: code only as source, rich text edits where a split
// view was asked for (it has none).
function shownMode(kind: string, mode: ViewMode): ViewMode {
  if (kind === 'code') return 'edit'
  if (kind === 'qd' && mode === 'split') return 'edit'
  return mode
}

export function useModeSync(): void {
  const editor = useEditorStore()
  const tabs = useTabsStore()
  // Any change of the shown mode, also one made before an opening tab exists, goes to the active tab.
  watch(
    () => editor.mode,
    (mode) => tabs.setActiveMode(mode),
  )
  // Another active tab brings its own mode, as its kind can show it; previews keep the shown one.
  watch(
    () => tabs.activeId,
    () => {
      const tab = tabs.activeTab
      if (tab && !isPreviewKind(tab.kind)) editor.setMode(shownMode(tab.kind, tab.mode))
    },
  )
  watch(
    () => tabs.activeTab?.kind,
    (kind) => {
      if (kind && !isPreviewKind(kind)) editor.setMode(shownMode(kind, editor.mode))
    },
  )
}
