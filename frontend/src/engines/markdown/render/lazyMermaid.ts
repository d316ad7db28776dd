// The diagram package is large and only documents with diagrams need it, so it is loaded with
// the first diagram drawn instead of with the Markdown engine. `lazyMermaid` stands in for it
// wherever an instance is expected: settings given before the package has arrived are kept
// and applied in order once it has, and every drawing waits for it.
import type { Mermaid, MermaidConfig, RenderResult } from 'mermaid'

let instance: Mermaid | null = null
let loading: Promise<Mermaid> | null = null
const pendingSettings: MermaidConfig[] = []

// The package itself, loaded on the first call; the settings given so far are applied first.
export function loadMermaid(): Promise<Mermaid> {
  loading ??= import('mermaid').then(
    ({ default: mermaid }) => {
      for (const settings of pendingSettings.splice(0)) mermaid.initialize(settings)
      instance = mermaid
      return mermaid
    },
    (error: unknown) => {
      // A later drawing tries again.
      loading = null
      throw error
    },
  )
  return loading
}

export const lazyMermaid = {
  initialize(settings: MermaidConfig): void {
    if (instance) instance.initialize(settings)
    else pendingSettings.push(settings)
  },
  async render(id: string, text: string, container?: Element): Promise<RenderResult> {
    return (await loadMermaid()).render(id, text, container)
  },
}
