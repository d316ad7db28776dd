// The body of every Markdown preview of the page (the package's preview element). It changes
// only the pieces of the document that changed since the last rendering, instead of parsing
// the whole HTML again, and shows the pieces rendered in the background as they arrive. When
// the last piece has arrived it draws their diagrams and raises `PREVIEW_COMPLETE_EVENT`.
// In a preview that the user sees, pieces of a long document stay placeholders of about their
// height until they scroll into view, and pieces not rendered yet are rendered only then: the
// work of opening and editing a document follows what is on screen, not the document's size.
// Its diagrams far from the view, and those that come with scrolling, are drawn once the page has
// settled (previewDiagrams.ts).
import { defineComponent, h, onBeforeUnmount, onMounted, ref, watch, type PropType } from 'vue'
import {
  FIRST_SCREEN_CHARS,
  PENDING_CLASS,
  segmentedRendererOf,
  withLineOffset,
  type RenderedDocument,
  type RenderedPiece,
} from '../render/segmentedRender'
import { createDiagramHold, drawDiagrams, type AdmitKind } from './previewDiagrams'

export const PREVIEW_COMPLETE_EVENT = 'tv-preview-complete'
// Raised when pieces that scrolled into view are shown: the preview's heights changed.
export const PIECES_SHOWN_EVENT = 'tv-preview-pieces'
// The scrollers that previews sit in.
const PREVIEW_SCROLLERS = '.md-editor-preview-wrapper, .read-scroll'

// The package gives its preview element the id of the editor followed by this.
const PREVIEW_ID_SUFFIX = '-preview'

interface ShownPiece {
  base: string
  line: number
  pending: boolean
  chars: number
  // The comment in front of the piece's nodes; the piece runs up to the next marker.
  marker: Comment
  // Shown with its content, or its placeholder has been in view: what takes its place after an
  // edit is shown at once.
  live: boolean
}

// A first showing puts in the pieces of about a screen at once (the renderer renders as much of
// a new text at once), the rest as they scroll into view.
// Height of a placeholder per character of its source (a rough mean of rendered Markdown).
const PLACEHOLDER_PX_PER_CHAR = 0.45
// A placeholder waiting to scroll into view.
export const DEFERRED_CLASS = 'tv-deferred'

function piecesOf(html: string, doc: RenderedDocument | null): RenderedPiece[] {
  return doc ? doc.pieces : [{ base: html, line: 0, pending: false, chars: html.length }]
}

const samePiece = (a: ShownPiece, b: RenderedPiece) => a.pending === b.pending && a.base === b.base

function nodesAfter(marker: Comment): ChildNode[] {
  const nodes: ChildNode[] = []
  for (let n = marker.nextSibling; n && !(n instanceof Comment && markers.has(n)); n = n.nextSibling) nodes.push(n)
  return nodes
}

// Every marker of every preview: a document's own comments are not piece boundaries.
const markers = new WeakSet<Comment>()

function shiftLines(nodes: ChildNode[], delta: number): void {
  for (const node of nodes) {
    if (!(node instanceof Element)) continue
    const targets = node.hasAttribute('data-line') ? [node, ...node.querySelectorAll('[data-line]')] : node.querySelectorAll('[data-line]')
    for (const el of targets) {
      const n = Number(el.getAttribute('data-line'))
      if (Number.isFinite(n)) el.setAttribute('data-line', String(n + delta))
    }
  }
}

function fragmentOf(piece: RenderedPiece | ShownPiece, deferred: boolean): DocumentFragment {
  const template = document.createElement('template')
  if (deferred) {
    const height = Math.round(piece.chars * PLACEHOLDER_PX_PER_CHAR)
    const cls = piece.pending ? `${PENDING_CLASS} ${DEFERRED_CLASS}` : DEFERRED_CLASS
    template.innerHTML = `<div class="${cls}" data-line="${piece.line + 1}" style="height:${height}px"></div>`
  } else template.innerHTML = piece.pending ? `<div class="${PENDING_CLASS}"></div>` : withLineOffset(piece.base, piece.line)
  return template.content
}

// Each mounted preview body by its element: shows the piece holding an element id.
const revealers = new WeakMap<Element, (id: string) => HTMLElement | null>()
// Each mounted preview body by its element: renders a text with its renderer and shows it.
const feeders = new WeakMap<Element, (text: string) => string | null>()

