// Diagrams of pieces that arrived in the background or scrolled into view: drawn as the package
// draws them after a rendering of its own. Each diagram is drawn in a task of its own: drawn
// together, the diagrams of a piece that scrolled into view held the page for hundreds of
// milliseconds, and scrolling stalled.
// In a preview the user sees, a diagram far from the view, or one that came with scrolling, is
// held back from drawing (the package's own pass skips it as it skips an unclosed one). Held
// diagrams are drawn in the page's idle time once it has settled (no scroll, key or new
// rendering for a moment), one per idle slice, the nearest to the view first: the diagram
// package is large, and loading it or drawing with it while the wheel turned stalled scrolling
// for seconds. The first idle slice loads the package, unless the diagram nearest the view was
// drawn in an earlier start: its kept drawing is shown instead.
import type { RenderResult } from 'mermaid'
import { DIAGRAM_DRAWN_EVENT } from '@/lib/diagramDrawnEvent'
import { createLruCache } from '@/lib/lruCache'
import { FIRST_SCREEN_LINES } from '../render/segmentedRender'
import { lazyMermaid, loadMermaid } from '../render/lazyMermaid'
import { keepDrawnDiagram, keptDiagram } from './keptDiagrams'
import { nextTask } from '@/lib/nextTask'

type Render = (id: string, source: string) => Promise<Pick<RenderResult, 'svg'>>

const UNDRAWN = 'div.md-editor-mermaid:not([data-processed])'

let diagramCount = 0
// Diagrams being drawn by an earlier call.
const drawing = new WeakSet<Element>()
// Drawings by their source (as text content, which needs no layout): a diagram rendered again
// (after an edit) is shown drawn at once instead of as its source until it is drawn again.
const drawings = createLruCache<string>(200)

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
    const text = el.textContent ?? ''
    const id = `tv-preview-mermaid-${++diagramCount}`
    try {
      const { svg } = await render(id, source)
      drawings.set(text, svg)
      keepDrawnDiagram(text, id, svg)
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
  return distanceFromView(el, view) <= view.height / 2
}

// How far `el` lies above or below the box `view` (0 when they overlap).
function distanceFromView(el: Element, view: DOMRect): number {
  const box = el.getBoundingClientRect()
  return Math.max(0, view.top - box.bottom, box.top - view.bottom)
}

// How long the page must stay without a scroll, a key or a new rendering before held diagrams
// are drawn.
export const SETTLE_MS = 500
// What counts as the user moving: a drawing in between would hold up the next frame.
const ACTIVITY = ['scroll', 'wheel', 'keydown', 'pointerdown'] as const

// Runs `step` when the page is idle: in an idle callback where the engine has them, else in a
// task of its own (the settle timer before it stands for idleness).
function inIdleTime(step: () => void): void {
  if (typeof requestIdleCallback === 'function') requestIdleCallback(step, { timeout: 1000 })
  else setTimeout(step, 0)
}

// Which diagrams a rendering shown in the preview leaves to draw at once: on a first showing those
// of the first screen, after an edit those near the view; none of those that came with scrolling
// (pieces shown or rendered as they came into view).
export type AdmitKind = 'first' | 'edit' | 'scroll'

export interface DiagramHold {
  // Looks at the undrawn diagrams of `root` after its nodes changed: those drawn before are shown
  // drawn now, the others are held and observed unless `kind` draws them at once.
  admit(root: HTMLElement, scroller: Element, kind: AdmitKind): void
  // `el` came near the view: true when it is held (it waits for the page to settle).
  seen(el: Element): boolean
  // The user moved: held diagrams wait for the page to settle again.
  touch(): void
  dispose(): void
}

export interface DiagramHoldOptions {
  // The preview's observer: a held diagram coming near the view (a hidden preview shown again)
  // starts the wait for the page to settle.
  observer: () => IntersectionObserver | null
  // Called after each held diagram is drawn: the preview's heights changed.
  drawn?: () => void
  idle?: (step: () => void) => void
  load?: () => Promise<unknown>
  render?: Render
}

