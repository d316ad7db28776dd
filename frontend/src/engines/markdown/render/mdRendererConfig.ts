// The page-wide configuration of the Markdown editor package: local instances of highlight.js,
// KaTeX (loaded with the first document that may hold a formula), Mermaid (loaded with the first
// diagram) and the picture cropper (nothing is fetched from outside the bundle), the page's markdown-it rules, the toolbar tips and the
// source-editor extensions; and the Mermaid renderer of the exports.
import Cropper from 'cropperjs'
import 'cropperjs/dist/cropper.css'
import footnote from 'markdown-it-footnote'
import { config, en_US, type MarkdownItConfigPlugin, zh_CN } from 'md-editor-v3'
import type { Mermaid } from 'mermaid'
import './highlight.css'
import { packageHighlighter } from './highlighter'
import { resolveImageSrc } from './imageSrc'
import { formulasLoaded, lazyKatex } from './lazyKatex'
import { drawForExport, WINDOW_DIAGRAM_SETTINGS } from './exportDiagramLook'
import { lazyMermaid, loadMermaid } from './lazyMermaid'
import { tovrinMarkdownRules } from './markdownRules'
import { sanitizeEach, sanitizeHtml } from './sanitizeHtml'
import { withTovrinExtensions } from '../source/sourceEditorExtensions'
import { toolbarTips } from '../source/toolbarTips'

export { resolveImageSrc, setDocumentFolder } from './imageSrc'
export { sanitizeHtml } from './sanitizeHtml'

// Props that every preview and editor of the package gets: the features it would load from a
// public CDN and that the page does not use (charts; the editor's formatter) are off.
export const offlinePreviewProps = { noEcharts: true } as const
export const offlineEditorProps = { ...offlinePreviewProps, noPrettier: true } as const

// markdown-it plugins of the package, GFM footnotes, then the page's rules, which run after them.
export function tovrinMarkdownItPlugins(
  plugins: MarkdownItConfigPlugin[],
  context?: { editorId?: string },
): MarkdownItConfigPlugin[] {
  // The package draws diagrams in the theme of the view: a diagram's rendering depends on it.
  const theme = plugins.find((p) => p.type === 'mermaid')?.options?.themeRef as { value?: string } | undefined
  const options = { sanitize: sanitizeHtml, sanitizeEach, resolveImageSrc, editorId: context?.editorId, diagramKey: () => theme?.value ?? '', formulasReady: formulasLoaded }
  return [...plugins, { type: 'footnote', plugin: footnote, options: {} }, { type: 'tovrin', plugin: tovrinMarkdownRules, options }]
}

// The preview follows the source this long after the last change.
export const PREVIEW_DELAY_MS = 30

// The package's own texts of both languages with the page's toolbar tips merged in.
function packageLanguages() {
  const withTips = (texts: typeof zh_CN, lang: 'zh-CN' | 'en-US') => ({
    ...texts,
    toolbarTips: { ...texts.toolbarTips, ...toolbarTips(lang) },
  })
  return { 'zh-CN': withTips(zh_CN, 'zh-CN'), 'en-US': withTips(en_US, 'en-US') }
}

let installed = false

export function installRendererConfig(): void {
  if (installed) return
  installed = true
  config({
    editorExtensions: {
      highlight: { instance: packageHighlighter },
      katex: { instance: lazyKatex },
      mermaid: { instance: lazyMermaid },
      cropper: { instance: Cropper },
    },
    editorConfig: { languageUserDefined: packageLanguages(), renderDelay: PREVIEW_DELAY_MS },
    katexConfig: (base) => ({ ...base, strict: 'ignore', maxExpand: 1000, trust: false }),
    // The package asks for its dark settings when a view's theme turns dark; every drawing stays light.
    mermaidConfig: (base) => ({ ...base, ...WINDOW_DIAGRAM_SETTINGS }),
    markdownItPlugins: tovrinMarkdownItPlugins,
    codeMirrorExtensions: (extensions) => withTovrinExtensions(extensions),
  })
  // The package initialises a local Mermaid instance only when a view's theme changes.
  lazyMermaid.initialize(WINDOW_DIAGRAM_SETTINGS)
}

// A diagram for the exports, drawn by the page's copy of the diagram package.
export async function renderMermaidForExport(source: string): Promise<string | null> {
  let mermaid: Mermaid
  try {
    mermaid = await loadMermaid()
  } catch {
    return null
  }
  return drawForExport(mermaid, source)
}

installRendererConfig()