// The element with `id` in the preview body `preview`, its piece shown first when it still waits
// as a placeholder (rendered first when it is not rendered yet); null when no piece holds it.
export function revealInPreview(preview: Element, id: string): HTMLElement | null {
  return revealers.get(preview)?.(id) ?? null
}

// Renders `text` in the preview body `preview` without its package (the split preview follows
// the source this way while the package gets the text only once the keys pause): the pieces
// that changed are rendered and shown, and the diagrams near the view drawn, as after the
// package's own rendering. Answers the HTML shown, null when `preview` is no preview body with a
// renderer.
export function renderInPreview(preview: Element, text: string): string | null {
  return feeders.get(preview)?.(text) ?? null
}

export default defineComponent({
  name: 'TvPreviewBody',
  props: {
    id: { type: String, required: true },
    class: { type: [String, Array, Object] as PropType<unknown>, required: true },
    html: { type: String, required: true },
  },
  setup(props) {
    const root = ref<HTMLElement>()
    let shown: ShownPiece[] = []
    // Pieces put in with their content so far.
    let shownCount = 0
    // Placeholders waiting to scroll into view, with their pieces.
    const deferred = new WeakMap<Element, ShownPiece>()
    // Pending pieces whose placeholders came into view.
    const asked = new WeakSet<ShownPiece>()
    // Made on mounting, with the preview's scroller as its root: pieces come in half a screen
    // before they scroll into view.
    let observer: IntersectionObserver | null = null
    const piecesShown = () => root.value?.dispatchEvent(new CustomEvent(PIECES_SHOWN_EVENT, { bubbles: true }))
    // Diagrams waiting for the page to settle (watched by the same observer); drawn diagrams
    // change the preview's heights as shown pieces do.
    const diagrams = createDiagramHold({ observer: () => observer, drawn: piecesShown })
    function observe(): void {
      if (typeof IntersectionObserver === 'undefined') return
      observer = new IntersectionObserver(
        (entries) => {
          let shownAny = false
          for (const { target, isIntersecting } of entries)
            if (isIntersecting && !diagrams.seen(target)) shownAny = materialize(target) || shownAny
          if (shownAny) piecesShown()
        },
        { root: root.value?.closest(PREVIEW_SCROLLERS) ?? null, rootMargin: '50% 0px' },
      )
    }

    // Shows a placeholder's piece, or asks for it while it is not rendered yet; true when shown.
    function materialize(placeholder: Element): boolean {
      const piece = deferred.get(placeholder)
      if (!piece || !placeholder.isConnected) return false
      piece.live = true
      if (piece.pending) {
        asked.add(piece)
        renderer()?.request(piece.line)
        return false
      }
      observer?.unobserve(placeholder)
      deferred.delete(placeholder)
      placeholder.replaceWith(fragmentOf(piece, false))
      holdDiagrams('scroll')
      return true
    }
    // A preview hidden from the user (the export mirror) shows every piece.
    let hidden: boolean | null = null
    const showsAll = () => {
      hidden ??= !!root.value?.closest('[aria-hidden="true"]')
      return typeof IntersectionObserver === 'undefined' || hidden
    }
    function holdDiagrams(kind: AdmitKind): void {
      const scroller = root.value?.closest(PREVIEW_SCROLLERS)
      if (root.value && scroller && !showsAll()) diagrams.admit(root.value, scroller, kind)
    }
    const renderer = () => segmentedRendererOf(props.id.endsWith(PREVIEW_ID_SUFFIX) ? props.id.slice(0, -PREVIEW_ID_SUFFIX.length) : props.id)

    // `allAtOnce`: the pieces of a short document, shown together. `background`: pieces rendered
    // in the background, which a visible preview asks for as they scroll into view.
    function show(pieces: RenderedPiece[], allAtOnce: boolean, background = false): void {
      const el = root.value
      if (!el) return
      const firstShowing = shown.length === 0
      let head = 0
      while (head < shown.length && head < pieces.length && samePiece(shown[head], pieces[head])) head++
      let tail = 0
      while (
        tail < shown.length - head &&
        tail < pieces.length - head &&
        samePiece(shown[shown.length - 1 - tail], pieces[pieces.length - 1 - tail])
      )
        tail++
      const kept = (from: number, to: number, offset: number) =>
        shown.slice(from, to).map((s, k) => {
          const line = pieces[from + k + offset].line
          if (line !== s.line) shiftLines(nodesAfter(s.marker), line - s.line)
          s.line = line
          return s
        })
      // A short document shows every piece, as it renders every piece at once.
      const lazy = !showsAll() && pieces.length > 1 && !allAtOnce
      // Pieces in place of ones that were in view are shown at once; so are those of a first
      // screen.
      let liveChars = shown.length === 0 ? FIRST_SCREEN_CHARS : 0
      for (const s of shown.slice(head, shown.length - tail)) if (s.live) liveChars += s.chars + 1
      if (liveChars > 0 && liveChars < FIRST_SCREEN_CHARS) liveChars = FIRST_SCREEN_CHARS
      const before = kept(0, head, 0)
      const after = kept(shown.length - tail, shown.length, pieces.length - shown.length)
      const next = after[0]?.marker ?? null
      for (const s of shown.slice(head, shown.length - tail)) {
        for (const n of nodesAfter(s.marker)) {
          if (n instanceof Element) observer?.unobserve(n)
          n.remove()
        }
        s.marker.remove()
      }
      const middle = pieces.slice(head, pieces.length - tail).map((piece) => {
        const marker = document.createComment('')
        markers.add(marker)
        const live = liveChars > 0
        liveChars -= piece.chars
        const shownPiece: ShownPiece = { base: piece.base, line: piece.line, pending: piece.pending, chars: piece.chars, marker, live }
        const waits = lazy && (piece.pending || !live)
        if (!waits) shownCount++
        el.insertBefore(marker, next)
        el.insertBefore(fragmentOf(piece, waits), next)
        if (waits) {
          const placeholder = marker.nextSibling as Element
          deferred.set(placeholder, shownPiece)
          observer?.observe(placeholder)
        }
        return shownPiece
      })
      shown = [...before, ...middle, ...after]
      holdDiagrams(background ? 'scroll' : firstShowing ? 'first' : 'edit')
      // A new rendering drops what was asked for before it: kept pieces that were asked for and
      // still wait are asked for again (the new ones are being observed).
      if (lazy) for (const s of [...before, ...after]) if (s.pending && asked.has(s)) renderer()?.request(s.line)
    }

    const showHtml = (html: string) => {
      const doc = renderer()?.documentFor(html) ?? null
      show(piecesOf(html, doc), doc?.allAtOnce ?? true)
    }

    function reveal(id: string): HTMLElement | null {
      const el = root.value
      if (!el) return null
      const find = () => [...el.querySelectorAll<HTMLElement>('[id]')].find((e) => e.id === id) ?? null
      const known = find()
      if (known) return known
      const attr = `id="${id.replace(/&/g, '&amp;').replace(/"/g, '&quot;')}"`
      const holding = () => shown.find((s) => !s.pending && s.base.includes(attr))
      if (!holding() && shown.some((s) => s.pending)) renderer()?.completeNow()
      const piece = holding()
      const placeholder = piece?.marker.nextSibling
      if (placeholder instanceof Element && materialize(placeholder)) el.dispatchEvent(new CustomEvent(PIECES_SHOWN_EVENT, { bubbles: true }))
      return find()
    }

    function feed(text: string): string | null {
      const el = root.value
      const r = renderer()
      if (!el || !r) return null
      const html = r.render(text)
      showHtml(html)
      void drawDiagrams(el)
      return html
    }

    let unsubscribe = () => {}
    onMounted(() => {
      if (root.value) {
        revealers.set(root.value, reveal)
        feeders.set(root.value, feed)
      }
      observe()
      showHtml(props.html)
      unsubscribe =
        renderer()?.subscribe((doc) => {
          const before = shownCount
          show(doc.pieces, doc.allAtOnce, true)
          if (!root.value) return
          const el = root.value
          if (shownCount !== before) el.dispatchEvent(new CustomEvent(PIECES_SHOWN_EVENT, { bubbles: true }))
          void drawDiagrams(el)
          if (doc.complete) el.dispatchEvent(new CustomEvent(PREVIEW_COMPLETE_EVENT, { bubbles: true }))
        }, showsAll()) ?? unsubscribe
    })
    watch(() => props.html, showHtml)
    onBeforeUnmount(() => {
      unsubscribe()
      diagrams.dispose()
      observer?.disconnect()
    })

    return () => h('div', { id: props.id, class: props.class, ref: root })
  },
})
