// Diagrams of pieces that arrived in the background or scrolled into view: drawn as the package
// draws them after a rendering of its own. Each diagram is drawn in a task of its own: drawn
// together, the diagrams of a piece that scrolled into view held the page for hundreds of
// milliseconds, and scrolling stalled.
// In a preview the user sees, a diagram far from the view is held back from drawing (the
// package's own pass skips it as it skips an unclosed one) until it comes near: the diagram
// package is large, and loading it for diagrams below the fold held up the first screen.
import type { RenderResult } from 'mermaid'
import { DIAGRAM_DRAWN_EVENT } from '@/lib/diagramDrawnEvent'
import { createLruCache } from '@/lib/lruCache'
import { FIRST_SCREEN_LINES } from '../render/segmentedRender'
import { lazyMermaid } from '../render/lazyMermaid'

type Render = (id: string, source: string) => Promise<Pick<RenderResult, 'svg'>>

const UNDRAWN = 'div.md-editor-mermaid:not([data-processed])'

let diagramCount = 0
// Diagrams being drawn by an earlier call.
const drawing = new WeakSet<Element>()
// Drawings by their source (as text content, which needs no layout): a diagram rendered again
// (after an edit) is shown drawn at once instead of as its source until it is drawn again.
const drawings = createLruCache<string>(200)

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0))

const drawable = (el: HTMLElement) => el.dataset.closed !== 'false' && !drawing.has(el)

function replaceWithDrawing(el: HTMLElement, source: string, svg: string): void {
  const p = document.createElement('p')
  p.className = 'md-editor-mermaid'
  p.setAttribute('data-processed', '')
  p.setAttribute('data-content', source)
  p.innerHTML = svg
  p.children[0]?.removeAttribute('height')
  if (el.dataset.line !== undefined) p.dataset.line = el.dataset.line
  if (!el.isConnected) return
  el.replaceWith(p)
  // Drawn after the package's tools pass: asks for the tools that pass gives (copy, zoom).
  p.dispatchEvent(new CustomEvent(DIAGRAM_DRAWN_EVENT, { bubbles: true }))
}

// Draws the undrawn diagrams among `elements`; resolves once they are drawn (or failed).
export async function drawDiagramElements(elements: HTMLElement[], render: Render = (id, source) => lazyMermaid.render(id, source)): Promise<void> {
  for (const [i, el] of elements.filter(drawable).entries()) {
    if (i > 0) await nextTask()
    if (!el.isConnected || !drawable(el)) continue
    drawing.add(el)
    const source = el.innerText
    try {
      const { svg } = await render(`tv-preview-mermaid-${++diagramCount}`, source)
      drawings.set(el.textContent ?? '', svg)
      replaceWithDrawing(el, source, svg)
    } catch {
      // The diagram stays as its source text, as in the package's own preview.
    } finally {
      drawing.delete(el)
    }
  }
}

export function drawDiagrams(root: HTMLElement, render?: Render): Promise<void> {
  return drawDiagramElements([...root.querySelectorAll<HTMLElement>(UNDRAWN)], render)
}

// Whether `el` lies within half a screen of what `scroller` shows (the margin of the preview's
// observer); nothing is near a scroller that is not laid out (hidden). On a first showing, which
// starts at the top, it is whether its line is within the first screen: measured then, the
// preview would be laid out before the page around it is ready, and laid out again.
function nearView(el: HTMLElement, scroller: Element, firstShowing: boolean): boolean {
  if (firstShowing) return Number(el.dataset.line ?? 0) < FIRST_SCREEN_LINES
  const view = scroller.getBoundingClientRect()
  if (view.height === 0) return false
  const box = el.getBoundingClientRect()
  const margin = view.height / 2
  return box.bottom >= view.top - margin && box.top <= view.bottom + margin
}

export interface DiagramHold {
  // Looks at the undrawn diagrams of `root` after its nodes changed (`firstShowing`: its first
  // text): those drawn before are shown drawn now, those far from the view are held and observed.
  admit(root: HTMLElement, scroller: Element, firstShowing: boolean): void
  // `el` came near the view: true when it was held; it is let go, to be drawn.
  release(el: Element): el is HTMLElement
}

export function createDiagramHold(observer: () => IntersectionObserver | null): DiagramHold {
  // Each held diagram with the `data-closed` it had.
  const held = new Map<HTMLElement, string | undefined>()

  function forgetDetached(): void {
    for (const el of held.keys())
      if (!el.isConnected) {
        observer()?.unobserve(el)
        held.delete(el)
      }
  }

  return {
    admit(root, scroller, firstShowing) {
      forgetDetached()
      for (const el of root.querySelectorAll<HTMLElement>(UNDRAWN)) {
        if (held.has(el) || !drawable(el)) continue
        const source = el.textContent ?? ''
        const known = drawings.get(source)
        if (known !== undefined) replaceWithDrawing(el, source, known)
        else if (!nearView(el, scroller, firstShowing)) {
          held.set(el, el.dataset.closed)
          el.dataset.closed = 'false'
          observer()?.observe(el)
        }
      }
    },
    release(el): el is HTMLElement {
      if (!(el instanceof HTMLElement) || !held.has(el)) return false
      const closed = held.get(el)
      held.delete(el)
      observer()?.unobserve(el)
      if (closed === undefined) delete el.dataset.closed
      else el.dataset.closed = closed
      return true
    },
  }
}
