// Rendering of long Markdown documents piece by piece: the text is cut into runs of top-level
// blocks (blockSegments.ts), each run is rendered alone and cached, so a re-render after an edit
// renders only the runs that changed. A first rendering that would take longer than a time
// budget renders what fits and leaves placeholders; the rest is rendered in short slices in
// the background, and the preview shows it as it arrives.
import { createLruCache } from '@/lib/lruCache'
import { type BlockSegment, splitBlocks } from './blockSegments'

export interface RenderedPiece {
  // Rendered HTML with lines counted from the piece's first line ('' while pending).
  base: string
  // The piece's first line in the document, 0-based.
  line: number
  pending: boolean
}

export interface RenderedDocument {
  // The HTML answered to the renderer's caller.
  html: string
  pieces: RenderedPiece[]
  // True once no piece is pending any more.
  complete: boolean
}

export interface PieceResult {
  html: string
  // Elements opened by raw HTML in the piece and not closed in it.
  openHtml: number
}

export interface SegmentedRendererOptions {
  // Renders a text (lines counted from 0) in the render environment given.
  renderPiece: (text: string, env: Record<string, unknown>) => PieceResult
  // Collects the link reference definitions of a text.
  parseReferences: (definitions: string) => Record<string, unknown> | undefined
  // Documents shorter than this are rendered whole.
  wholeBelow?: number
  minPieceChars?: number
  budgetMs?: number
  sliceMs?: number
  sliceBytes?: number
  cacheLimit?: number
}

export const PENDING_CLASS = 'tv-pending'
const PLACEHOLDER = `<div class="${PENDING_CLASS}"></div>`
const DATA_LINE = / data-line="(\d+)"/g
const REFERENCE_LINE = /^ {0,3}\[[^\]\n]+\]:.*$/gm
// Runs of raw HTML are merged with the next piece until their elements close, up to this size.
const MERGE_LIMIT = 1 << 20
// Diagrams render differently once drawn and per theme: their pieces are never cached.
// They get pieces of their own, so that little is rendered again with them.
const DIAGRAM_FENCE = /^ {0,3}(?:```|~~~)\s*mermaid/m
const DIAGRAM_FENCE_LINE = /^ {0,3}(?:```|~~~)\s*mermaid/

export function withLineOffset(html: string, offset: number): string {
  if (offset === 0) return html
  return html.replace(DATA_LINE, (_, n: string) => ` data-line="${Number(n) + offset}"`)
}

interface CachedPiece {
  base: string
  openHtml: number
  shifted: { offset: number; html: string } | null
}

export interface SegmentedRenderer {
  // `whole` renders every piece now, whatever the budget. A document rendered whole gets `env`.
  render(src: string, env?: Record<string, unknown>, whole?: boolean): string
  // The last rendering (with what the background added since), when `html` is its HTML.
  documentFor(html: string): RenderedDocument | null
  // Called after each background slice; returns the unsubscribe function.
  subscribe(listener: (doc: RenderedDocument) => void): () => void
}

