// The standalone HTML page of an export: the document's HTML under a small fixed style sheet.
import { escapeText } from './pageText'

const STANDALONE_RULES = [
  'body { font-family: "Microsoft YaHei", "PingFang SC", sans-serif; max-width: 860px; margin: 0 auto; padding: 40px 24px; line-height: 1.75; color: #24292f; }',
  'h1, h2, h3 { border-bottom: 1px solid #eaecef; padding-bottom: 6px; }',
  'pre { background: #f6f8fa; padding: 12px; border-radius: 6px; overflow: auto; }',
  'code { background: #f0f1f2; border-radius: 3px; padding: 1px 5px; font-family: Consolas, monospace; }',
  'pre code { background: transparent; padding: 0; }',
  'table { border-collapse: collapse; } th, td { border: 1px solid #d0d7de; padding: 6px 12px; }',
  'img { max-width: 100%; }',
  'blockquote { border-left: 4px solid #d0d7de; margin: 0; padding: 0 14px; color: #57606a; }',
]

export function buildStandaloneHtml(bodyHtml: string, title: string): string {
  return [
    '<!doctype html>',
    '<html lang="zh-CN">',
    '<head>',
    '<meta charset="utf-8">',
    `<title>${escapeText(title)}</title>`,
    `<style>\n${STANDALONE_RULES.join('\n')}\n</style>`,
    '</head>',
    `<body>\n${bodyHtml}\n</body>`,
    '</html>',
  ].join('\n')
}
