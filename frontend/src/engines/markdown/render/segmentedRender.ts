// Rendering of long Markdown documents piece by piece: the text is cut into runs of top-level
// blocks (blockSegments.ts), each run is rendered alone and cached, so a re-render after an edit
// renders only the runs that changed. A first rendering that would take longer than a time
// budget renders what fits and leaves placeholders; the rest is rendered in short slices in
// the background, and the preview shows it as it arrives. A first rendering of a text renders
// only about a screen of new pieces: the rest waits until a preview asks for it, or is rendered
// in the background for a preview that shows every piece.
import { createLruCache } from '@/lib/lruCache'
import { mayHoldFormula } from './lazyKatex'
import { type BlockSegment, splitBlocksFrom } from './blockSegments'
import { applyTags, closeParagraph, holdsOpen, type HtmlTag } from './htmlNesting'

export interface RenderedPiece {
  // Rendered HTML with lines counted from the piece's first line ('' while pending).
  base: string
  // The piece's first line in the document, 0-based.
  line: number
  pending: boolean
  // The length of the piece's source text.
  chars: number
}

export interface RenderedDocument {
  // The HTML answered to the renderer's caller.
  html: string
  pieces: RenderedPiece[]
  // True once no piece is pending any more.
  complete: boolean
  // A short document, rendered every piece at once: its previews show every piece.
  allAtOnce: boolean
}

export interface PieceResult {
  // Rendered HTML, not sanitised.
  html: string
  // True when the piece holds raw HTML (its HTML is sanitised before it is shown).
  raw: boolean
  // The start and end tags of its raw HTML.
  tags: HtmlTag[]
  // A piece with raw HTML: its HTML block by block (`html` joined), so that the blocks without
  // raw HTML need no sanitising.
  parts?: { html: string; raw: boolean; tags: HtmlTag[] }[]
}

export interface SegmentedRendererOptions {
  // Renders a text (lines counted from 0) in the render environment given.
  renderPiece: (text: string, env: Record<string, unknown>) => PieceResult
  // Makes rendered HTML with raw HTML in it safe to show.
  sanitize: (html: string) => string
  // The same for several texts at once (one pass of the sanitiser).
  sanitizeEach?: (htmls: readonly string[]) => string[]
  // Collects the link reference definitions of a text.
  parseReferences: (definitions: string) => Record<string, unknown> | undefined
  // What a diagram's rendering depends on besides its text (the diagram theme).
  diagramKey?: () => string
  // Whether formulas can be drawn yet: a piece with a formula made before they could is made
  // again once they can.
  formulasReady?: () => boolean
  // Documents shorter than this are rendered whole (by default none: a whole rendering renders
  // everything again at each keystroke).
  wholeBelow?: number
  // Documents shorter than this render every piece at once (see ALL_AT_ONCE_CHARS).
  allAtOnceBelow?: number
  minPieceChars?: number
  budgetMs?: number
  sliceMs?: number
  sliceBytes?: number
  cacheLimit?: number
  // New pieces starting this far into a new text wait (see FIRST_SCREEN_CHARS and
  // FIRST_SCREEN_LINES).
  firstScreenChars?: number
  firstScreenLines?: number
}

