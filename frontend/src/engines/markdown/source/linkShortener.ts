// Long addresses in the source shown as a short underlined mark with the address as its tooltip;
// a click on the mark opens it up for editing (caret at its start), a click elsewhere closes
// what was opened. It stands in for the editor package's own shortener, which scanned every line
// of the document after each change: this one looks at the visible lines only.
import { StateEffect, type Range } from '@codemirror/state'
import { Decoration, type DecorationSet, EditorView, ViewPlugin, type ViewUpdate, WidgetType } from '@codemirror/view'

// Addresses with a scheme, protocol-relative ones, data addresses and absolute paths.
const ADDRESS =
  /([a-z][a-z0-9.+-]*:\/\/[^\s<>"'`()]+(?:\([^\s<>"'`]*\)[^\s<>"'`]*)*|\/\/[^\s<>"'`()]+|data:[a-z]+\/[a-z0-9.+-]+(?:;base64)?,[a-z0-9+/=%]+|\/(?!\/)[^\s<>"'`()]+)/gi
const WORD_CHAR = /[a-z0-9.+-]/i
export const SHORTEN_FROM_CHARS = 31
const SHORT_TEXT = '...'

interface Span {
  from: number
  to: number
}

const expand = StateEffect.define<Span>()
const collapseAll = StateEffect.define<null>()

// The address spans of one line, as offsets in the line.
export function addressesIn(text: string): [number, number][] {
  const out: [number, number][] = []
  ADDRESS.lastIndex = 0
  for (let m = ADDRESS.exec(text); m; m = ADDRESS.exec(text)) {
    const before = m.index > 0 ? text[m.index - 1] : ''
    // Part of a longer word, or the end tag of HTML.
    if ((before && WORD_CHAR.test(before)) || (before === '<' && text[m.index] === '/')) continue
    out.push([m.index, m.index + m[0].length])
  }
  return out
}

class ShortAddress extends WidgetType {
  constructor(
    readonly raw: string,
    readonly from: number,
    readonly to: number,
  ) {
    super()
  }
  eq(other: ShortAddress): boolean {
    return other.raw === this.raw && other.from === this.from && other.to === this.to
  }
  toDOM(view: EditorView): HTMLElement {
    const mark = document.createElement('span')
    mark.textContent = SHORT_TEXT
    mark.className = 'cm-short-text'
    mark.title = this.raw
    mark.style.display = 'inline'
    mark.style.textDecoration = 'underline'
    mark.addEventListener('mousedown', (event) => {
      event.preventDefault()
      event.stopPropagation()
      view.dispatch({ selection: { anchor: this.from }, effects: expand.of({ from: this.from, to: this.to }) })
      view.focus()
    })
    mark.addEventListener('click', (event) => event.preventDefault())
    return mark
  }
  ignoreEvent(): boolean {
    return false
  }
}

export const linkShortener = [
  ViewPlugin.fromClass(
    class {
      decorations: DecorationSet
      expanded: Span[] = []
      constructor(view: EditorView) {
        this.decorations = this.build(view)
      }
      update(u: ViewUpdate) {
        let expanded = this.expanded
        if (u.docChanged && expanded.length)
          expanded = expanded.map((s) => ({ from: u.changes.mapPos(s.from, 1), to: u.changes.mapPos(s.to, -1) })).filter((s) => s.from < s.to)
        for (const tr of u.transactions)
          for (const effect of tr.effects) {
            if (effect.is(expand)) expanded = [effect.value]
            else if (effect.is(collapseAll) && expanded.length) expanded = []
          }
        if (expanded !== this.expanded || u.docChanged || u.viewportChanged) {
          this.expanded = expanded
          this.decorations = this.build(u.view)
        }
      }
      build(view: EditorView): DecorationSet {
        const out: Range<Decoration>[] = []
        for (const { from, to } of view.visibleRanges) {
          for (let pos = from; pos <= to; ) {
            const line = view.state.doc.lineAt(pos)
            for (const [start, end] of addressesIn(line.text)) {
              if (end - start < SHORTEN_FROM_CHARS) continue
              const a = line.from + start
              const b = line.from + end
              if (this.expanded.some((s) => s.from === a && s.to === b)) continue
              out.push(Decoration.replace({ widget: new ShortAddress(line.text.slice(start, end), a, b) }).range(a, b))
            }
            pos = line.to + 1
          }
        }
        return Decoration.set(out)
      }
    },
    {
      decorations: (p) => p.decorations,
      eventHandlers: {
        mousedown(event, view) {
          if (this.expanded.length === 0) return false
          const target = event.target as Node | null
          if (target && view.dom.contains(target)) {
            const pos = view.posAtDOM(target, 0)
            if (this.expanded.some((s) => pos >= s.from && pos <= s.to)) return false
          }
          view.dispatch({ effects: collapseAll.of(null) })
          return false
        },
      },
    },
  ),
]
