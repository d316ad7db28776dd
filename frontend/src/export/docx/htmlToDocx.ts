// The built-in Word builder: the rendered HTML of a document mapped onto Word paragraphs, runs,
// lists, tables and pictures. Formulas and diagrams become pictures (their source text when
// that fails); pictures that cannot be loaded become text placeholders. Both are counted. The
// page reads the HTML into a description of the file (docxParts); a worker builds and packs it.
import { AlignmentType, BorderStyle, HeadingLevel, LevelFormat, ShadingType, UnderlineType, VerticalAlign, WidthType } from 'docx'
import { part, type DocumentModel, type Part } from './docxParts'
import { baseSize, cappedSize, COLOR, defaultStyles } from './docxLook'
import { packInWorker } from './packInWorker'
import { pageSlices, type Pace } from './pace'
import { loadExportImage, type PictureRecord, WORD_PICTURE_TYPES, type WordPictureType } from '../docxAssets'
import { imagefyElement, imagefyTarget, svgBytesToPng, wrapTex, type Imagefied } from './docxImagefy'
import { measuringHost } from './measuringHost'
import { parseInPieces } from './parseInPieces'
import { addTime, recordStage, timed } from '@/lib/timedStage'
import { nextTask } from '@/lib/nextTask'
import { ConcurrencyGate } from './gate'
import { CODE_TEXT, colouredTokens } from '@/lib/codePalette'
import { dropPreviewControls } from '../exportMarkup'

export interface DocxOptions {
  fontZh: string
  fontEn: string
  fontSize: number
}

export interface DocxResult {
  blob: Blob
  degradedFormulas: number
  failedImages: number
}

const HEADINGS = [
  HeadingLevel.HEADING_1,
  HeadingLevel.HEADING_2,
  HeadingLevel.HEADING_3,
  HeadingLevel.HEADING_4,
  HeadingLevel.HEADING_5,
  HeadingLevel.HEADING_6,
]
// A 1 x 1 transparent PNG: the stand-by of a diagram that has only its SVG.
const CLEAR_PNG = Uint8Array.from(
  atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg=='),
  (c) => c.charCodeAt(0),
)

// A paragraph or a table, as a described part.
type Block = Part

interface Flags {
  bold?: boolean
  italics?: boolean
  strike?: boolean
  underline?: boolean
  code?: boolean
  sup?: boolean
  sub?: boolean
}

interface Ctx {
  opts: DocxOptions
  size: number
  quote: boolean
  degradedFormulas: number
  failedImages: number
  gate: ConcurrencyGate
  // Picture loads started ahead, so that six run at once while blocks are built in order.
  pictures: Map<Element, Promise<PictureRecord<WordPictureType> | null>>
  // The same for the pictures of formulas and diagrams, by the element each is made from.
  rendered: Map<Element, Promise<Imagefied | null>>
  // The time the blocks waited for pictures and for painted formulas and diagrams.
  waited: { pictures: number; rendered: number }
  pace: Pace
  // The lists written so far: each list is a Word list of its own.
  lists: number
  notes: Notes
}

// The document's footnotes by the address of their references ("#fn1"), those written as Word
// footnotes, and whether a note is being written (Word has no footnotes in footnotes).
interface Notes {
  byAddress: Map<string, Element>
  written: Set<string>
  inside: boolean
}

const isElement = (n: Node): n is HTMLElement => n.nodeType === Node.ELEMENT_NODE
const classOf = (el: Element) => (typeof el.className === 'string' ? el.className : (el.getAttribute('class') ?? ''))
const isRendered = (el: Element) => /katex|mermaid/.test(classOf(el))
const holdsRendered = (el: Element) => isRendered(el) || el.querySelector('[class*="katex"], [class*="mermaid"]') !== null

function textRun(ctx: Ctx, text: string, f: Flags): Part {
  const font = f.code ? { ascii: 'Consolas', hAnsi: 'Consolas', cs: 'Consolas', eastAsia: ctx.opts.fontZh } : undefined
  return part('TextRun', {
    text,
    bold: f.bold,
    italics: f.italics || ctx.quote || undefined,
    strike: f.strike,
    underline: f.underline ? { type: UnderlineType.SINGLE } : undefined,
    superScript: f.sup,
    subScript: f.sub,
    color: ctx.quote ? COLOR.quote : COLOR.text,
    font,
    shading: f.code ? { type: ShadingType.CLEAR, color: 'auto', fill: COLOR.inlineCode } : undefined,
  })
}

