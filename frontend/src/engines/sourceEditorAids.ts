// Two decorations of the CodeMirror source editors: the find field (marks of a literal keyword,
// the current match selected and centred) and focus dimming around the caret's block.
import { RangeSetBuilder, StateEffect, StateField, type Extension } from '@codemirror/state'
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from '@codemirror/view'
import '@/reading/readingAids.css'

export const FIND_MARK_LIMIT = 2000

export interface FindState {
  keyword: string
  caseSensitive: boolean
  matchIndex: number
  curFrom: number
  curTo: number
}

const NO_FIND: FindState = { keyword: '', caseSensitive: false, matchIndex: -1, curFrom: -1, curTo: -1 }
const setFindEffect = StateEffect.define<FindState>()

const findField = StateField.define<FindState>({
  create: () => NO_FIND,
  update(state, tr) {
    for (const e of tr.effects) if (e.is(setFindEffect)) return e.value
    // An edit keeps the keyword and forgets the current match.
    return tr.docChanged ? { ...state, matchIndex: -1, curFrom: -1, curTo: -1 } : state
  },
})

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')
}

function findPattern(keyword: string, caseSensitive: boolean): RegExp {
  return new RegExp(escapeRegExp(keyword), caseSensitive ? 'g' : 'gi')
}

const findMark = Decoration.mark({ class: 'tv-cm-find' })
const findCurMark = Decoration.mark({ class: 'tv-cm-find tv-cm-find-cur' })

function findDecorations(view: EditorView): DecorationSet {
  const state = view.state.field(findField)
  const builder = new RangeSetBuilder<Decoration>()
  if (!state.keyword) return builder.finish()
  let count = 0
  for (const { from, to } of view.visibleRanges) {
    const pattern = findPattern(state.keyword, state.caseSensitive)
    const text = view.state.doc.sliceString(from, to)
    for (const m of text.matchAll(pattern)) {
      if (!m[0] || count >= FIND_MARK_LIMIT) break
      const start = from + m.index
      const end = start + m[0].length
      builder.add(start, end, start === state.curFrom && end === state.curTo ? findCurMark : findMark)
      count++
    }
  }
  return builder.finish()
}

const findPlugin = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet
    constructor(view: EditorView) {
      this.decorations = findDecorations(view)
    }
    update(u: ViewUpdate) {
      const changed = u.startState.field(findField) !== u.state.field(findField)
      if (changed || u.docChanged || u.viewportChanged) this.decorations = findDecorations(u.view)
    }
  },
  { decorations: (p) => p.decorations },
)

export const findExtension: Extension = [findField, findPlugin]

// Sets the find state; with a match index the match is selected and centred. False without a view.
export function setFind(
  view: EditorView | null | undefined,
  req: { keyword: string; caseSensitive: boolean; matchIndex?: number },
): boolean {
  if (!view) return false
  const matchIndex = req.matchIndex ?? -1
  const old = view.state.field(findField, false) ?? NO_FIND
  if (old.keyword === req.keyword && old.caseSensitive === req.caseSensitive && old.matchIndex === matchIndex) return true
  let cur: { from: number; to: number } | null = null
  if (req.keyword && matchIndex >= 0) {
    let i = 0
    for (const m of view.state.doc.toString().matchAll(findPattern(req.keyword, req.caseSensitive))) {
      if (!m[0]) continue
      if (i++ === matchIndex) {
        cur = { from: m.index, to: m.index + m[0].length }
        break
      }
    }
  }
  const next: FindState = {
    keyword: req.keyword,
    caseSensitive: req.caseSensitive,
    matchIndex: cur ? matchIndex : -1,
    curFrom: cur?.from ?? -1,
    curTo: cur?.to ?? -1,
  }
  view.dispatch({
    effects: cur ? [setFindEffect.of(next), EditorView.scrollIntoView(cur.from, { y: 'center' })] : [setFindEffect.of(next)],
    selection: cur ? { anchor: cur.from, head: cur.to } : undefined,
  })
  return true
}

// Focus dimming: one switch for the whole page; engines refresh their views after a change.
let focusOn = false
const refreshFocus = StateEffect.define<null>()

export function setFocusLine(on: boolean): void {
  focusOn = on
}

export function refreshFocusLine(view: EditorView | null | undefined): void {
  view?.dispatch({ effects: refreshFocus.of(null) })
}

const dimLine = Decoration.line({ class: 'tv-focus-dim' })

// The caret line when blank, else the run of adjacent non-blank lines around it.
export function focusBlock(lines: { count: number; text(n: number): string }, caretLine: number): [number, number] {
  const blank = (n: number) => lines.text(n).trim() === ''
  if (blank(caretLine)) return [caretLine, caretLine]
  let first = caretLine
  let last = caretLine
  while (first > 1 && !blank(first - 1)) first--
  while (last < lines.count && !blank(last + 1)) last++
  return [first, last]
}

function focusDecorations(view: EditorView): DecorationSet {
  const builder = new RangeSetBuilder<Decoration>()
  if (!focusOn) return builder.finish()
  const doc = view.state.doc
  const caret = doc.lineAt(view.state.selection.main.head).number
  const [first, last] = focusBlock({ count: doc.lines, text: (n) => doc.line(n).text }, caret)
  for (const { from, to } of view.visibleRanges) {
    for (let pos = from; pos <= to; ) {
      const line = doc.lineAt(pos)
      if (line.number < first || line.number > last) builder.add(line.from, line.from, dimLine)
      pos = line.to + 1
    }
  }
  return builder.finish()
}

export const focusLineExtension: Extension = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet
    constructor(view: EditorView) {
      this.decorations = focusDecorations(view)
    }
    update(u: ViewUpdate) {
      this.decorations = focusDecorations(u.view)
    }
  },
  { decorations: (p) => p.decorations },
)
