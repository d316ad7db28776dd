// Page fullscreen of the editing area: previews and the editable kinds other than `md` and `qd`
// fill the window through the editor store's `pageFull`; `md` and `qd` use their engine's own.
import { watch } from 'vue'
import { useEditorStore } from '@/stores/editor'
import { useTabsStore, type DocKind } from '@/stores/tabs'

export function usesStorePageFull(kind: DocKind | undefined): boolean {
  return kind !== undefined && kind !== 'md' && kind !== 'qd'
}

export function toggleStorePageFull(): void {
  const editor = useEditorStore()
  if (usesStorePageFull(useTabsStore().activeTab?.kind)) editor.pageFull = !editor.pageFull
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
