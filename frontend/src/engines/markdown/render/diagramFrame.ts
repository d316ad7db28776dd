// The exports' diagrams drawn in a frame of the page's origin with its own copy of the diagram
// package (diagrams.html). Mermaid lays a diagram out in a temporary element of its document's
// body with a stylesheet of its own and removes both afterwards; in the page, every such removal
// makes the page restyle all its elements with all its rules, for each diagram. In the frame it
// restyles the frame's few elements. Where the frame cannot be had, the page's copy draws.
import { renderMermaidForExport } from './mdRendererConfig'

export type DrawDiagram = (source: string) => Promise<string | null>

const FRAME_PAGE = 'diagrams.html'

// A frame let go of stays this long for the next export: a fresh copy of the package draws its
// first diagrams several times slower than a copy that has drawn before.
export const FRAME_KEPT_MS = 60_000

let opened: { frame: HTMLIFrameElement; draw: Promise<DrawDiagram | null> } | null = null
let closing: ReturnType<typeof setTimeout> | undefined

// The frame, as wide as the page's body (diagrams that fill their container measure it), out of
// sight and out of the keyboard's way.
function openFrame(): { frame: HTMLIFrameElement; draw: Promise<DrawDiagram | null> } {
  const frame = document.createElement('iframe')
  frame.setAttribute('aria-hidden', 'true')
  frame.tabIndex = -1
  frame.style.cssText = `position:fixed;left:-99999px;top:0;width:${document.body.clientWidth}px;height:${window.innerHeight}px;border:0;visibility:hidden;pointer-events:none`
  const draw = new Promise<DrawDiagram | null>((resolve) => {
    frame.addEventListener('load', () => resolve(frame.contentWindow?.__tvDrawDiagram ?? null), { once: true })
    frame.addEventListener('error', () => resolve(null), { once: true })
  })
  frame.src = new URL(FRAME_PAGE, document.baseURI).href
  document.body.append(frame)
  return { frame, draw }
}

// The SVG text of a diagram in the exports' look, or null when it does not render.
export async function drawExportDiagram(source: string): Promise<string | null> {
  clearTimeout(closing)
  opened ??= openFrame()
  const draw = await opened.draw
  return draw ? draw(source) : renderMermaidForExport(source)
}

// The export that needed the frame is done: it goes with its copy of the package FRAME_KEPT_MS
// later unless another export draws in it first.
export function releaseDiagramFrame(): void {
  clearTimeout(closing)
  closing = setTimeout(closeDiagramFrame, FRAME_KEPT_MS)
}

export function closeDiagramFrame(): void {
  clearTimeout(closing)
  opened?.frame.remove()
  opened = null
}