export function createDiagramHold(options: DiagramHoldOptions): DiagramHold {
  const { observer, drawn, idle = inIdleTime, load = loadMermaid, render } = options
  // Each held diagram with the `data-closed` it had.
  const held = new Map<HTMLElement, string | undefined>()
  // The scroller of the last admission: the view that "nearest" is measured against.
  let view: Element | null = null
  let timer: ReturnType<typeof setTimeout> | null = null
  // Counts the user's moves: an idle slice asked for before the last one does nothing.
  let touches = 0
  let busy = false
  let loaded = false
  // Held diagrams whose kept drawing was asked for (once each).
  const asked = new WeakSet<HTMLElement>()

  function forgetDetached(): void {
    for (const el of held.keys())
      if (!el.isConnected) {
        observer()?.unobserve(el)
        held.delete(el)
      }
  }

  function release(el: HTMLElement): void {
    const closed = held.get(el)
    held.delete(el)
    observer()?.unobserve(el)
    if (closed === undefined) delete el.dataset.closed
    else el.dataset.closed = closed
  }

  // The held diagram nearest to the view; none while the preview is not laid out (hidden).
  function nearest(): HTMLElement | null {
    const box = view?.isConnected ? view.getBoundingClientRect() : null
    if (!box || box.height === 0) return null
    let best: HTMLElement | null = null
    let bestDistance = Infinity
    for (const el of held.keys()) {
      const distance = distanceFromView(el, box)
      if (distance < bestDistance) [best, bestDistance] = [el, distance]
    }
    return best
  }

  function wait(ms: number): void {
    if (timer !== null) clearTimeout(timer)
    timer = setTimeout(settled, ms)
  }

  function settled(): void {
    timer = null
    const at = touches
    idle(() => {
      if (at === touches && !busy) void step(at)
    })
  }

  // Shows the drawing kept for `el` in an earlier start, if there is one; false when there is none.
  async function showKept(el: HTMLElement): Promise<boolean> {
    if (asked.has(el)) return false
    asked.add(el)
    const source = el.textContent ?? ''
    const svg = await keptDiagram(source, `tv-preview-mermaid-${++diagramCount}`)
    if (svg === null || !held.has(el)) return false
    release(el)
    drawings.set(source, svg)
    replaceWithDrawing(el, source, svg)
    return true
  }

  // One idle slice: one kept drawing shown, the package loaded, or one diagram drawn; then the
  // next slice, at once while the page stays settled.
  async function step(at: number): Promise<void> {
    forgetDetached()
    const el = nearest()
    if (!el) return
    busy = true
    try {
      if (await showKept(el)) drawn?.()
      else if (!loaded) {
        loaded = true
        await load()
      } else {
        release(el)
        await drawDiagramElements([el], render)
        drawn?.()
      }
    } catch {
      // Not loaded: the drawing tries again, and leaves the diagram as its source if it fails.
    } finally {
      busy = false
    }
    if (timer === null) wait(at === touches ? 0 : SETTLE_MS)
  }

  function touch(): void {
    touches++
    if (held.size > 0) wait(SETTLE_MS)
  }

  for (const type of ACTIVITY) document.addEventListener(type, touch, { capture: true, passive: true })

  return {
    admit(root, scroller, kind) {
      view = scroller
      forgetDetached()
      for (const el of root.querySelectorAll<HTMLElement>(UNDRAWN)) {
        if (held.has(el) || !drawable(el)) continue
        const source = el.textContent ?? ''
        const known = drawings.get(source)
        if (known !== undefined) replaceWithDrawing(el, source, known)
        else if (kind === 'scroll' || !nearView(el, scroller, kind === 'first')) {
          held.set(el, el.dataset.closed)
          el.dataset.closed = 'false'
          observer()?.observe(el)
        }
      }
      touch()
    },
    seen(el) {
      if (!(el instanceof HTMLElement) || !held.has(el)) return false
      touch()
      return true
    },
    touch,
    dispose() {
      if (timer !== null) clearTimeout(timer)
      timer = null
      touches++
      for (const type of ACTIVITY) document.removeEventListener(type, touch, { capture: true })
    },
  }
}
