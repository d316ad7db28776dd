// The per-tab scroll memory of the main screen: the tab left behind keeps its offset, the tab
// coming back gets it again.
import type { EditorEngine } from '@/engines/types'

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
      if (leftId && left?.captureScroll) {
        const px = left.captureScroll()
        if (px > 0) offsets.set(leftId, px)
        else offsets.delete(leftId)
      }
      const live = new Set(liveIds)
      for (const id of [...offsets.keys()]) if (!live.has(id)) offsets.delete(id)
      const stored = enteredId ? offsets.get(enteredId) : undefined
      if (stored && entered?.restoreScroll) entered.restoreScroll(stored)
    },
    offsetOf: (id) => offsets.get(id),
  }
}
