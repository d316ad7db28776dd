// Waiting for the hidden export preview: its rendering settled, its diagrams drawn.
import { PENDING_CLASS } from '@/engines/markdown/render/segmentedRender'

// Resolves on `rendered`, or when the text length stayed the same over two frames after at
// least 500 ms (not while pieces of a long document are still to come), or when the element
// has been missing for more than 30 frames in a row.
export function waitForSettle(element: () => HTMLElement | null, rendered: () => number): Promise<void> {
  const began = performance.now()
  const firstRender = rendered()
  let lastLength = -1
  let missing = 0
  return new Promise((resolve) => {
    const tick = () => {
      if (rendered() !== firstRender) return resolve()
      const el = element()
      if (!el) {
        if (++missing > 30) return resolve()
      } else {
        missing = 0
        if (el.querySelector(`.${PENDING_CLASS}`)) lastLength = -1
        else {
          const length = el.textContent?.length ?? 0
          if (performance.now() - began >= 500 && length === lastLength) return resolve()
          lastLength = length
        }
      }
      requestAnimationFrame(tick)
    }
    requestAnimationFrame(tick)
  })
}

function isDiagram(el: Element): boolean {
  const cls = typeof el.className === 'string' ? el.className : ''
  return /mermaid/.test(cls) && !/mermaid-(action|copy|zoom)/.test(cls)
}

export function pendingDiagrams(root: ParentNode): Element[] {
  return Array.from(root.querySelectorAll('[class*="mermaid"]')).filter(
    (el) => isDiagram(el) && !el.hasAttribute('data-processed') && !el.querySelector('svg'),
  )
}

// Up to 1,500 ms, checking every 120 ms, while a diagram is still undrawn.
export async function waitForDiagrams(root: () => ParentNode | null): Promise<void> {
  for (let waited = 0; waited < 1500; waited += 120) {
    const r = root()
    if (!r || pendingDiagrams(r).length === 0) return
    await new Promise((resolve) => setTimeout(resolve, 120))
  }
}

// Draws each remaining diagram with the export renderer in place of the package's own.
export async function prerenderDiagrams(root: ParentNode | null, render: (source: string) => Promise<string | null>): Promise<void> {
  if (!root) return
  for (const el of pendingDiagrams(root)) {
    const source = (el.getAttribute('data-content') ?? el.textContent ?? '').trim()
    if (!source) continue
    const svg = await render(source)
    if (!svg) continue
    const p = document.createElement('p')
    p.className = 'mermaid'
    p.setAttribute('data-processed', 'true')
    p.innerHTML = svg
    el.replaceWith(p)
  }
}