export function createSegmentedRenderer(options: SegmentedRendererOptions): SegmentedRenderer {
  const wholeBelow = options.wholeBelow ?? 16_000
  const minPieceChars = options.minPieceChars ?? 2_000
  const budgetMs = options.budgetMs ?? 120
  const sliceMs = options.sliceMs ?? 24
  // Pieces come from the cache quickly; this bounds what a preview builds for them per slice.
  const sliceBytes = options.sliceBytes ?? 200_000
  const cache = createLruCache<CachedPiece>(options.cacheLimit ?? 20_000)
  const listeners = new Set<(doc: RenderedDocument) => void>()
  let referencesKey = ''
  let references: Record<string, unknown> | undefined
  let last: RenderedDocument | null = null
  // The HTML that the last foreground rendering answered.
  let answered = ''
  // The segments of the last rendering and the text of each of its pieces, for the background.
  let lastSegments: BlockSegment[] = []
  let lastTexts: string[] = []
  let backgroundQueued = false

  function useReferencesOf(src: string): void {
    const key = src.match(REFERENCE_LINE)?.join('\n\n') ?? ''
    if (key === referencesKey) return
    referencesKey = key
    references = key ? options.parseReferences(key) : undefined
    cache.clear()
  }

  // Pieces with diagrams, rendered again by each foreground rendering and kept only for the
  // background slices that follow it.
  let diagramPieces = new Map<string, CachedPiece>()

  function knownPiece(text: string): CachedPiece | undefined {
    return DIAGRAM_FENCE.test(text) ? diagramPieces.get(text) : cache.get(text)
  }

  function renderText(text: string): CachedPiece {
    const known = knownPiece(text)
    if (known) return known
    const result = options.renderPiece(text, references ? { references: { ...references } } : {})
    const piece = { base: result.html, openHtml: result.openHtml, shifted: null }
    if (DIAGRAM_FENCE.test(text)) diagramPieces.set(text, piece)
    else cache.set(text, piece)
    return piece
  }

  function htmlOf(piece: CachedPiece, offset: number): string {
    if (offset === 0) return piece.base
    if (piece.shifted?.offset !== offset) piece.shifted = { offset, html: withLineOffset(piece.base, offset) }
    return piece.shifted.html
  }


  // Renders the segments while the budget lasts; new pieces past it are left pending, and
  // known pieces past it whose lines moved are answered as placeholders (the previews move
  // their lines themselves). Runs of raw HTML whose elements stay open take in the following
  // segments.
  function build(segments: BlockSegment[], budget: number): void {
    const start = performance.now()
    const pieces: RenderedPiece[] = []
    const texts: string[] = []
    let html = ''
    for (let i = 0; i < segments.length; i++) {
      let { text } = segments[i]
      const { line } = segments[i]
      // Each call renders at least one piece, so that every slice gets on.
      const late = pieces.length > 0 && performance.now() - start > budget
      const known = knownPiece(text)
      if (late && !known) {
        pieces.push({ base: '', line, pending: true })
        texts.push(text)
        html += PLACEHOLDER
        continue
      }
      let piece = known ?? renderText(text)
      while (piece.openHtml > 0 && i + 1 < segments.length && text.length < MERGE_LIMIT) {
        text += segments[++i].text
        piece = renderText(text)
      }
      pieces.push({ base: piece.base, line, pending: false })
      texts.push(text)
      html += late && line !== 0 && piece.shifted?.offset !== line ? PLACEHOLDER : htmlOf(piece, line)
    }
    last = { html, pieces, complete: pieces.every((p) => !p.pending) }
    lastSegments = segments
    lastTexts = texts
  }

  // Renders pending pieces of the last rendering for a slice of time. The document's HTML stays
  // the one answered (with placeholders): the previews take the pieces themselves.
  function backgroundSlice(): void {
    backgroundQueued = false
    const doc = last
    if (!doc || doc.complete) return
    const start = performance.now()
    let bytes = 0
    for (let i = 0; i < doc.pieces.length && performance.now() - start < sliceMs && bytes < sliceBytes; i++) {
      const piece = doc.pieces[i]
      if (!piece.pending) continue
      const rendered = renderText(lastTexts[i])
      if (rendered.openHtml > 0 && i + 1 < doc.pieces.length) {
        // Raw HTML left open: the pieces around it are cut again as a foreground rendering would.
        build(lastSegments, Infinity)
        break
      }
      piece.base = rendered.base
      piece.pending = false
      bytes += rendered.base.length
    }
    const current = last!
    current.complete = current.pieces.every((p) => !p.pending)
    for (const listener of listeners) listener(current)
    queueBackground()
  }

  function queueBackground(): void {
    if (backgroundQueued || !last || last.complete) return
    backgroundQueued = true
    setTimeout(backgroundSlice, 0)
  }

  function render(src: string, env: Record<string, unknown> = {}, whole = false): string {
    if (src.length < wholeBelow) {
      const result = options.renderPiece(src, env)
      last = { html: result.html, pieces: [{ base: result.html, line: 0, pending: false }], complete: true }
      lastSegments = []
      lastTexts = [src]
      answered = result.html
      return result.html
    }
    useReferencesOf(src)
    diagramPieces = new Map()
    build(splitBlocks(src, minPieceChars, DIAGRAM_FENCE_LINE), whole ? Infinity : budgetMs)
    queueBackground()
    answered = last!.html
    return answered
  }

  return {
    render,
    documentFor: (html) => (last && (html === last.html || html === answered) ? last : null),
    subscribe(listener) {
      listeners.add(listener)
      return () => listeners.delete(listener)
    },
  }
}

// The renderers of the page's previews, by the id of their editor or preview.
const renderers = new Map<string, SegmentedRenderer>()

export function registerSegmentedRenderer(editorId: string, renderer: SegmentedRenderer): void {
  renderers.set(editorId, renderer)
}

export function segmentedRendererOf(editorId: string): SegmentedRenderer | undefined {
  return renderers.get(editorId)
}

// False when `html` is a rendering of that editor or preview with pieces still to come.
export function isCompleteRendering(editorId: string, html: string): boolean {
  return renderers.get(editorId)?.documentFor(html)?.complete ?? true
}
