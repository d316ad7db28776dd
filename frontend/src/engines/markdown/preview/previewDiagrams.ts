// Diagrams of pieces that arrived in the background or scrolled into view: drawn as the package
// draws them after a rendering of its own. Each diagram is drawn in a task of its own: drawn
// together, the diagrams of a piece that scrolled into view held the page for hundreds of
// milliseconds, and scrolling stalled.
import type { RenderResult } from 'mermaid'
import { lazyMermaid } from '../render/lazyMermaid'

type Render = (id: string, source: string) => Promise<Pick<RenderResult, 'svg'>>

let diagramCount = 0
// Diagrams being drawn by an earlier call.
const drawing = new WeakSet<Element>()

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0))

export async function drawDiagrams(root: HTMLElement, render: Render = (id, source) => lazyMermaid.render(id, source)): Promise<void> {
  const waiting = [...root.querySelectorAll<HTMLElement>('div.md-editor-mermaid:not([data-processed])')].filter(
    (el) => el.dataset.closed !== 'false' && !drawing.has(el),
  )
  for (const [i, el] of waiting.entries()) {
    if (i > 0) await nextTask()
    if (!el.isConnected || drawing.has(el)) continue
    drawing.add(el)
    const source = el.innerText
    try {
      const { svg } = await render(`tv-preview-mermaid-${++diagramCount}`, source)
      const p = document.createElement('p')
      p.className = 'md-editor-mermaid'
      p.setAttribute('data-processed', '')
      p.setAttribute('data-content', source)
      p.innerHTML = svg
      p.children[0]?.removeAttribute('height')
      if (el.dataset.line !== undefined) p.dataset.line = el.dataset.line
      if (el.isConnected) el.replaceWith(p)
    } catch {
      // The diagram stays as its source text, as in the package's own preview.
    } finally {
      drawing.delete(el)
    }
  }
}
