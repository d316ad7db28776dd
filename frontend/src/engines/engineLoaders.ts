// The code of each engine, loaded on first use. A kind without a loader has no engine yet
// (its documents keep the plain view).
import type { Component } from 'vue'
import type { EngineKind } from '../engineApi/types'

type Loader = () => Promise<{ default: Component }>

const loaders: Partial<Record<EngineKind, Loader>> = {
  md: () => import('./markdown/MarkdownEngine.vue'),
  qd: () => import('./richtext/WangEditorEngine.vue'),
  code: () => import('./code/CodeEditorEngine.vue'),
}

const started = new Map<EngineKind, Promise<{ default: Component }>>()

export function hasEngine(kind: EngineKind): boolean {
  return kind in loaders
}

// One load per kind; later calls share it.
export function loadEngine(kind: EngineKind): Promise<{ default: Component }> | null {
  const loader = loaders[kind]
  if (!loader) return null
  let load = started.get(kind)
  if (!load) {
    load = loader()
    started.set(kind, load)
    load.catch(() => started.delete(kind))
  }
  return load
}
