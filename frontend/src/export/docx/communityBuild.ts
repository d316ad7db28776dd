// The community Word builder's own work: the Markdown source parsed into a syntax tree (remark with
// GFM and maths) and written by md-to-docx. It needs no page, so that it runs in a worker: what
// only the page can do (drawing diagrams, loading and converting pictures, highlighting code) it
// asks of a `CommunityPage`. Nothing that fails stops the export: it becomes text or stays a code
// block, and is counted.
import * as docx from 'docx'
import { toDocx, type IInputMDAST, type IPlugin } from 'md-to-docx'
// The package's own alias of its plugin entry (the short one needs export-map resolution).
import { listPlugin, mathPlugin, parseLatex, tablePlugin } from 'md-to-docx/dist/plugins'
import remarkGfm from 'remark-gfm'
import remarkMath from 'remark-math'
import remarkParse from 'remark-parse'
import { unified } from 'unified'
import { wrapTex } from './docxImagefy'
import { ConcurrencyGate } from './gate'
import { parseWithPageFormulas } from './pageFormulas'
import { baseSize, cappedSize, COLOR, defaultStyles } from './docxLook'
import type { DocxOptions } from './htmlToDocx'
import { CODE_TEXT } from '@/lib/codePalette'

// A picture as the Word file takes it; width and height 0 when they cannot be read.
export interface WordPicture {
  data: Uint8Array
  type: 'png' | 'jpg' | 'gif' | 'bmp'
  width: number
  height: number
}

export interface CodeToken {
  text: string
  color: string
}

// What the builder asks of the page.
export interface CommunityPage {
  // A diagram's picture, or null when its source does not render.
  diagram(source: string): Promise<WordPicture | null>
  // The picture at an address (relative ones against the document's folder), or what went wrong.
  picture(url: string): Promise<WordPicture | string>
  // Code in coloured tokens, or null for a language the highlighter does not know.
  tokens(code: string, language: string): Promise<CodeToken[] | null>
}

export interface CommunityBuilt {
  bytes: ArrayBuffer
  // The first messages of what was degraded.
  warnings: string[]
  failedImages: number
  degradedFormulas: number
}

const MAX_PICTURES = 200
const MAX_WARNINGS = 8

// A loose syntax-tree node: the plugins rewrite nodes in place, as md-to-docx's own plugins do.
interface MdNode {
  type: string
  value?: string
  url?: string
  alt?: string | null
  lang?: string | null
  identifier?: string
  children?: MdNode[]
  data?: Record<string, unknown>
}

interface Run {
  warnings: string[]
  failedImages: number
  degradedFormulas: number
}

function warn(run: Run, message: string): void {
  if (run.warnings.length < MAX_WARNINGS) run.warnings.push(message)
}

function walk(node: MdNode, visit: (node: MdNode) => void): void {
  node.children?.forEach((child) => walk(child, visit))
  visit(node)
}

// Replaces a node's content with another node's, keeping the object the tree holds.
function become(node: MdNode, next: MdNode): void {
  for (const key of Object.keys(node)) delete (node as unknown as Record<string, unknown>)[key]
  Object.assign(node, next)
}

const PICTURE_KEY = 'tvPicture'
const TOKENS_KEY = 'tvTokens'
const pictureOf = (node: MdNode) => node.data?.[PICTURE_KEY] as docx.IImageOptions | undefined

function picturePlaceholder(alt: string): string {
  return alt ? `[图片：${alt}]` : '[图片]'
}

function imageOptions(picture: WordPicture, alt: string): docx.IImageOptions {
  const altText = { name: alt || 'picture', description: alt, title: alt }
  // A picture whose size cannot be read gets the built-in builder's stand-in size.
  const transformation =
    picture.width > 0 && picture.height > 0 ? cappedSize(picture.width, picture.height) : { width: 480, height: 270 }
  return { type: picture.type, data: picture.data, transformation, altText }
}