function placeholder(img: Element): string {
  const alt = (img.getAttribute('alt') ?? '').trim()
  return alt ? `[图片：${alt}]` : '[图片]'
}

function styleSize(img: Element): { width: number; height: number } | null {
  const style = img.getAttribute('style') ?? ''
  const w = /(?:^|;)\s*width\s*:\s*([\d.]+)px/i.exec(style)
  const h = /(?:^|;)\s*height\s*:\s*([\d.]+)px/i.exec(style)
  return w && h ? cappedSize(Number(w[1]), Number(h[1])) : null
}

// The picture of an img element as an image run, or its placeholder text.
async function pictureRun(ctx: Ctx, img: Element): Promise<Part | null> {
  const src = img.getAttribute('src')
  if (!src) return null
  const fail = () => {
    ctx.failedImages++
    return part('TextRun', { text: placeholder(img), color: COLOR.text })
  }
  const pic = await addTime(ctx.waited, 'pictures', () => ctx.pictures.get(img) ?? ctx.gate.run(() => loadExportImage(src, null, WORD_PICTURE_TYPES)))
  if (!pic) return fail()
  let data = pic.data
  let type: 'png' | 'jpg' | 'gif' | 'bmp' = pic.type === 'svg' ? 'png' : pic.type
  if (pic.type === 'svg') {
    const png = await ctx.gate.run(() => svgBytesToPng(pic.data))
    if (!png) return fail()
    data = png
    type = 'png'
  }
  const size = styleSize(img) ?? (pic.width && pic.height ? cappedSize(pic.width, pic.height) : { width: 480, height: 270 })
  const alt = (img.getAttribute('alt') ?? '').trim()
  return part('ImageRun', {
    type,
    data,
    transformation: size,
    altText: alt ? { name: alt, description: alt, title: alt } : undefined,
  })
}

// A formula or diagram as a picture run, or its source as text; null when nothing is there.
async function renderedRun(ctx: Ctx, el: Element): Promise<Part | null> {
  const target = imagefyTarget(el)
  const got = await addTime(ctx.waited, 'rendered', () => (target && ctx.rendered.get(target)) || ctx.gate.run(() => imagefyElement(target ?? el)))
  if (!got) return null
  if (!got.png && !got.svg) {
    if (!got.source) return null
    ctx.degradedFormulas++
    return textRun(ctx, got.kind === 'formula' ? wrapTex(got.source) : got.source, {})
  }
  const size = got.width && got.height ? cappedSize(got.width, got.height) : { width: 480, height: 270 }
  if (got.svg)
    return part('ImageRun', {
      type: 'svg',
      data: got.svg,
      fallback: { type: 'png', data: got.png ?? CLEAR_PNG },
      transformation: size,
      altText: got.png ? undefined : { name: 'chart', description: '图表', title: '图表' },
    })
  const tex = got.source ? wrapTex(got.source) : ''
  return part('ImageRun', {
    type: 'png',
    data: got.png!,
    transformation: size,
    altText: tex ? { name: 'formula', description: tex, title: tex } : undefined,
  })
}

