// The body of every Markdown preview of the page (the package's preview element). It changes
// only the pieces of the document that changed since the last rendering, instead of parsing
// the whole HTML again, and shows the pieces rendered in the background as they arrive. When
// the last piece has arrived it draws their diagrams and raises `PREVIEW_COMPLETE_EVENT`.
// In a preview of a very long document that the user sees, pieces stay placeholders of about
// their height until they scroll into view: laying out the whole of such a document froze the
// window.
import mermaid from 'mermaid'
import { defineComponent, h, onBeforeUnmount, onMounted, ref, watch, type PropType } from 'vue'
import { PENDING_CLASS, segmentedRendererOf, withLineOffset, type RenderedDocument, type RenderedPiece } from './segmentedRender'

export const PREVIEW_COMPLETE_EVENT = 'tv-preview-complete'

// The package gives its preview element the id of the editor followed by this.
const PREVIEW_ID_SUFFIX = '-preview'

interface ShownPiece {
  base: string
  line: number
  pending: boolean
  chars: number
  // The comment in front of the piece's nodes; the piece runs up to the next marker.
  marker: Comment
}

// Documents from this length on are shown piece by piece as they scroll into view.
const LAZY_FROM_CHARS = 1_000_000
// Height of a placeholder per character of its source (a rough mean of rendered Markdown).
const PLACEHOLDER_PX_PER_CHAR = 0.45
const DEFERRED_CLASS = 'tv-deferred'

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

let diagramCount = 0

// Diagrams of pieces that arrived in the background: drawn as the package draws them after a
// rendering of its own.
async function drawDiagrams(root: HTMLElement): Promise<void> {
  const waiting = root.querySelectorAll<HTMLElement>('div.md-editor-mermaid:not([data-processed])')
  for (const el of waiting) {
    if (el.dataset.closed === 'false') continue
    const source = el.innerText
    try {
      const { svg } = await mermaid.render(`tv-preview-mermaid-${++diagramCount}`, source)
      const p = document.createElement('p')
      p.className = 'md-editor-mermaid'
      p.setAttribute('data-processed', '')
      p.setAttribute('data-content', source)
      p.innerHTML = svg
      p.children[0]?.removeAttribute('height')
      if (el.dataset.line !== undefined) p.dataset.line = el.dataset.line
      if (el.isConnected) el.replaceWith(p)
    } catch {
      // The diagram stays as its source text, as in the package's own preview.
    }
  }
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
    // Placeholders waiting to scroll into view, with their pieces.
    const deferred = new WeakMap<Element, ShownPiece>()
    const observer =
      typeof IntersectionObserver === 'undefined'
        ? null
        : new IntersectionObserver((entries) => {
            for (const entry of entries) if (entry.isIntersecting) materialize(entry.target)
          })

    function materialize(placeholder: Element): void {
      const piece = deferred.get(placeholder)
      if (!piece || piece.pending || !placeholder.isConnected) return
      observer?.unobserve(placeholder)
      deferred.delete(placeholder)
      placeholder.replaceWith(fragmentOf(piece, false))
      if (root.value) void drawDiagrams(root.value)
    }
    const renderer = () => segmentedRendererOf(props.id.endsWith(PREVIEW_ID_SUFFIX) ? props.id.slice(0, -PREVIEW_ID_SUFFIX.length) : props.id)

    function show(pieces: RenderedPiece[]): void {
      const el = root.value
      if (!el) return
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
      // A preview hidden from the user (the export mirror) shows everything.
      const lazy =
        !!observer && !el.closest('[aria-hidden="true"]') && pieces.reduce((n, p) => n + p.chars, 0) >= LAZY_FROM_CHARS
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
        const shownPiece: ShownPiece = { base: piece.base, line: piece.line, pending: piece.pending, chars: piece.chars, marker }
        el.insertBefore(marker, next)
        el.insertBefore(fragmentOf(piece, lazy), next)
        if (lazy) {
          const placeholder = marker.nextSibling as Element
          deferred.set(placeholder, shownPiece)
          observer!.observe(placeholder)
        }
        return shownPiece
      })
      shown = [...before, ...middle, ...after]
    }

    const showHtml = (html: string) => show(piecesOf(html, renderer()?.documentFor(html) ?? null))

    let unsubscribe = () => {}
    onMounted(() => {
      showHtml(props.html)
      unsubscribe =
        renderer()?.subscribe((doc) => {
          show(doc.pieces)
          if (!doc.complete || !root.value) return
          const el = root.value
          void drawDiagrams(el)
          el.dispatchEvent(new CustomEvent(PREVIEW_COMPLETE_EVENT, { bubbles: true }))
        }) ?? unsubscribe
    })
    watch(() => props.html, showHtml)
    onBeforeUnmount(() => {
      unsubscribe()
      observer?.disconnect()
    })

    return () => h('div', { id: props.id, class: props.class, ref: root })
  },
})