export const PENDING_CLASS = 'tv-pending'
// A document shorter than this renders in pieces like a long one, so that a keystroke renders
// only the pieces it changed, but every piece at once, whatever the time budget, and its
// previews show every piece: it shows whole from its first rendering on.
export const ALL_AT_ONCE_CHARS = 16_000
// About what a preview shows of a new text at first: pieces starting within this many characters
// and this many lines from the top. The characters bound long lines of prose in a wide view; the
// lines bound text whose lines are short or mostly markup (a README's head of badges and raw
// HTML). Every line but a blank one shows as a line of the preview or more, so this is more than
// the tallest preview shows at first.
export const FIRST_SCREEN_CHARS = 6_000
export const FIRST_SCREEN_LINES = 80
// How much of the last text's start or end a new text must share to count as the same document.
const SAME_TEXT_CHARS = 256
const PLACEHOLDER = `<div class="${PENDING_CLASS}"></div>`
const DATA_LINE = ' data-line="'
const REFERENCE_LINE = /^ {0,3}\[[^\]\n]+\]:.*$/gm
const HAS_REFERENCE = /^ {0,3}\[[^\]\n]+\]:/m
// Footnotes are numbered and gathered at the end over the whole document: a document that
// defines one is rendered whole.
const HAS_FOOTNOTE = /^ {0,3}\[\^[^\]\n]+\]:/m
// Raw HTML that leaves an element open takes in the following pieces until it closes, up to
// this size; the run is sanitised as one.
const MERGE_LIMIT = 1 << 20
// Text cut again after an edit gets a segment per block up to this size (a larger change, such as
// a replacement over the whole text, is cut as a first rendering cuts it).
const BLOCK_CUT_CHARS = 16_000
// Diagrams get pieces of their own, so that little is rendered again with them.
const DIAGRAM_FENCE = /^ {0,3}(?:```|~~~)\s*mermaid/m
const DIAGRAM_FENCE_LINE = /^ {0,3}(?:```|~~~)\s*mermaid/
// Stands for a piece without raw HTML inside a run while the run's raw HTML is sanitised.
const SLOT = `<span data-tv-slot-${Math.random().toString(36).slice(2, 10)}=""></span>`

function lineCount(text: string): number {
  let n = 0
  for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) n++
  return n
}

// The HTML with every ` data-line="N"` moved by `offset`. A scan rather than a replace with a
// callback: this runs over every piece a rendering shows, and the callback per match cost the
// window's engine about a tenth of a first rendering.
export function withLineOffset(html: string, offset: number): string {
  if (offset === 0) return html
  let out = ''
  let from = 0
  for (let at = html.indexOf(DATA_LINE); at >= 0; at = html.indexOf(DATA_LINE, at)) {
    const start = at + DATA_LINE.length
    let end = start
    for (let c = html.charCodeAt(end); c >= 48 && c <= 57; c = html.charCodeAt(++end));
    at = start
    if (end === start || html.charCodeAt(end) !== 34) continue
    out += html.slice(from, start) + String(Number(html.slice(start, end)) + offset)
    from = end
  }
  return from === 0 ? html : out + html.slice(from)
}

interface CachedPiece {
  // markdown-it's HTML, not sanitised, lines counted from the piece's first line.
  html: string
  raw: boolean
  tags: HtmlTag[]
  // The diagram theme it was made with when it holds a diagram, else null.
  diagramKey: string | null
  // Made before formulas could be drawn, with text that may hold one.
  formulaWait: boolean
  // The HTML shown for the piece on its own (sanitised when raw), made when first needed.
  alone: string | null
  shifted: { offset: number; html: string } | null
  // Its HTML block by block when it holds raw HTML (see PieceResult).
  parts?: PieceResult['parts']
  // Its HTML with lines moved, as a member of a run of raw HTML: whole, and block by block.
  inRun: { offset: number; html: string } | null
  inRunParts: { offset: number; parts: NonNullable<PieceResult['parts']> } | null
  // The last run this piece started: its members, their lines and its HTML.
  run: { members: CachedPiece[]; lines: number[]; html: string } | null
  // Takes its sanitised HTML from a batch.
  setAlone: (safe: string) => void
}

export interface SegmentedRenderer {
  // `whole` renders every piece now, whatever the budget. A document rendered whole gets `env`.
  render(src: string, env?: Record<string, unknown>, whole?: boolean): string
  // The last rendering (with what the background added since), when `html` is its HTML.
  documentFor(html: string): RenderedDocument | null
  // Called after each background slice; returns the unsubscribe function. `all`: the
  // listener's preview shows every piece; without one, pieces are rendered when asked for.
  subscribe(listener: (doc: RenderedDocument) => void, all?: boolean): () => void
  // Asks for the pending piece that starts at `line` to be rendered soon.
  request(line: number): void
  // Renders every pending piece of the last rendering now and tells the listeners.
  completeNow(): void
}

