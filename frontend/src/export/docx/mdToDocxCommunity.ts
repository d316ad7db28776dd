// The community Word builder as the page runs it: the Markdown source is parsed and written in a
// worker (communityBuild.ts), and the page does what the worker asks of it: diagrams come from
// the page's export renderer, pictures load like every other export's, code is highlighted with
// the page's highlighter. Where the page has no workers (a test environment) the build runs on
// the page's thread.
import { loadExportImage, WORD_PICTURE_TYPES } from '../docxAssets'
import { svgSizeFromText } from '@/lib/svgSize'
import { buildCommunityDocx, type CommunityBuilt, type CommunityPage } from './communityBuild'
import type { FromCommunityWorker, ToCommunityWorker } from './communityMessages'
import { svgBytesToPng } from './docxImagefy'
import type { DocxOptions } from './htmlToDocx'
import { colouredTokens } from '@/lib/codePalette'
import { nextTask } from '@/lib/nextTask'

// What the page lends the builder: the diagram renderer of the exports (SVG text, or null when
// the source does not render), the code highlighter (highlight.js HTML, or null for a language
// it does not know), and what to let go of once the build is over.
export interface CommunityServices {
  renderDiagram?: (source: string) => Promise<string | null>
  highlight?: (code: string, language: string) => string | null
  release?: () => void
}

export interface CommunityResult {
  blob: Blob
  // The first messages of what was degraded.
  warnings: string[]
  failedImages: number
  degradedFormulas: number
}

const MAX_PICTURE_BYTES = 20 * 1024 * 1024
const DOCX_TYPE = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document'

// Highlighted code as runs of one colour each, in the window's light palette.
function highlightedTokens(html: string): Array<{ text: string; color: string }> {
  const pre = new DOMParser().parseFromString(`<pre>${html}</pre>`, 'text/html').body.firstElementChild
  return pre ? colouredTokens(pre) : []
}

// The page's side of the build. Pictures load against the document's folder (`folder`, null for
// an untitled document), at most MAX_PICTURE_BYTES each; SVG pictures and diagrams are written
// as PNG.
function pageFor(folder: string | null, services: CommunityServices): CommunityPage {
  return {
    async diagram(source) {
      const svg = services.renderDiagram ? await services.renderDiagram(source).catch(() => null) : null
      const size = svg ? svgSizeFromText(svg) : null
      // Drawing a diagram holds the page most of a slice: its conversion waits for the next task.
      await nextTask()
      const png = svg && size ? await svgBytesToPng(new TextEncoder().encode(svg)) : null
      return png && size ? { data: png, type: 'png', ...size } : null
    },
    async picture(url) {
      const picture = await loadExportImage(url, folder, WORD_PICTURE_TYPES)
      if (!picture) return `picture not loaded: ${url}`
      if (picture.data.byteLength > MAX_PICTURE_BYTES) return `picture larger than 20 MiB: ${url}`
      if (picture.type !== 'svg') return { data: picture.data, type: picture.type, width: picture.width ?? 0, height: picture.height ?? 0 }
      const png = await svgBytesToPng(picture.data)
      if (!png) return `SVG picture not converted: ${url}`
      const size = svgSizeFromText(new TextDecoder().decode(picture.data))
      return { data: png, type: 'png', width: size?.width ?? 0, height: size?.height ?? 0 }
    },
    async tokens(code, language) {
      const html = services.highlight ? services.highlight(code, language) : null
      return html === null ? null : highlightedTokens(html)
    },
  }
}

// The build in a worker of its own; each thing it asks of the page is done in a task of its own.
function buildInWorker(markdown: string, options: DocxOptions, page: CommunityPage): Promise<CommunityBuilt> {
  const worker = new Worker(new URL('./communityWorker.ts', import.meta.url), { type: 'module' })
  const send = (message: ToCommunityWorker) => worker.postMessage(message)
  return new Promise<CommunityBuilt>((resolve, reject) => {
    worker.onmessage = (e: MessageEvent<FromCommunityWorker>) => {
      const message = e.data
      if (message.kind === 'done') resolve(message.built)
      else if (message.kind === 'failed') reject(new Error(message.message))
      else {
        const answer = (page[message.what] as (...args: unknown[]) => Promise<unknown>)(...message.args)
        // What fails on the page counts as not had: no picture, no diagram, plain code.
        void answer.catch(() => null).then((value) => send({ kind: 'answer', id: message.id, value }))
      }
    }
    worker.onerror = (e) => reject(new Error(e.message || 'community docx worker failed'))
    send({ kind: 'build', markdown, options })
  }).finally(() => worker.terminate())
}

// Markdown text to a Word file. `folder` is the document's folder (null for an untitled one):
// relative picture addresses resolve against it.
export async function mdToDocxCommunity(
  markdown: string,
  options: DocxOptions,
  folder: string | null,
  services: CommunityServices = {},
): Promise<CommunityResult> {
  const page = pageFor(folder, services)
  let built: CommunityBuilt
  try {
    built = typeof Worker === 'function' ? await buildInWorker(markdown, options, page) : await buildCommunityDocx(markdown, options, page)
  } finally {
    services.release?.()
  }
  return {
    blob: new Blob([built.bytes], { type: DOCX_TYPE }),
    warnings: built.warnings,
    failedImages: built.failedImages,
    degradedFormulas: built.degradedFormulas,
  }
}
