// The hidden, light export preview: it renders nothing until an export, a copy or a print
// asks, then takes that text and answers its HTML once formulas, pictures and, for exports,
// diagrams have settled (its pieces stay cached, so a later export renders only what changed).
// Its stylesheet also gives the source editor its line height.
import { nextTick, ref, type Ref } from 'vue'
import { useI18n } from '@/i18n'
import { timed } from '@/lib/timedStage'
import { formulasFor } from '../render/lazyKatex'
import { renderMermaidForExport } from '../render/mdRendererConfig'
import { isCompleteRendering } from '../render/segmentedRender'
import { prerenderDiagrams, waitForDiagrams, waitForSettle } from './exportWait'

export const EXPORT_PREVIEW_ID = 'export-pdf-preview'
// The host's class while it is laid out (hidden, at the export width).
const LIVE = 'tv-export-host--live'

// The height of the settled export preview laid out `width` px wide in the long picture's font
// size (`fontSize`, the window's own when empty), 0 when there is none: a long picture's height
// known before the page is built and measured by the host.
export function exportPreviewHeightAt(width: number, fontSize: string): number {
  const el = document.getElementById(EXPORT_PREVIEW_ID)
  const host = el?.parentElement
  if (!el || !host) return 0
  const bodies = [el, ...el.querySelectorAll<HTMLElement>('.md-editor-preview')]
  host.classList.add(LIVE)
  host.style.width = `${width}px`
  if (fontSize) for (const b of bodies) b.style.setProperty('font-size', fontSize, 'important')
  try {
    return el.scrollHeight
  } finally {
    host.style.width = ''
    for (const b of bodies) b.style.removeProperty('font-size')
    host.classList.remove(LIVE)
  }
}

export function useExportPreview(exportHost: Ref<HTMLElement | undefined>) {
  const { t } = useI18n()
  // Empty until an export asks: rendering a second copy of every document at start (and after
  // each pause in typing) kept the page busy when nothing needed it.
  const exportText = ref('')
  // The line height of the preview's paragraphs, relative to their font size.
  const lineHeight = ref('1.6')
  const renders = ref(0)
  const preview = () => document.getElementById(EXPORT_PREVIEW_ID)

  // A paragraph as the preview's stylesheet lays it out, from a probe put in its body for the
  // measurement: the figure does not wait for a rendering, so the editor has it from its first frame.
  function measureLineHeight(): void {
    const body = preview()?.querySelector<HTMLElement>('.md-editor-preview')
    if (!body) return
    const probe = document.createElement('p')
    body.append(probe)
    const style = getComputedStyle(probe)
    const lh = parseFloat(style.lineHeight)
    const fs = parseFloat(style.fontSize)
    probe.remove()
    if (lh > 0 && fs > 0) lineHeight.value = (lh / fs).toFixed(3)
  }

  function onComplete(): void {
    renders.value++
  }

  // A long document's rendering is complete only when its last piece has arrived in the
  // background (PreviewBody then raises its completion event).
  function onRendered(html: string): void {
    if (isCompleteRendering(EXPORT_PREVIEW_ID, html)) onComplete()
  }

  // The last settled HTML: asked again for the same text with no rendering since, it is answered
  // without waiting again (serialising a long document's preview alone takes a while).
  let settled: { source: string; renders: number; live: boolean; html: string } | null = null

  async function settledHtml(source: string, live: boolean): Promise<string> {
    const host = exportHost.value
    if (!host || !preview()) throw new Error(t('engine.exportPreviewMissing'))
    if (settled && settled.source === source && settled.renders === renders.value && exportText.value === source && (settled.live || !live))
      return settled.html
    try {
      // The pieces of a long document arrive while the host is out of layout: laid out, every
      // arrival would lay the whole document out again.
      await timed('preview-formulas', () => formulasFor(source))
      exportText.value = source
      await timed('preview-render', async () => {
        await nextTick()
        await waitForSettle(preview, () => renders.value)
      })
      if (live)
        await timed('preview-diagrams', async () => {
          host.classList.add(LIVE)
          await waitForDiagrams(preview)
          // The export renderer draws off the host: with the host out of layout, replacing each
          // diagram does not lay the document out again for the next one.
          host.classList.remove(LIVE)
          await prerenderDiagrams(preview(), renderMermaidForExport)
        })
      await nextTick()
      const el = preview()
      if (!el) throw new Error(t('engine.exportPreviewMissing'))
      const html = el.innerHTML
      settled = { source, renders: renders.value, live, html }
      return html
    } finally {
      host.classList.remove(LIVE)
    }
  }

  return { exportText, lineHeight, measureLineHeight, onComplete, onRendered, settledHtml }
}
