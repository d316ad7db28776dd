// The hidden, light export preview: it follows the text 800 ms after each change (long
// documents only when an export asks), and answers its HTML once formulas, pictures and, for
// exports, diagrams have settled. Its paragraphs also give the source editor its line height.
import { nextTick, ref, type Ref } from 'vue'
import { useI18n } from '@/i18n'
import { timed } from '@/lib/timedStage'
import { renderMermaidForExport } from '../render/mdRendererConfig'
import { isCompleteRendering } from '../render/segmentedRender'
import { prerenderDiagrams, waitForDiagrams, waitForSettle } from './exportWait'

export const EXPORT_PREVIEW_ID = 'export-pdf-preview'
const EXPORT_DELAY = 800
// From this length on the export preview takes the text only when an export asks for it:
// mirroring such a document after every pause in typing blocked the page for seconds.
export const EXPORT_ON_DEMAND_CHARS = 1_000_000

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
      if (text.value.length < EXPORT_ON_DEMAND_CHARS) exportText.value = text.value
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

  async function settledHtml(source: string, live: boolean): Promise<string> {
    const host = exportHost.value
    if (!host || !preview()) throw new Error(t('engine.exportPreviewMissing'))
    if (live) host.classList.add('tv-export-host--live')
    try {
      exportText.value = source
      await timed('preview-render', async () => {
        await nextTick()
        await waitForSettle(preview, () => renders.value)
      })
      if (live)
        await timed('preview-diagrams', async () => {
          await waitForDiagrams(preview)
          await prerenderDiagrams(preview(), renderMermaidForExport)
        })
      await nextTick()
      const el = preview()
      if (!el) throw new Error(t('engine.exportPreviewMissing'))
      return el.innerHTML
    } finally {
      if (live) host.classList.remove('tv-export-host--live')
    }
  }

  const dispose = () => clearTimeout(timer)

  return { exportText, lineHeight, schedule, measureLineHeight, onComplete, onRendered, settledHtml, dispose }
}
