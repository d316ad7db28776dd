// The per-tab scroll memory of the main screen: the tab left behind keeps its offset, the tab
// coming back gets it again.
import { nextTick, watch } from 'vue'
import { engineFor } from '@/engineApi/activeEngine'
import { engineKindOf, type EditorEngine } from '@/engineApi/types'
import { useEditorStore } from '@/stores/editor'
import { useTabsStore } from '@/stores/tabs'

export interface ScrollMemory {
  // `left`/`entered`: the engines of the tab left behind and of the new tab (null for previews).
  switchTab(
    leftId: string | null,
    left: EditorEngine | null,
    enteredId: string | null,
    entered: EditorEngine | null,
    liveIds: readonly string[],
  ): void
  offsetOf(id: string): number | undefined
}

export function createScrollMemory(): ScrollMemory {
  const offsets = new Map<string, number>()
  return {
    switchTab(leftId, left, enteredId, entered, liveIds) {
      if (leftId && left) {
        const px = left.captureScroll()
        if (px > 0) offsets.set(leftId, px)
        else offsets.delete(leftId)
      }
      const live = new Set(liveIds)
      for (const id of [...offsets.keys()]) if (!live.has(id)) offsets.delete(id)
      const stored = enteredId ? offsets.get(enteredId) : undefined
      if (stored && entered) entered.restoreScroll(stored)
    },
    offsetOf: (id) => offsets.get(id),
  }
}

// Follows the tab switches for the life of the main screen. A rich-text tab coming back also
// hands its shown HTML to the outline and counts.
export function useTabScrollMemory(): void {
  const tabs = useTabsStore()
  const editor = useEditorStore()
  const scrollMemory = createScrollMemory()
  watch(
    () => tabs.activeId,
    (entered, left) => {
      const leftTab = left ? tabs.tabs.find((t) => t.id === left) : undefined
      const leftKind = leftTab ? engineKindOf(leftTab.kind) : null
      const leftEngine = leftKind ? engineFor(leftKind) : null
      const enteredTab = tabs.activeTab
      const ids = tabs.tabs.map((t) => t.id)
      // Capture now, while the engine still shows the tab left behind; restore once the new text is in.
      scrollMemory.switchTab(left ?? null, leftEngine, null, null, ids)
      void nextTick(() => {
        const kind = enteredTab ? engineKindOf(enteredTab.kind) : null
        scrollMemory.switchTab(null, null, entered ?? null, kind ? engineFor(kind) : null, ids)
        if (enteredTab?.kind === 'qd') {
          const html = engineFor('qd')?.richText?.getDisplayHtml()
          if (html !== undefined) editor.syncFromHtml(html)
        }
      })
    },
    { flush: 'pre' },
  )
}