export function createSegmentedRenderer(options: SegmentedRendererOptions): SegmentedRenderer {
  const wholeBelow = options.wholeBelow ?? 0
  const allAtOnceBelow = options.allAtOnceBelow ?? ALL_AT_ONCE_CHARS
  const minPieceChars = options.minPieceChars ?? 2_000
  const budgetMs = options.budgetMs ?? 120
  const sliceMs = options.sliceMs ?? 24
  // Pieces come from the cache quickly; this bounds what a preview builds for them per slice.
  const sliceBytes = options.sliceBytes ?? 200_000
  const firstScreenChars = options.firstScreenChars ?? FIRST_SCREEN_CHARS
  const firstScreenLines = options.firstScreenLines ?? FIRST_SCREEN_LINES
  const cache = createLruCache<CachedPiece>(options.cacheLimit ?? 20_000)
  // Sanitised runs of raw HTML, by their text with slots for the pieces without raw HTML.
  const runs = createLruCache<string>(2_000)
  // Each listener with whether its preview shows every piece (rather than those in view).
  const listeners = new Map<(doc: RenderedDocument) => void, boolean>()
  // First lines of pending pieces that a preview has asked for.
  const wanted = new Set<number>()
  let referencesKey = ''
  let references: Record<string, unknown> | undefined
  let last: RenderedDocument | null = null
  // The HTML that the last foreground rendering answered.
  let answered = ''
  // The text of the last foreground rendering.
  let lastSrc = ''
  // The segments of the last rendering, for the background.
  let lastSegments: BlockSegment[] = []
  // The HTML each piece of the last rendering showed, by its first line: a piece whose text
  // repeats elsewhere in the document keeps one cached entry, and its lines moved for the other
  // place would otherwise be made again at every rendering.
  let lastShown = new Map<number, { piece: CachedPiece; html: string }>()
  // The texts of the pieces that the last rendering left pending.
  let waitingTexts = new Set<string>()
  // What a segment showed as a piece of its own when last built, for as long as its piece holds
  // (an edit keeps the segment objects around it, so the pieces an edit did not touch are
  // answered without looking at them again).
  const builtPieces = new WeakMap<BlockSegment, { piece: CachedPiece; epoch: number; base: string; shown: string }>()
  // The piece of each segment that was last taken into a run of raw HTML, for as long as it
  // holds: the members of a long run are answered without a look-up each.
  const memberPieces = new WeakMap<BlockSegment, { piece: CachedPiece; epoch: number }>()
  // Counts the clearings of the cache.
  let cacheEpoch = 0
  let backgroundQueued = false

  function useReferencesOf(src: string): void {
    // Most texts hold no definition: a search for its mark is much quicker than the pattern.
    const key = src.includes(']:') ? (src.match(REFERENCE_LINE)?.join('\n\n') ?? '') : ''
    if (key === referencesKey) return
    referencesKey = key
    references = key ? options.parseReferences(key) : undefined
    cache.clear()
    cacheEpoch++
  }

  // A cached piece made with another diagram theme, or before formulas could be drawn, is made
  // again (the texts are looked at once, when a piece is made, not at every rendering).
  const stale = (piece: CachedPiece) =>
    (piece.diagramKey !== null && piece.diagramKey !== options.diagramKey?.()) || (piece.formulaWait && !!options.formulasReady?.())

  function renderText(text: string): CachedPiece {
    const result = options.renderPiece(text, references ? { references: { ...references } } : {})
    const piece: CachedPiece = {
      ...result,
      diagramKey: options.diagramKey && DIAGRAM_FENCE.test(text) ? options.diagramKey() : null,
      formulaWait: !!options.formulasReady && !options.formulasReady() && mayHoldFormula(text),
      alone: null,
      shifted: null,
      inRun: null,
      inRunParts: null,
      run: null,
      setAlone: (safe) => (piece.alone ??= safe),
    }
    cache.set(text, piece)
    return piece
  }

  function alone(piece: CachedPiece): string {
    piece.alone ??= piece.raw ? options.sanitize(piece.html) : piece.html
    return piece.alone
  }

  function htmlOf(piece: CachedPiece, offset: number): string {
    if (offset === 0) return alone(piece)
    if (piece.shifted?.offset !== offset) piece.shifted = { offset, html: withLineOffset(alone(piece), offset) }
    return piece.shifted.html
  }

  // The sanitising a build needs, done at its end in one pass of the sanitiser (each pass
  // builds a document of its own, which costs more than sanitising a small text).
  interface SanitiseBatch {
    texts: string[]
    done: ((safe: string) => void)[]
  }

  function sanitiseLater(batch: SanitiseBatch, html: string, done: (safe: string) => void): void {
    batch.texts.push(html)
    batch.done.push(done)
  }

  function sanitiseBatch(batch: SanitiseBatch): void {
    if (batch.texts.length === 0) return
    const safe = options.sanitizeEach?.(batch.texts) ?? batch.texts.map(options.sanitize)
    batch.done.forEach((done, k) => done(safe[k]))
  }

  // Raw HTML with a slot for each group of items without raw HTML between it; `assemble` puts
  // the items back into the sanitised skeleton (null when the sanitiser moved a slot: raw table
  // markup around it).
  function slotted(items: readonly { html: string; raw: boolean; tags: HtmlTag[] }[]) {
    let skeleton = ''
    const groups: number[][] = []
    const stack: string[] = []
    items.forEach((item, k) => {
      if (item.raw) {
        skeleton += item.html
        applyTags(stack, item.tags)
      } else if (k > 0 && !items[k - 1].raw) {
        groups[groups.length - 1].push(k)
      } else {
        // The item starts a block, which closes a paragraph left open before it.
        if (closeParagraph(stack)) skeleton += '</p>'
        skeleton += SLOT
        groups.push([k])
      }
    })
    const assemble = (safe: string): string | null => {
      const parts = safe.split(SLOT)
      if (parts.length !== groups.length + 1) return null
      let html = parts[0]
      groups.forEach((group, g) => {
        for (const k of group) html += items[k].html
        html += parts[g + 1]
      })
      return html
    }
    return { skeleton, assemble }
  }

  // Queues the sanitising of a rendering with raw HTML: only its blocks with raw HTML go to the
  // sanitiser.
  function sanitiseRawLater(batch: SanitiseBatch, result: PieceResult, done: (safe: string) => void): void {
    if (!result.parts?.some((part) => !part.raw)) {
      sanitiseLater(batch, result.html, done)
      return
    }
    const { skeleton, assemble } = slotted(result.parts)
    sanitiseLater(batch, skeleton, (safe) => done(assemble(safe) ?? options.sanitize(result.html)))
  }

  // One run of pieces whose raw HTML holds elements open across them: the raw HTML is
  // sanitised together (pieces without raw HTML stand in as slots, so that their text is not
  // sanitised again after each edit), then the pieces go into their slots. Answers the run's
  // HTML once `batch` has been sanitised.
  function runHtml(members: CachedPiece[], lines: number[], batch: SanitiseBatch): () => string {
    const known = members[0].run
    if (
      known &&
      known.members.length === members.length &&
      known.members.every((m, k) => m === members[k] && known.lines[k] - known.lines[0] === lines[k] - lines[0])
    )
      return () => known.html
    // A member's HTML with its lines moved; a member with raw HTML block by block, so that only
    // its blocks with raw HTML go into the skeleton.
    const itemsOf = (piece: CachedPiece, offset: number) => {
      if (piece.raw && piece.parts) {
        if (offset === 0) return piece.parts
        if (piece.inRunParts?.offset !== offset)
          piece.inRunParts = { offset, parts: piece.parts.map((part) => ({ ...part, html: withLineOffset(part.html, offset) })) }
        return piece.inRunParts.parts
      }
      if (offset === 0) return [piece]
      if (piece.inRun?.offset !== offset) piece.inRun = { offset, html: withLineOffset(piece.html, offset) }
      return [{ html: piece.inRun.html, raw: piece.raw, tags: piece.tags }]
    }
    const items = members.flatMap((piece, k) => itemsOf(piece, lines[k] - lines[0]))
    const { skeleton, assemble } = slotted(items)
    let safe = runs.get(skeleton)
    if (safe === undefined) {
      sanitiseLater(batch, skeleton, (done) => {
        safe = done
        runs.set(skeleton, done)
      })
    }
    return () => {
      // The sanitiser moved a slot: the run is sanitised whole.
      const html = assemble(safe!) ?? options.sanitize(items.map((item) => item.html).join(''))
      members[0].run = { members, lines, html }
      return html
    }
  }

  // Renders the segments while the budget (time, and bytes of new HTML) lasts; new pieces past
  // it are left pending, and known pieces past it whose lines moved are answered as
  // placeholders (the previews move their lines themselves). Runs of raw HTML whose elements
  // stay open take in the following segments; a run that reaches a pending segment waits whole.
  // In the foreground (`hold`), new pieces that start `screenChars` characters or `screenLines`
  // lines or more into the text wait too, and so do pieces still waiting from the last
  // rendering: what a preview shows next it asks for (a run that started renders to its end).
  function build(
    segments: BlockSegment[],
    budget: number,
    bytes = Infinity,
    onlyWanted = false,
    hold?: { screenChars: number; screenLines: number },
    allAtOnce = false,
  ): void {
    const start = performance.now()
    const pieces: RenderedPiece[] = []
    let renderedBytes = 0
    // Each call renders at least one piece, so that every slice gets on.
    let renders = 0
    const late = () => renders > 0 && (performance.now() - start > budget || renderedBytes > bytes)
    // Only pieces wanted by a preview are rendered in `onlyWanted`; a run that has started is
    // rendered to its end.
    let at = 0
    const waits = (text: string, line: number) =>
      onlyWanted ? !wanted.has(line) : !!hold && (at >= hold.screenChars || line >= hold.screenLines || waitingTexts.has(text))
    const get = (text: string, line: number, force: boolean): CachedPiece | null => {
      const cached = cache.get(text)
      const known = cached && !stale(cached) ? cached : undefined
      if (known || late() || (!force && waits(text, line))) return known ?? null
      wanted.delete(line)
      renders++
      const piece = renderText(text)
      renderedBytes += piece.html.length
      return piece
    }
    const member = (segment: BlockSegment): CachedPiece | null => {
      const known = memberPieces.get(segment)
      if (known && known.epoch === cacheEpoch && !stale(known.piece)) return known.piece
      const piece = get(segment.text, segment.line, true)
      if (piece) memberPieces.set(segment, { piece, epoch: cacheEpoch })
      return piece
    }
    // What each piece shows, made once the batch is sanitised: its HTML on its own (`base`) and
    // in the document (`shown`).
    const batch: SanitiseBatch = { texts: [], done: [] }
    const queued = new Set<CachedPiece>()
    const shown: (() => { base: string; shown: string })[] = []
    const placeholder = { base: '', shown: PLACEHOLDER }
    const nextShown = new Map<number, { piece: CachedPiece; html: string }>()
    const nextWaiting = new Set<string>()
    const pending = (from: number, to: number) => {
      for (let k = from; k < to; k++) {
        nextWaiting.add(segments[k].text)
        pieces.push({ base: '', line: segments[k].line, pending: true, chars: segments[k].text.length })
        shown.push(() => placeholder)
      }
    }
    for (let i = 0; i < segments.length; ) {
      const segment = segments[i]
      const { line, text } = segment
      const built = builtPieces.get(segment)
      if (built && built.epoch === cacheEpoch && !stale(built.piece)) {
        pieces.push({ base: '', line, pending: false, chars: text.length })
        shown.push(() => {
          nextShown.set(line, { piece: built.piece, html: built.shown })
          return built
        })
        at += text.length
        i++
        continue
      }
      const piece = get(text, line, false)
      if (!piece) {
        pending(i, i + 1)
        at += text.length
        i++
        continue
      }
      const stack: string[] = []
      if (piece.raw) applyTags(stack, piece.tags)
      if (!holdsOpen(stack)) {
        const asPlaceholder = late() && line !== 0 && piece.shifted?.offset !== line
        if (piece.raw && piece.alone === null && !queued.has(piece)) {
          queued.add(piece)
          sanitiseRawLater(batch, piece, piece.setAlone)
        }
        pieces.push({ base: '', line, pending: false, chars: text.length })
        shown.push(() => {
          if (asPlaceholder) return { base: alone(piece), shown: PLACEHOLDER }
          const before = lastShown.get(line)
          const html = before?.piece === piece ? before.html : htmlOf(piece, line)
          nextShown.set(line, { piece, html })
          const made = { piece, epoch: cacheEpoch, base: alone(piece), shown: html }
          builtPieces.set(segment, made)
          return made
        })
        at += text.length
        i++
        continue
      }
      const members = [piece]
      const lines = [line]
      let chars = text.length
      let j = i
      let waiting = false
      while (holdsOpen(stack) && j + 1 < segments.length && chars < MERGE_LIMIT) {
        const next = member(segments[j + 1])
        if (!next) {
          waiting = true
          break
        }
        j++
        members.push(next)
        lines.push(segments[j].line)
        chars += segments[j].text.length
        if (next.raw) applyTags(stack, next.tags)
      }
      at += chars
      if (waiting) {
        pending(i, j + 2)
        at += segments[j + 1].text.length
        i = j + 2
        continue
      }
      const run = runHtml(members, lines, batch)
      pieces.push({ base: '', line, pending: false, chars })
      shown.push(() => {
        const base = run()
        return { base, shown: line === 0 ? base : withLineOffset(base, line) }
      })
      i = j + 1
    }
    sanitiseBatch(batch)
    let html = ''
    shown.forEach((make, k) => {
      const made = make()
      pieces[k].base = made.base
      html += made.shown
    })
    last = { html, pieces, complete: pieces.every((p) => !p.pending), allAtOnce }
    lastSegments = segments
    lastShown = nextShown
    waitingTexts = nextWaiting
  }

  // With no preview that shows every piece (all of them show pieces as they scroll into view),
  // only the pieces asked for are rendered in the background.
  const onDemand = () => listeners.size > 0 && ![...listeners.values()].some((all) => all)

  // Renders pending pieces of the last rendering for a slice of time. The document's HTML stays
  // the one answered (with placeholders): the previews take the pieces themselves.
  function backgroundSlice(): void {
    backgroundQueued = false
    if (!last || last.complete) return
    build(lastSegments, sliceMs, sliceBytes, onDemand())
    for (const listener of listeners.keys()) listener(last)
    queueBackground()
  }

  function queueBackground(): void {
    if (backgroundQueued || !last || last.complete || (onDemand() && wanted.size === 0)) return
    backgroundQueued = true
    setTimeout(backgroundSlice, 0)
  }

  // True when `src` is no edit of the last text: it shares neither its start nor its end.
  // Whether the last text defines a footnote (set by the cutting below when an edit brings one).
  let footnotes = false

  function isNewText(src: string): boolean {
    const n = Math.min(lastSrc.length, SAME_TEXT_CHARS)
    return n === 0 || !(src.startsWith(lastSrc.slice(0, n)) || src.endsWith(lastSrc.slice(-n)))
  }

  // The segments of `src`, cut again only around what changed since the last rendering: the
  // segments before the change are kept, and cutting stops at the first cut that falls on a
  // boundary of the unchanged segments after it. A small stretch cut again up to the unchanged
  // segments gets a segment per block, so that the next keystrokes there render one block, not
  // a run of blocks of the minimum size. Link references are collected again only when the text
  // that changed holds a definition.
  function segmentsOf(src: string): BlockSegment[] {
    const old = lastSegments
    let head = 0
    let pos = 0
    while (head < old.length && src.startsWith(old[head].text, pos)) pos += old[head++].text.length
    if (head === old.length && pos === src.length) return old
    // The last unchanged segment is cut again too: the line after it may now continue it.
    if (head > 0) pos -= old[--head].text.length
    let tail = old.length
    let tailPos = src.length
    while (tail > head && tailPos - old[tail - 1].text.length >= pos && src.endsWith(old[tail - 1].text, tailPos)) {
      tailPos -= old[--tail].text.length
    }
    // The unchanged segments after the change, by their start in `src`.
    const kept = new Map<number, number>()
    for (let k = tail, at = tailPos; k < old.length; at += old[k++].text.length) kept.set(at, k)
    const line = head < old.length ? old[head].line : 0
    const { segments, stoppedAt } = head === 0 && tail === old.length
      ? splitBlocksFrom(src, minPieceChars, DIAGRAM_FENCE_LINE, 0, 0)
      : splitBlocksFrom(src, minPieceChars, DIAGRAM_FENCE_LINE, pos, line, (at) => kept.has(at), tailPos - pos <= BLOCK_CUT_CHARS ? tailPos : -1)
    const oldEnd = stoppedAt < 0 ? old.length : kept.get(stoppedAt)!
    const changedOld = old.slice(head, oldEnd)
    if (
      old.length === 0 ||
      changedOld.some((s) => HAS_REFERENCE.test(s.text)) ||
      segments.some((s) => HAS_REFERENCE.test(s.text))
    )
      useReferencesOf(src)
    if (segments.some((s) => HAS_FOOTNOTE.test(s.text))) footnotes = true
    const out = old.slice(0, head).concat(segments)
    if (stoppedAt >= 0) {
      const last = segments[segments.length - 1]
      const delta = last.line + lineCount(last.text) - old[oldEnd].line
      for (let k = oldEnd; k < old.length; k++) out.push(delta === 0 ? old[k] : { text: old[k].text, line: old[k].line + delta })
    }
    return out
  }

  function render(src: string, env: Record<string, unknown> = {}, whole = false): string {
    const fresh = isNewText(src)
    // A new text is read whole, and so is every text rendered whole for its footnotes; an edit of
    // a text in pieces brings a definition in only through the segments it changed.
    if (fresh || footnotes) footnotes = HAS_FOOTNOTE.test(src)
    lastSrc = src
    if (src.length < wholeBelow || footnotes) {
      const result = options.renderPiece(src, env)
      let html = result.html
      if (result.raw) {
        const batch: SanitiseBatch = { texts: [], done: [] }
        sanitiseRawLater(batch, result, (safe) => (html = safe))
        sanitiseBatch(batch)
      }
      last = { html, pieces: [{ base: html, line: 0, pending: false, chars: src.length }], complete: true, allAtOnce: true }
      lastSegments = []
      lastShown = new Map()
      waitingTexts = new Set()
      answered = html
      return html
    }
    // Lines asked for belong to the last text; the previews ask again for what they still show.
    wanted.clear()
    const segments = segmentsOf(src)
    if (footnotes) return render(src, env, whole)
    // A new text renders about its first screen; what the previews show next is asked for.
    if (whole || src.length < allAtOnceBelow) build(segments, Infinity, Infinity, false, undefined, src.length < allAtOnceBelow)
    else
      build(segments, budgetMs, Infinity, false, {
        screenChars: fresh ? firstScreenChars : Infinity,
        screenLines: fresh ? firstScreenLines : Infinity,
      })
    queueBackground()
    answered = last!.html
    return answered
  }

  return {
    render,
    documentFor: (html) => (last && (html === last.html || html === answered) ? last : null),
    subscribe(listener, all = true) {
      listeners.set(listener, all)
      queueBackground()
      return () => listeners.delete(listener)
    },
    request(line) {
      if (!last?.pieces.some((p) => p.pending && p.line === line)) return
      wanted.add(line)
      queueBackground()
    },
    completeNow() {
      if (!last || last.complete) return
      build(lastSegments, Infinity)
      for (const listener of listeners.keys()) listener(last)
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