async function runsOf(ctx: Ctx, nodes: Iterable<Node>, f: Flags = {}): Promise<Part[]> {
  const out: Part[] = []
  for (const node of nodes) {
    if (node.nodeType === Node.TEXT_NODE) {
      const text = node.nodeValue ?? ''
      if (text) out.push(textRun(ctx, text, f))
      continue
    }
    if (!isElement(node)) continue
    const tag = node.localName
    const kids = () => node.childNodes
    if (tag === 'strong' || tag === 'b') out.push(...(await runsOf(ctx, kids(), { ...f, bold: true })))
    else if (tag === 'em' || tag === 'i') out.push(...(await runsOf(ctx, kids(), { ...f, italics: true })))
    else if (tag === 'u') out.push(...(await runsOf(ctx, kids(), { ...f, underline: true })))
    else if (tag === 's' || tag === 'del' || tag === 'strike') out.push(...(await runsOf(ctx, kids(), { ...f, strike: true })))
    else if (tag === 'code' || tag === 'kbd' || tag === 'samp') out.push(...(await runsOf(ctx, kids(), { ...f, code: true })))
    else if (tag === 'sub') out.push(...(await runsOf(ctx, kids(), { ...f, sub: true })))
    else if (tag === 'br') out.push(part('TextRun', { text: '', break: 1 }))
    else if (tag === 'sup' && node.classList.contains('footnote-ref')) out.push(await noteReference(ctx, node, f))
    else if (tag === 'sup') out.push(...(await runsOf(ctx, kids(), { ...f, sup: true })))
    else if (tag === 'input' && node.getAttribute('type') === 'checkbox')
      // A task list's box, as other converters write it.
      out.push(textRun(ctx, node.hasAttribute('checked') ? '☒' : '☐', f))
    // A note's link back to its reference: Word leads from a footnote to it itself.
    else if (tag === 'a' && node.classList.contains('footnote-backref')) continue
    else if (tag === 'a') {
      const children = await runsOf(ctx, kids(), f)
      const href = (node.getAttribute('href') ?? '').trim()
      if (href && !href.startsWith('#')) out.push(part('ExternalHyperlink', { link: href, children }))
      else out.push(...children)
    } else if (tag === 'img') {
      const run = await pictureRun(ctx, node)
      if (run) out.push(run)
    } else if (holdsRendered(node)) {
      const run = await renderedRun(ctx, node)
      if (run) out.push(run)
    } else out.push(...(await runsOf(ctx, kids(), f)))
  }
  return out
}

// Quoted paragraphs are indented and carry a bar on the left.
function paragraph(ctx: Ctx, opts: Record<string, unknown>): Part {
  if (!ctx.quote) return part('Paragraph', opts)
  return part('Paragraph', {
    ...opts,
    indent: { left: 360 },
    border: { left: { style: BorderStyle.SINGLE, size: 12, color: COLOR.bar, space: 8 } },
  })
}

function centred(child: Part): Part {
  return part('Paragraph', { alignment: AlignmentType.CENTER, spacing: { before: 120, after: 120 }, children: [child] })
}

async function pictureBlock(ctx: Ctx, img: Element): Promise<Block[]> {
  const run = await pictureRun(ctx, img)
  if (!run) return []
  return [run.kind === 'ImageRun' ? centred(run) : paragraph(ctx, { children: [run] })]
}

// One paragraph per line of the code, each token in its colour of the light palette.
function codeBlock(ctx: Ctx, pre: Element): Part[] {
  const code = pre.querySelector('code') ?? pre
  const lines: Array<Array<{ text: string; color: string }>> = [[]]
  for (const token of colouredTokens(code)) {
    token.text.split('\n').forEach((part, i) => {
      if (i > 0) lines.push([])
      if (part) lines.at(-1)!.push({ text: part, color: token.color })
    })
  }
  if (lines.length > 1 && lines.at(-1)!.length === 0) lines.pop()
  const run = (text: string, color: string) =>
    part('TextRun', {
      text,
      font: { ascii: 'Consolas', hAnsi: 'Consolas', cs: 'Consolas', eastAsia: ctx.opts.fontZh },
      size: (Math.max(9, ctx.opts.fontSize || 11) - 1) * 2,
      color,
    })
  return lines.map(
    (tokens) =>
      part('Paragraph', {
        spacing: { after: 0, line: 260 },
        shading: { type: ShadingType.CLEAR, color: 'auto', fill: COLOR.codeBlock },
        border: { left: { style: BorderStyle.SINGLE, size: 12, color: COLOR.bar, space: 6 } },
        children: tokens.length > 0 ? tokens.map((t) => run(t.text, t.color)) : [run(' ', CODE_TEXT)],
      }),
  )
}

// A note's reference: a Word footnote holding the note's paragraphs (out of any quote the
// reference stands in); inside a note, or for a note the document lacks, its label as superscript.
async function noteReference(ctx: Ctx, sup: Element, f: Flags): Promise<Part> {
  const address = sup.querySelector('a')?.getAttribute('href') ?? ''
  const note = ctx.notes.byAddress.get(address)
  if (!note || ctx.notes.inside) return textRun(ctx, sup.textContent ?? '', { ...f, sup: true })
  const quote = ctx.quote
  ctx.quote = false
  ctx.notes.inside = true
  const blocks = await blocksOf(ctx, note.childNodes)
  ctx.notes.inside = false
  ctx.quote = quote
  ctx.notes.written.add(address)
  const paragraphs = blocks.filter((b) => b.kind === 'Paragraph')
  return part('FootnoteReferenceRun', { children: paragraphs.length > 0 ? paragraphs : [part('Paragraph', {})] })
}

