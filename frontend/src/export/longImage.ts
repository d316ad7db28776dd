// The page that the headless browser captures as one long picture: the document at its on-screen
// width, the application's styles, and a script that reports the page's height in the title.
import { collectStyles } from './collectStyles'
import { timed } from '@/lib/timedStage'
import { inlineExportImages } from './inlinePictures'
import { escapeText } from './pageText'
import { DIAGRAM_LABEL_RULES, parseHtml, wrapForKind } from './exportMarkup'

export const SHOT_MARKER = 'TVSHOT:'
const PAD = 32

export interface LongImageOptions {
  kind: 'md' | 'qd'
  contentWidth: number
  title: string
  rootVars: Record<string, string>
}

export interface LongImageDocument {
  html: string
  width: number
  failedImages: number
}

// The content width of the export: the engine's, else 940, kept within 420 to 1600.
export function longImageContentWidth(engineWidth: number): number {
  return Math.min(1600, Math.max(420, engineWidth || 940))
}

// The tallest long picture the host makes, in CSS pixels.
export const LONG_IMAGE_MAX_HEIGHT = 40_000

// A document whose content is `laidOutHeight` px tall at the picture's width, in the window, is
// refused at once when its picture would be over the limit by more than the window and the
// headless renderer can differ (5 %): the height is then known before the page is built and
// measured by the host, which for a long document takes long. Answers the picture's height.
export function clearlyTooLong(laidOutHeight: number): number | null {
  const height = Math.ceil(laidOutHeight) + 2 * PAD
  return laidOutHeight > 0 && height > LONG_IMAGE_MAX_HEIGHT * 1.05 ? height : null
}

export const ROOT_VARS = ['--tv-font-size', '--tv-font-family', '--tv-text-font-family'] as const

// The root variables as the window has them now, those that are set.
export function currentRootVars(): Record<string, string> {
  const style = getComputedStyle(document.documentElement)
  const out: Record<string, string> = {}
  for (const name of ROOT_VARS) {
    const value = style.getPropertyValue(name).trim()
    if (value) out[name] = value
  }
  return out
}

function fixedRules(w: number): string {
  return [
    'html, body { margin: 0 !important; padding: 0 !important; height: auto !important; overflow: visible !important; background: #fff; }',
    `body { width: ${w}px; }`,
    `.tv-shot { box-sizing: border-box; width: ${w}px; padding: ${PAD}px; background: #fff; line-height: 1.7; }`,
    '.tv-shot img { max-width: 100%; }',
    DIAGRAM_LABEL_RULES,
    '.tv-shot, .tv-shot .md-editor-preview, .tv-shot [data-slate-editor] { font-size: var(--tv-font-size, 16px) !important; }',
    '.tv-shot .md-editor-preview-wrapper, .tv-shot .md-editor-preview, .tv-shot article, .tv-shot [data-slate-editor] ' +
      '{ max-width: none !important; margin-left: 0 !important; margin-right: 0 !important; padding-left: 0 !important; padding-right: 0 !important; }',
  ].join('\n')
}

// Runs in the captured page: once loaded and its fonts are ready, the height goes into the title.
// The height is the bottom of the content with its padding, not the page's scroll height: that is
// at least the browser window's, and a short note would end in a tall white tail.
const MEASURE_SCRIPT =
  '<script>(function(){function m(){var f=document.fonts&&document.fonts.ready?document.fonts.ready:Promise.resolve();' +
  'f.then(function(){setTimeout(function(){var s=document.querySelector(".tv-shot");' +
  `document.title="${SHOT_MARKER}"+Math.ceil(s.getBoundingClientRect().bottom+window.scrollY)},60)})}` +
  'if(document.readyState==="complete")m();else window.addEventListener("load",m)})()</script>'

export async function buildLongImageDocument(bodyHtml: string, opts: LongImageOptions): Promise<LongImageDocument> {
  const width = Math.round(opts.contentWidth || 940) + 2 * PAD
  const doc = parseHtml(`<div class="tv-shot">${wrapForKind(opts.kind, bodyHtml)}</div>`)
  doc.querySelectorAll('.md-editor-mermaid-action').forEach((el) => el.remove())
  const [styles, failedImages] = await Promise.all([
    timed('styles', () => collectStyles(doc)),
    timed('pictures', () => inlineExportImages(doc.body)),
  ])
  const vars = Object.entries(opts.rootVars)
    .map(([name, value]) => `${name}:${value.replace(/[;{}<>]/g, '')};`)
    .join('')
  // The host reads the first marker of the page as its height: a title holding the marker (a file
  // named TVSHOT:99.md) must not be taken for it.
  let title = opts.title || 'Tovrin'
  while (title.includes(SHOT_MARKER)) title = title.split(SHOT_MARKER).join('')
  const html =
    '<!doctype html><html lang="zh-CN"><head><meta charset="utf-8">' +
    `<title>${escapeText(title)}</title>` +
    `<style>${fixedRules(width)}</style>` +
    `<style>${styles}</style>` +
    `<style>:root { ${vars} }</style>` +
    `</head><body>${doc.body.innerHTML}${MEASURE_SCRIPT}</body></html>`
  return { html, width, failedImages }
}
