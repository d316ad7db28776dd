import { afterEach, describe, expect, it, vi } from 'vitest'

vi.mock('./mdRendererConfig', () => ({ renderMermaidForExport: vi.fn(async (source: string) => `<svg>page ${source}</svg>`) }))

import { closeDiagramFrame, drawExportDiagram, FRAME_KEPT_MS, releaseDiagramFrame, type DrawDiagram } from './diagramFrame'
import { renderMermaidForExport } from './mdRendererConfig'

// Stands in for the frame's page (the test environment loads no frame): its script puts its
// drawing (or none, when it did not load) on the frame's window, then the frame has loaded.
function frameScript(draw: DrawDiagram | undefined): MutationObserver {
  const observer = new MutationObserver(() => {
    const frame = document.querySelector('iframe')
    if (!frame?.contentWindow) return
    if (draw) frame.contentWindow.__tvDrawDiagram = draw
    frame.dispatchEvent(new Event('load'))
  })
  observer.observe(document.body, { childList: true })
  return observer
}

afterEach(() => {
  closeDiagramFrame()
  vi.mocked(renderMermaidForExport).mockClear()
})

describe('drawExportDiagram', () => {
  it.each([
    { name: 'the frame draws with its own copy', draw: async (s: string) => `<svg>frame ${s}</svg>`, drawnBy: 'frame', pageCalls: 0 },
    { name: 'without the frame\u2019s drawing the page draws', draw: undefined, drawnBy: 'page', pageCalls: 2 },
  ])('$name; one frame for every diagram, out of sight', async ({ draw, drawnBy, pageCalls }) => {
    const observer = frameScript(draw)
    try {
      expect(await drawExportDiagram('graph LR\n A --> B')).toBe(`<svg>${drawnBy} graph LR\n A --> B</svg>`)
      expect(await drawExportDiagram('graph TD\n C')).toBe(`<svg>${drawnBy} graph TD\n C</svg>`)
    } finally {
      observer.disconnect()
    }
    expect(renderMermaidForExport).toHaveBeenCalledTimes(pageCalls)
    const frames = document.querySelectorAll('iframe')
    expect(frames).toHaveLength(1)
    expect(frames[0].getAttribute('src')).toMatch(/\/diagrams\.html$/)
    expect(frames[0].getAttribute('aria-hidden')).toBe('true')
    expect(frames[0].style.visibility).toBe('hidden')
  })

  it('a frame let go of serves the next export begun within FRAME_KEPT_MS, stays while it runs, then goes', async () => {
    const observer = frameScript(async () => '<svg/>')
    vi.useFakeTimers()
    try {
      await drawExportDiagram('graph LR\n A')
      const first = document.querySelector('iframe')
      releaseDiagramFrame()
      vi.advanceTimersByTime(FRAME_KEPT_MS - 1)
      await drawExportDiagram('graph LR\n B')
      vi.advanceTimersByTime(FRAME_KEPT_MS)
      expect([...document.querySelectorAll('iframe')]).toEqual([first])
      releaseDiagramFrame()
      vi.advanceTimersByTime(FRAME_KEPT_MS)
      expect(document.querySelector('iframe')).toBeNull()
      await drawExportDiagram('graph LR\n C')
      expect(document.querySelectorAll('iframe')).toHaveLength(1)
      expect(document.querySelector('iframe')).not.toBe(first)
    } finally {
      vi.useRealTimers()
      observer.disconnect()
    }
  })
})