// The notes no reference wrote as a footnote (those referred to only from other notes), after a
// rule, each a paragraph led by its label.
async function unwrittenNotes(ctx: Ctx): Promise<Block[]> {
  const left = [...ctx.notes.byAddress].filter(([address]) => !ctx.notes.written.has(address))
  if (left.length === 0) return []
  const out: Block[] = [ruleParagraph()]
  ctx.notes.inside = true
  for (const [address, note] of left) {
    const label = textRun(ctx, `[${address.slice('#fn'.length)}] `, { sup: true })
    out.push(paragraph(ctx, { children: [label, ...(await runsOf(ctx, note.childNodes))] }))
  }
  ctx.notes.inside = false
  return out
}

function ruleParagraph(): Part {
  return part('Paragraph', {
    spacing: { before: 200, after: 200 },
    border: { bottom: { style: BorderStyle.SINGLE, size: 6, color: COLOR.rule, space: 1 } },
  })
}

// Each list is a Word list of its own, counted from its first number (its start).
function listNumbering(ctx: Ctx, list: Element, level: number) {
  if (list.localName !== 'ol') return { reference: 'tv-ul', level, instance: ctx.lists++ }
  const start = Number.parseInt(list.getAttribute('start') ?? '', 10)
  const reference = Number.isInteger(start) && start >= 0 && start !== 1 ? { reference: `tv-ol-${level}-from-${start}`, levels: orderedLevels(level, start) } : 'tv-ol'
  return { reference, level, instance: ctx.lists++ }
}

async function listBlocks(ctx: Ctx, list: Element, level: number): Promise<Block[]> {
  const numbering = listNumbering(ctx, list, Math.min(5, level))
  const out: Block[] = []
  for (const li of [...list.children].filter((c) => c.localName === 'li')) {
    const img = li.querySelector('img')
    if (img) out.push(...(await pictureBlock(ctx, img)))
    else {
      const inline = [...li.childNodes].filter((n) => !(isElement(n) && (n.localName === 'ul' || n.localName === 'ol')))
      out.push(paragraph(ctx, { numbering, children: await runsOf(ctx, inline) }))
    }
    for (const nested of [...li.children].filter((c) => c.localName === 'ul' || c.localName === 'ol')) out.push(...(await listBlocks(ctx, nested, level + 1)))
  }
  return out
}

async function tableBlock(ctx: Ctx, table: Element): Promise<Part | null> {
  const rows: Element[] = []
  for (const child of table.children) {
    if (child.localName === 'tr') rows.push(child)
    else if (['thead', 'tbody', 'tfoot'].includes(child.localName)) rows.push(...[...child.children].filter((r) => r.localName === 'tr'))
  }
  if (rows.length === 0) return null
  const first = rows[0]
  const headerRow = first.querySelector('th') !== null || first.parentElement?.localName === 'thead'
  const built: Part[] = []
  for (const [i, row] of rows.entries()) {
    const header = i === 0 && headerRow
    const cells: Part[] = []
    for (const cell of [...row.children].filter((c) => c.localName === 'td' || c.localName === 'th')) {
      const blocks = await blocksOf(ctx, cell.childNodes)
      const span = (name: string) => {
        const n = Number(cell.getAttribute(name))
        return n > 1 ? n : undefined
      }
      cells.push(
        part('TableCell', {
          children: blocks.length > 0 ? blocks : [part('Paragraph', {})],
          columnSpan: span('colspan'),
          rowSpan: span('rowspan'),
          shading: header || cell.localName === 'th' ? { type: ShadingType.CLEAR, color: 'auto', fill: COLOR.header } : undefined,
          verticalAlign: VerticalAlign.CENTER,
          margins: { top: 60, bottom: 60, left: 100, right: 100 },
        }),
      )
    }
    if (cells.length > 0) built.push(part('TableRow', { tableHeader: header || undefined, children: cells }))
  }
  const outer = { style: BorderStyle.SINGLE, size: 4, color: COLOR.tableOuter }
  const inner = { style: BorderStyle.SINGLE, size: 4, color: COLOR.tableInner }
  return part('Table', {
    width: { size: 100, type: WidthType.PERCENTAGE },
    borders: { top: outer, bottom: outer, left: outer, right: outer, insideHorizontal: inner, insideVertical: inner },
    rows: built,
  })
}

