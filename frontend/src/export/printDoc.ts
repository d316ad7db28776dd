// The A4 print page that the headless browser turns into a PDF.
import { collectStyles } from './collectStyles'
import { paperRules } from '@/lib/paperLook'
import { timed } from '@/lib/timedStage'
import { inlineExportImages } from './inlinePictures'
import { DIAGRAM_LABEL_RULES, dropPreviewControls, parseHtml, wrapForKind } from './exportMarkup'
import { escapeText } from './pageText'

// The height and overflow rules win over the collected shell styles, which give html and body
// the window's height with hidden overflow: printed, that keeps only the first page.
const PRINT_RULES =
  '@page { size: A4; margin: 16mm 14mm; }\n' +
  'html, body { margin: 0; padding: 0; background: #fff; height: auto !important; overflow: visible !important; }\n' +
  '.tv-export-host { display: block; padding: 0; }\n' +
  '.tv-export-host img { max-width: 100%; }'

export interface PrintDocument {
  html: string
  failedImages: number
}

export async function buildPrintDocument(bodyHtml: string, kind: 'md' | 'qd' = 'md'): Promise<PrintDocument> {
  const doc = parseHtml(`<div class="tv-export-host" style="display:block">${wrapForKind(kind, bodyHtml)}</div>`)
  dropPreviewControls(doc.body)
  // The styles are those the page uses, told from the page as it will be printed.
  const [styles, failedImages] = await Promise.all([
    timed('styles', () => collectStyles(doc)),
    timed('pictures', () => inlineExportImages(doc.body)),
  ])
  const html =
    '<!doctype html><html lang="zh-CN"><head><meta charset="utf-8">' +
    `<title>${escapeText(document.title || 'print')}</title>` +
    `<style>${PRINT_RULES}</style>` +
    `<style>${styles}</style>` +
    // Paper after the collected styles, so that it wins.
    `<style>${paperRules('.tv-export-host')}\n${DIAGRAM_LABEL_RULES}</style>` +
    `</head><body>${doc.body.innerHTML}</body></html>`
  return { html, failedImages }
}
