// The A4 print page that the headless browser turns into a PDF.
import { collectStyles } from './collectStyles'
import { codePaletteVariables, CODE_GROUND, CODE_TEXT } from './codePalette'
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

// Paper, after the collected styles so that they win: backgrounds print as shown, code takes the
// light palette on a light ground (the preview draws it on a dark one), and tables keep their
// lines whatever the window's theme.
const PAPER_RULES = [
  '.tv-export-host, .tv-export-host * { -webkit-print-color-adjust: exact !important; print-color-adjust: exact !important; }',
  `.tv-export-host .md-editor-code, .tv-export-host pre { ${codePaletteVariables().replace(/;/g, ' !important;')}` +
    ` --md-theme-code-block-color: #${CODE_TEXT} !important; --md-theme-code-block-bg-color: #${CODE_GROUND} !important;` +
    ` --md-theme-code-before-bg-color: #${CODE_GROUND} !important; }`,
  `.tv-export-host pre, .tv-export-host pre code { color: #${CODE_TEXT}; background: #${CODE_GROUND}; }`,
  '.tv-export-host table { border-collapse: collapse; }',
  '.tv-export-host th, .tv-export-host td { border: 1px solid #d0d7de !important; }',
  DIAGRAM_LABEL_RULES,
].join('\n')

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
    `<style>${PAPER_RULES}</style>` +
    `</head><body>${doc.body.innerHTML}</body></html>`
  return { html, failedImages }
}
