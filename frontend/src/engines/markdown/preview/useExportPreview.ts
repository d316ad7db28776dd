// The hidden, light export preview: it follows the text 800 ms after each change (a long
// document is taken once and then again only when an export asks, a very long one only when an
// export asks), and answers its HTML once formulas, pictures and, for exports, diagrams have
// settled. Its paragraphs also give the source editor its line height.
import { nextTick, ref, type Ref } from 'vue'
import { useI18n } from '@/i18n'
import { timed } from '@/lib/timedStage'
import { renderMermaidForExport } from '../render/mdRendererConfig'
import { isCompleteRendering } from '../render/segmentedRender'
import { prerenderDiagrams, waitForDiagrams, waitForSettle } from './exportWait'

export const EXPORT_PREVIEW_ID = 'export-pdf-preview'
// The host's class while it is laid out (hidden, at the export width).
const LIVE = 'tv-export-host--live'
const EXPORT_DELAY = 800
// From this length on the export preview takes the text only when an export asks for it:
// mirroring such a document after every pause in typing blocked the page for seconds.
export const EXPORT_ON_DEMAND_CHARS = 1_000_000
// From this length on the export preview takes the text once (its pieces are then cached, so an
// export after edits renders only what changed) and follows edits only when an export asks:
// rendering a document of a megabyte again after each pause in typing took half a second or more.
export const EXPORT_FOLLOW_CHARS = 50_000

// The height of the last settled export preview laid out at its width (1020 px), 0 when none was.
let settledHeight = 0
export const EXPORT_PREVIEW_WIDTH = 1020
export const lastExportPreviewHeight = () => settledHeight

export function useExportPreview(exportHost: Ref<HTMLElement | undefined>, text: Ref<string>) {
  const { t } = useI18n()
  // Filled 800 ms after start and after each change, so a large document's second rendering
  // stays out of the way of the first one.
  const exportText = ref('')
  // The line height of the preview's paragraphs, relative to their font size.
  const lineHeight = ref('1.6')
  const renders = ref(0)
  const preview = () => document.getElementById(EXPORT_PREVIEW_ID)
  let timer = 0

  function schedule(): void {
    clearTimeout(timer)
    timer = window.setTimeout(() => {
      const length = text.value.length
      if (length < EXPORT_FOLLOW_CHARS || (length < EXPORT_ON_DEMAND_CHARS && exportText.value === '')) exportText.value = text.value
    }, EXPORT_DELAY)
  }

  function measureLineHeight(): void {
    const el = preview()?.querySelector<HTMLElement>('p, li')
    if (!el) return
    const style = getComputedStyle(el)
    const lh = parseFloat(style.lineHeight)
    const fs = parseFloat(style.fontSize)
    if (lh > 0 && fs > 0) lineHeight.value = (lh / fs).toFixed(3)
  }

  function onComplete(): void {
    renders.value++
    requestAnimationFrame(measureLineHeight)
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

  const dispose = () => clearTimeout(timer)

  return { exportText, lineHeight, schedule, measureLineHeight, onComplete, onRendered, settledHtml, dispose }
}
