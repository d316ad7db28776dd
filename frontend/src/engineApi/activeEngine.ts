// The mounted engines by kind, and the one that edits the active tab.
import { useTabsStore } from '@/stores/tabs'
import { engineKindOf, type EditorEngine, type EngineKind } from './types'

const engines = new Map<EngineKind, EditorEngine>()

// Engines register when mounted and pass null when removed.
export function registerEngine(kind: EngineKind, engine: EditorEngine | null): void {
  if (engine) engines.set(kind, engine)
  else engines.delete(kind)
}

export function engineFor(kind: EngineKind): EditorEngine | null {
  return engines.get(kind) ?? null
}

// The engine of the active tab's kind; null without a tab, for a preview, or before it mounted.
export function activeEngine(): EditorEngine | null {
  const tab = useTabsStore().activeTab
  const kind = tab ? engineKindOf(tab.kind) : null
  return kind ? engineFor(kind) : null
}