async function blocksOf(ctx: Ctx, nodes: Iterable<Node>): Promise<Block[]> {
  const out: Block[] = []
  for (const node of nodes) {
    if (ctx.pace.due()) await ctx.pace.pause()
    if (node.nodeType === Node.TEXT_NODE) {
      const text = (node.nodeValue ?? '').trim()
      if (text) out.push(paragraph(ctx, { children: [textRun(ctx, text, {})] }))
      continue
    }
    if (!isElement(node)) continue
    const tag = node.localName
    // The notes are written where they are referred to, as Word footnotes.
    if (ctx.notes.byAddress.size > 0 && node.matches('hr.footnotes-sep')) continue
    if (ctx.notes.byAddress.size > 0 && node.matches('section.footnotes')) {
      out.push(...(await unwrittenNotes(ctx)))
      continue
    }
    if (isRendered(node)) {
      const run = await renderedRun(ctx, node)
      if (run) out.push(run.kind === 'ImageRun' ? centred(run) : paragraph(ctx, { children: [run] }))
    } else if (/^h[1-6]$/.test(tag)) {
      out.push(paragraph(ctx, { heading: HEADINGS[Number(tag[1]) - 1], children: await runsOf(ctx, node.childNodes) }))
    } else if (tag === 'p') {
      const empty = !(node.textContent ?? '').replace(/\u200b/g, '').trim() && !node.querySelector('img, input')
      out.push(paragraph(ctx, { children: empty ? [] : await runsOf(ctx, node.childNodes) }))
    } else if (tag === 'hr') {
      out.push(ruleParagraph())
    } else if (tag === 'blockquote') {
      const was = ctx.quote
      ctx.quote = true
      out.push(...(await blocksOf(ctx, node.childNodes)))
      ctx.quote = was
    } else if (tag === 'pre') out.push(...codeBlock(ctx, node))
    else if (tag === 'ul' || tag === 'ol') out.push(...(await listBlocks(ctx, node, 0)))
    else if (tag === 'table') {
      const table = await tableBlock(ctx, node)
      if (table) out.push(table)
    } else if (tag === 'img') out.push(...(await pictureBlock(ctx, node)))
    else if (tag === 'figure') {
      const img = node.querySelector('img')
      if (img) out.push(...(await pictureBlock(ctx, img)))
    } else if (tag === 'div' && node.getAttribute('data-w-e-type') === 'todo') {
      const checked = (node.querySelector('input') as HTMLInputElement | null)?.checked ?? false
      out.push(paragraph(ctx, { children: [textRun(ctx, `${checked ? '☑' : '☐'} ${(node.textContent ?? '').trim()}`, {})] }))
    } else out.push(...(await blocksOf(ctx, node.childNodes)))
  }
  return out
}

const BULLETS = ['•', '◦', '▪', '▪', '▪', '▪']

const indent = (level: number) => ({ paragraph: { indent: { left: 720 + level * 360, hanging: 360 } } })

// The levels of a numbered list, the list's own level counted from `start`.
function orderedLevels(listLevel = 0, start = 1) {
  return BULLETS.map((_b, level) => ({
    level,
    format: LevelFormat.DECIMAL,
    text: `%${level + 1}.`,
    alignment: AlignmentType.LEFT,
    style: indent(level),
    ...(level === listLevel && start !== 1 ? { start } : {}),
  }))
}

function numbering() {
  return {
    config: [
      {
        reference: 'tv-ul',
        levels: BULLETS.map((text, level) => ({ level, format: LevelFormat.BULLET, text, alignment: AlignmentType.LEFT, style: indent(level) })),
      },
      { reference: 'tv-ol', levels: orderedLevels() },
    ],
  }
}

function documentOf(ctx: Ctx, children: Block[]): DocumentModel {
  const u = ctx.size
  const run = {
    font: { ascii: ctx.opts.fontEn, hAnsi: ctx.opts.fontEn, cs: ctx.opts.fontEn, eastAsia: ctx.opts.fontZh },
    size: u * 2,
    color: COLOR.text,
  }
  return {
    styles: { default: defaultStyles(u, run) },
    numbering: numbering(),
    sections: [
      {
        properties: {
          page: {
            size: { width: 11906, height: 16838 },
            // 25.4 mm and 31.8 mm in twips.
            margin: { top: 1440, bottom: 1440, left: 1803, right: 1803 },
          },
        },
        children,
      },
    ],
  }
}

