// The A4 print page that the headless browser turns into a PDF.
import { collectStyles } from './collectStyles'
import { timed } from '@/lib/timedStage'
import { inlineExportImages } from './inlinePictures'
import { escapeText } from './pageText'

// Backgrounds print as shown (code blocks, table heads). The height and overflow rules win over
// the collected shell styles, which give html and body the window's height with hidden overflow:
// printed, that keeps only the first page.
const PRINT_RULES =
  '@page { size: A4; margin: 16mm 14mm; }\n' +
  'html, body { margin: 0; padding: 0; background: #fff; height: auto !important; overflow: visible !important; }\n' +
  '.tv-export-host { display: block; padding: 0; -webkit-print-color-adjust: exact; print-color-adjust: exact; }\n' +
  '.tv-export-host img { max-width: 100%; }'

export interface PrintDocument {
  html: string
  failedImages: number
}

export async function buildPrintDocument(bodyHtml: string): Promise<PrintDocument> {
  const [styles, inlined] = await Promise.all([
    timed('styles', collectStyles),
    timed('pictures', () => inlineExportImages(bodyHtml, '.md-editor-mermaid-action')),
  ])
  const html =
    '<!doctype html><html lang="zh-CN"><head><meta charset="utf-8">' +
    `<title>${escapeText(document.title || 'print')}</title>` +
    `<style>${PRINT_RULES}</style>` +
    `<style>${styles}</style>` +
    `</head><body><div class="tv-export-host" style="display:block">${inlined.html}</div></body></html>`
  return { html, failedImages: inlined.failedImages }
}