// Pictures: loaded by the page, at most six at a time, at most MAX_PICTURES. A picture that cannot
// be had becomes its placeholder text.
function picturePlugin(page: CommunityPage, run: Run): IPlugin {
  // Answers what went wrong, or null when the node now carries its picture.
  async function resolve(node: MdNode, url: string, index: number): Promise<string | null> {
    if (index >= MAX_PICTURES) return `picture over the limit of ${MAX_PICTURES}: ${url}`
    const picture = await page.picture(url)
    if (!picture || typeof picture === 'string') return picture || `picture not loaded: ${url}`
    node.data = { ...node.data, [PICTURE_KEY]: imageOptions(picture, (node.alt ?? '').trim()) }
    return null
  }

  return {
    async preprocess(tree, definitions) {
      const found: Array<{ node: MdNode; url: string }> = []
      walk(tree as unknown as MdNode, (node) => {
        if ((node.type !== 'image' && node.type !== 'imageReference') || pictureOf(node)) return
        const url = node.url ?? definitions[(node.identifier ?? '').toUpperCase()] ?? ''
        found.push({ node, url })
      })
      const gate = new ConcurrencyGate(6)
      const failures = await Promise.all(found.map(({ node, url }, index) => gate.run(() => resolve(node, url, index))))
      // Failures are told in document order, whatever order the loads finished in.
      failures.forEach((failure, i) => {
        if (failure === null) return
        run.failedImages++
        warn(run, failure)
        become(found[i].node, { type: 'text', value: picturePlaceholder((found[i].node.alt ?? '').trim()) })
      })
    },
    inline(lib, node) {
      const picture = /^image/.test(node.type) ? pictureOf(node as MdNode) : undefined
      if (!picture) return []
      ;(node as MdNode).type = ''
      return [new lib.ImageRun(picture)]
    },
  }
}

// Diagrams: a mermaid code block is drawn by the page and written as a centred PNG picture; when
// that fails the block stays as code.
function diagramPlugin(page: CommunityPage, run: Run): IPlugin {
  return {
    async preprocess(tree) {
      const blocks: MdNode[] = []
      walk(tree as unknown as MdNode, (node) => {
        if (node.type === 'code' && (node.lang ?? '').trim().toLowerCase() === 'mermaid') blocks.push(node)
      })
      // One after another: the renderer sets up and restores the diagram library around each one.
      for (const node of blocks) {
        const picture = await page.diagram(node.value ?? '')
        if (!picture) {
          warn(run, 'diagram not rendered, kept as code')
          node.lang = 'text'
          continue
        }
        const image: MdNode = { type: 'image', url: '', alt: '图表', data: { [PICTURE_KEY]: imageOptions(picture, '图表') } }
        become(node, { type: 'paragraph', children: [image], data: { alignment: docx.AlignmentType.CENTER } })
      }
    },
  }
}

