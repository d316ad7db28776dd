// Page fullscreen of the editing area: previews and the editable kinds other than `md` and `qd`
// fill the window through the editor store's `pageFull`; `md` and `qd` use their engine's own,
// whose state the engines report into the editor store's `enginePageFull`.
import { watch } from 'vue'
import { activeEngine } from '@/engineApi/activeEngine'
import { useEditorStore } from '@/stores/editor'
import { useTabsStore, type DocKind } from '@/stores/tabs'

export function usesStorePageFull(kind: DocKind | undefined): boolean {
  return kind !== undefined && kind !== 'md' && kind !== 'qd'
}

export function reportEnginePageFull(kind: 'md' | 'qd', on: boolean): void {
  useEditorStore().enginePageFull[kind] = on
}

// Whether the engine of the active `md` or `qd` tab shows its own page fullscreen.
export function activeEnginePageFull(): boolean {
  const kind = useTabsStore().activeTab?.kind
  return kind === 'md' || kind === 'qd' ? useEditorStore().enginePageFull[kind] : false
}

// Whether the active tab is shown in page fullscreen, whichever way.
export function pageFullShown(): boolean {
  const kind = useTabsStore().activeTab?.kind
  return usesStorePageFull(kind) ? useEditorStore().pageFull : activeEnginePageFull()
}

// The one toggle behind F11, the editor context menu and the tab bar's menu.
export function togglePageFullscreen(): void {
  const kind = useTabsStore().activeTab?.kind
  if (usesStorePageFull(kind)) {
    const editor = useEditorStore()
    editor.pageFull = !editor.pageFull
  } else if (kind) activeEngine()?.pageFullscreen?.togglePageFullscreen()
}

// Ends the store's fullscreen as soon as the active tab no longer uses it.
export function usePageFullRule(): void {
  const tabs = useTabsStore()
  const editor = useEditorStore()
  watch(
    () => tabs.activeTab?.kind,
    (kind) => {
      if (!usesStorePageFull(kind)) editor.pageFull = false
    },
  )
}
