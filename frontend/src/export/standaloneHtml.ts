// The standalone HTML page of an export: the document's HTML under a small fixed style sheet, with
// what the preview draws beyond it: formulas in KaTeX's own rules and fonts, code in the light
// palette, code line numbers.
import { collectStyles } from './collectStyles'
import { codePaletteRules } from '@/lib/codePalette'
import { DIAGRAM_LABEL_RULES, dropPreviewControls, parseHtml } from './exportMarkup'
import { escapeText } from './pageText'

const STANDALONE_RULES = [
  'body { font-family: "Microsoft YaHei", "PingFang SC", sans-serif; max-width: 860px; margin: 0 auto; padding: 40px 24px; line-height: 1.75; color: #24292f; }',
  'h1, h2, h3 { border-bottom: 1px solid #eaecef; padding-bottom: 6px; }',
  'pre { background: #f6f8fa; padding: 12px; border-radius: 6px; overflow: auto; }',
  'code { background: #f0f1f2; border-radius: 3px; padding: 1px 5px; font-family: Consolas, monospace; }',
  'pre code { background: transparent; padding: 0; }',
  'table { border-collapse: collapse; } th, td { border: 1px solid #d0d7de; padding: 6px 12px; }',
  'img { max-width: 100%; }',
  // Pictures and task lists as the preview lays them out: a picture's figure without the
  // browser's 40 px sides, a task item with its box in place of a bullet.
  'figure { margin: 0 0 1em 0; display: inline-flex; flex-direction: column; text-align: center; }',
  'figure figcaption { font-size: .875em; margin-top: 5px; }',
  '.task-list-item { list-style-type: none; }',
  '.task-list-item input { margin-inline-start: -1.5em; margin-inline-end: .1em; }',
  'blockquote { border-left: 4px solid #d0d7de; margin: 0; padding: 0 14px; color: #57606a; }',
]

// Diagrams stand centred, as in the preview.
const DIAGRAM_RULES = [
  '.md-editor-mermaid, .mermaid { display: flex; justify-content: center; line-height: normal; }',
  '.md-editor-mermaid p, .mermaid p { line-height: normal; margin: 0; }',
  DIAGRAM_LABEL_RULES,
].join('\n')

const LINE_NUMBER_RULES =
  '[rn-wrapper]::before { content: attr(data-line-number); display: inline-block; min-width: 2.5ch; margin-right: 1em; text-align: right; color: #8c959f; user-select: none; }'

// The rules of the window's sheets that the page takes: KaTeX's, for the formulas it holds.
const KATEX_RULES = /\.katex/

export async function buildStandaloneHtml(bodyHtml: string, title: string): Promise<string> {
  const doc = parseHtml(bodyHtml)
  dropPreviewControls(doc.body)
  const formulas = doc.querySelector('.katex') ? await collectStyles(doc, KATEX_RULES) : ''
  const rules = [...STANDALONE_RULES, codePaletteRules(), LINE_NUMBER_RULES, DIAGRAM_RULES, formulas].filter(Boolean)
  return [
    '<!doctype html>',
    '<html lang="zh-CN">',
    '<head>',
    '<meta charset="utf-8">',
    `<title>${escapeText(title)}</title>`,
    `<style>\n${rules.join('\n')}\n</style>`,
    '</head>',
    `<body>\n${doc.body.innerHTML}\n</body>`,
    '</html>',
  ].join('\n')
}