// Formulas: the maths writer drops environments (matrices, aligned equations, cases) without a
// trace, so a formula holding one, or one it cannot parse, is written as its TeX source in
// dollar signs instead.
const UNSUPPORTED_TEX = /\\begin\s*\{/

function writesAsMath(tex: string): boolean {
  if (UNSUPPORTED_TEX.test(tex)) return false
  try {
    parseLatex(docx, tex)
    return true
  } catch {
    return false
  }
}

function formulaGuard(run: Run): IPlugin {
  return {
    preprocess(tree) {
      walk(tree as unknown as MdNode, (node) => {
        if ((node.type !== 'math' && node.type !== 'inlineMath') || writesAsMath(node.value ?? '')) return
        run.degradedFormulas++
        warn(run, `formula written as text: ${node.value ?? ''}`)
        const text: MdNode = { type: 'text', value: wrapTex(node.value ?? '') }
        become(node, node.type === 'math' ? { type: 'paragraph', children: [text] } : text)
      })
    },
  }
}

// Code blocks: one paragraph in the code block style, a line break between lines, each token in
// its colour when the highlighter knows the language (the page highlights every block before
// the blocks are written).
function codePlugin(page: CommunityPage): IPlugin {
  return {
    async preprocess(tree) {
      const blocks: MdNode[] = []
      walk(tree as unknown as MdNode, (node) => {
        if (node.type === 'code' && (node.lang ?? '').trim()) blocks.push(node)
      })
      await Promise.all(
        blocks.map(async (node) => {
          const tokens = await page.tokens(node.value ?? '', (node.lang ?? '').trim().toLowerCase())
          if (tokens) node.data = { ...node.data, [TOKENS_KEY]: tokens }
        }),
      )
    },
    block(lib, node) {
      const code = node as MdNode
      if (code.type !== 'code') return []
      const tokens = (code.data?.[TOKENS_KEY] as CodeToken[] | undefined) ?? [{ text: code.value ?? '', color: CODE_TEXT }]
      const children: docx.TextRun[] = []
      let lineStart = true
      for (const token of tokens) {
        token.text.split('\n').forEach((part, i) => {
          if (i > 0) {
            if (lineStart) children.push(new lib.TextRun({ text: ' ', style: 'code' }))
            children.push(new lib.TextRun({ break: 1 }))
            lineStart = true
          }
          if (part) {
            children.push(new lib.TextRun({ text: part, style: 'code', color: token.color }))
            lineStart = false
          }
        })
      }
      if (lineStart) children.push(new lib.TextRun({ text: ' ', style: 'code' }))
      code.type = ''
      return [new lib.Paragraph({ style: 'blockCode', keepLines: true, children })]
    },
  }
}

// Tables look like the built-in builder's: thin grey borders, a shaded header row.
const TABLE_BORDER = { style: docx.BorderStyle.SINGLE, size: 4, color: '9AA4AD' }
const TABLE_INNER = { style: docx.BorderStyle.SINGLE, size: 4, color: 'C9D1D9' }
const TABLE_LOOK = {
  tableProps: {
    borders: { top: TABLE_BORDER, right: TABLE_BORDER, bottom: TABLE_BORDER, left: TABLE_BORDER, insideHorizontal: TABLE_INNER, insideVertical: TABLE_INNER },
  },
  firstRowCellProps: { shading: { type: docx.ShadingType.CLEAR, fill: 'EEF2F5', color: 'auto' } },
}

// The list plugin tracks nesting in the paragraph's bullet setting and numbers it with its own
// definition; a paragraph carrying both would get two numbering entries, so the bullet goes.
const singleNumbering: IPlugin = {
  block(_lib, node, paraProps) {
    if ((node as MdNode).type === 'paragraph' && paraProps.numbering && paraProps.bullet) delete paraProps.bullet
    return []
  },
}

function documentStyles(options: DocxOptions): docx.IStylesOptions {
  const u = baseSize(options.fontSize)
  const code = Math.max(9, u - 1)
  const font = options.fontZh || '等线'
  return {
    default: defaultStyles(u, { size: u * 2, font, color: COLOR.text }),
    paragraphStyles: [
      {
        id: 'blockCode',
        name: 'Code Block',
        basedOn: 'Normal',
        run: { size: code * 2, font: { ascii: 'Consolas', hAnsi: 'Consolas', eastAsia: font, cs: 'Consolas' } },
        paragraph: {
          spacing: { before: 120, after: 120, line: 260 },
          shading: { type: docx.ShadingType.CLEAR, fill: 'F6F8FA', color: 'auto' },
          border: { left: { style: docx.BorderStyle.SINGLE, size: 12, color: 'D0D7DE', space: 6 } },
        },
      },
    ],
    characterStyles: [
      {
        id: 'code',
        name: 'Code',
        run: {
          size: code * 2,
          font: { ascii: 'Consolas', hAnsi: 'Consolas', eastAsia: font, cs: 'Consolas' },
          shading: { type: docx.ShadingType.CLEAR, fill: 'F0F1F2', color: 'auto' },
        },
      },
    ],
  }
}

// Markdown text to the bytes of a Word file.
export async function buildCommunityDocx(markdown: string, options: DocxOptions, page: CommunityPage): Promise<CommunityBuilt> {
  const run: Run = { warnings: [], failedImages: 0, degradedFormulas: 0 }
  const processor = unified().use(remarkParse).use(remarkGfm).use(remarkMath)
  const tree = processor.runSync(parseWithPageFormulas(markdown, (text) => processor.parse(text))) as Exclude<IInputMDAST, unknown[]>
  const plugins = [
    diagramPlugin(page, run),
    picturePlugin(page, run),
    formulaGuard(run),
    codePlugin(page),
    mathPlugin(),
    tablePlugin(TABLE_LOOK),
    listPlugin(),
    singleNumbering,
  ]
  // The plugins go with the section: given as defaults, md-to-docx appends them to their own
  // list and runs each twice.
  const section = {
    plugins,
    useTitle: false,
    properties: {
      page: {
        size: { width: 11906, height: 16838 },
        margin: { top: 1440, bottom: 1440, left: 1803, right: 1803 },
      },
    },
  }
  const bytes = (await toDocx([{ ast: tree, props: section }], { styles: documentStyles(options) }, {}, 'arraybuffer')) as ArrayBuffer
  return { bytes, ...run }
}