// The footnotes of rendered HTML by the address their references link to.
function footnotesOf(body: Element): Map<string, Element> {
  return new Map([...body.querySelectorAll('section.footnotes li.footnote-item[id]')].map((li) => [`#${li.id}`, li]))
}

// A division the walk only reads through (no class of a formula or diagram, no to-do).
const readsThrough = (node: Node): node is HTMLElement =>
  isElement(node) && node.localName === 'div' && !isRendered(node) && node.getAttribute('data-w-e-type') !== 'todo'

// The document's blocks in order, with the divisions around them opened: the preview's HTML is
// its blocks inside the preview's wrappers, and a wrapper moved into the page would lay the whole
// document out there. The walk reads a division as its children, so the file is the same.
function documentBlocks(nodes: Iterable<ChildNode>): ChildNode[] {
  return [...nodes].flatMap((node) => (readsThrough(node) ? documentBlocks(node.childNodes) : [node]))
}

export async function htmlToDocx(html: string, options: DocxOptions, pace: Pace = pageSlices()): Promise<DocxResult> {
  // Each step of the preparation is a task of its own when the slice is used up, and the parse of
  // a long document is fed in pieces: the caller read the same HTML just before.
  await pace.pause()
  const parsed = await timed('docx-parse', () => parseInPieces(html, pace))
  if (pace.due()) await pace.pause()
  const { blocks, notes } = await timed('docx-prepare', async () => {
    dropPreviewControls(parsed.body)
    // The notes are found before the blocks holding formulas leave the parsed document.
    return {
      blocks: documentBlocks(parsed.body.childNodes),
      notes: { byAddress: footnotesOf(parsed.body), written: new Set(), inside: false } as Notes,
    }
  })
  if (pace.due()) await pace.pause()
  // Formulas and diagrams are measured where they are laid out: a hidden area of the page, a few
  // blocks at a time. Only the blocks that hold them go there; the rest is read where it was
  // parsed, so that a long document is neither moved into the page nor laid out.
  const host = await timed('docx-host', async () => measuringHost(blocks.filter((n): n is HTMLElement => isElement(n) && holdsRendered(n))))
  if (pace.due()) await pace.pause()
  try {
    const ctx: Ctx = {
      opts: options,
      size: baseSize(options.fontSize),
      quote: false,
      degradedFormulas: 0,
      failedImages: 0,
      gate: new ConcurrencyGate(6),
      pictures: new Map(),
      rendered: new Map(),
      waited: { pictures: 0, rendered: 0 },
      pace,
      lists: 0,
      notes,
    }
    // Formulas and diagrams are painted six at a time ahead of the blocks that hold them, each in
    // a task of its own (the first one of a batch lays the batch out, a task after the batch
    // before it was put in the page).
    await timed('docx-ahead', async () => {
      for (const target of host.targets)
        ctx.rendered.set(
          target,
          ctx.gate.run(async () => {
            await nextTask()
            await host.open(target)
            return imagefyElement(target)
          }),
        )
      for (const block of blocks) {
        if (!isElement(block)) continue
        if (pace.due()) await pace.pause()
        for (const img of block.localName === 'img' ? [block] : block.querySelectorAll('img')) {
          const src = img.getAttribute('src')
          if (src) ctx.pictures.set(img, ctx.gate.run(() => loadExportImage(src, null, WORD_PICTURE_TYPES)))
        }
      }
    })
    const built = await timed('docx-blocks', () => blocksOf(ctx, blocks))
    // Every formula and diagram is painted: the hidden area goes before the file is packed.
    host.remove()
    recordStage('docx-wait-pictures', ctx.waited.pictures)
    recordStage('docx-wait-rendered', ctx.waited.rendered)
    // Building the file from its description and packing it run in a worker.
    const blob = await timed('docx-pack', () => packInWorker(documentOf(ctx, built), pace))
    return { blob, degradedFormulas: ctx.degradedFormulas, failedImages: ctx.failedImages }
  } finally {
    host.remove()
  }
}
