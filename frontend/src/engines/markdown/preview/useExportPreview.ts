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
// The height of the last settled export preview laid out at its width (1020 px), 0 when none was.
let settledHeight = 0
export const EXPORT_PREVIEW_WIDTH = 1020
export const lastExportPreviewHeight = () => settledHeight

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
  let settled: { source: string; renders: number; live: boolean; html: string; height: number } | null = null

  async function settledHtml(source: string, live: boolean): Promise<string> {
    const host = exportHost.value
    if (!host || !preview()) throw new Error(t('engine.exportPreviewMissing'))
    if (settled && settled.source === source && settled.renders === renders.value && exportText.value === source && (settled.live || !live)) {
      if (live) settledHeight = settled.height
      return settled.html
    }
    settledHeight = 0
    try {
      // The pieces of a long document arrive while the host is out of layout: laid out, every
      // arrival would lay the whole document out again.
      await timed('preview-formulas', () => formulasFor(source))
      exportText.value = source
      await timed('preview-render', async () => {
        await nextTick()
        await waitForSettle(preview, () => renders.value)
      })
      let height = 0
      if (live)
        await timed('preview-diagrams', async () => {
          host.classList.add(LIVE)
          await waitForDiagrams(preview)
          height = preview()?.scrollHeight ?? 0
          // The export renderer draws off the host: with the host out of layout, replacing each
          // diagram does not lay the document out again for the next one.
          host.classList.remove(LIVE)
          await prerenderDiagrams(preview(), renderMermaidForExport)
        })
      await nextTick()
      const el = preview()
      if (!el) throw new Error(t('engine.exportPreviewMissing'))
      settledHeight = height
      const html = el.innerHTML
      settled = { source, renders: renders.value, live, html, height }
      return html
    } finally {
      host.classList.remove(LIVE)
    }
  }

  return { exportText, lineHeight, measureLineHeight, onComplete, onRendered, settledHtml }
}
