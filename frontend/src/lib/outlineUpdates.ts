// A Markdown text's outline and line count kept up to date edit by edit: only the lines that
// changed since the last text are scanned again, so a keystroke in a long document costs what
// the changed lines cost, not what the document costs. The items equal `markdownOutline`'s.
import type { OutlineItem } from './outline'

export interface OutlineUpdate {
  outline: OutlineItem[]
  lines: number
  // False when the outline is the very array of the last update (nothing in it moved).
  changed: boolean
}

interface Heading {
  item: OutlineItem
  // Offset of the heading's line in the text.
  at: number
}

const HEADING = /^(#{1,6})\s+(.*)$/
const CHUNK = 4096

function commonPrefix(a: string, b: string): number {
  const n = Math.min(a.length, b.length)
  let i = 0
  while (i + CHUNK <= n && a.slice(i, i + CHUNK) === b.slice(i, i + CHUNK)) i += CHUNK
  while (i < n && a.charCodeAt(i) === b.charCodeAt(i)) i++
  return i
}

// Characters the texts share at their ends, at most `limit`.
function commonSuffix(a: string, b: string, limit: number): number {
  let i = 0
  while (i + CHUNK <= limit && a.slice(a.length - i - CHUNK, a.length - i) === b.slice(b.length - i - CHUNK, b.length - i)) i += CHUNK
  while (i < limit && a.charCodeAt(a.length - 1 - i) === b.charCodeAt(b.length - 1 - i)) i++
  return i
}

function newlines(text: string, from: number, to: number): number {
  let n = 0
  for (let i = text.indexOf('\n', from); i >= 0 && i < to; i = text.indexOf('\n', i + 1)) n++
  return n
}

// Scans the lines of `text` in [from, to) (`from` starts a line) that begin on line `line`,
// inside a fence or not: the headings found, the fence lines' offsets and the state at `to`.
function scan(text: string, from: number, to: number, line: number, inFence: boolean) {
  const headings: Heading[] = []
  const fences: number[] = []
  for (let at = from; at <= to; line++) {
    let end = text.indexOf('\n', at)
    if (end < 0 || end > to) end = to
    const raw = text.slice(at, end).trimEnd()
    const trimmed = raw.trim()
    if (trimmed.startsWith('```') || trimmed.startsWith('~~~')) {
      inFence = !inFence
      fences.push(at)
    } else if (!inFence) {
      const match = HEADING.exec(raw)
      if (match) headings.push({ at, item: { index: 0, text: match[2].replace(/[#\s]+$/, '').trim(), level: match[1].length, line: line + 1 } })
    }
    at = end + 1
  }
  return { headings, fences, inFence }
}

// Index of the first entry of `list` (sorted by offset) at or after `at`.
function firstFrom<T>(list: T[], at: number, offsetOf: (x: T) => number): number {
  let lo = 0
  let hi = list.length
  while (lo < hi) {
    const mid = (lo + hi) >> 1
    if (offsetOf(list[mid]) < at) lo = mid + 1
    else hi = mid
  }
  return lo
}

export function createOutlineUpdates() {
  let last: string | null = null
  let headings: Heading[] = []
  let fences: number[] = []
  let lines = 1
  let outline: OutlineItem[] = []

  function update(text: string): OutlineUpdate {
    if (text === last) return { outline, lines, changed: false }
    const old = last ?? ''
    const first = last === null
    const p = first ? 0 : commonPrefix(old, text)
    const s = first ? 0 : commonSuffix(old, text, Math.min(old.length, text.length) - p)
    // The changed lines: from the start of the line holding the first change to the end of the
    // line holding the last one, in the old text and in the new.
    const start = p === 0 ? 0 : old.lastIndexOf('\n', p - 1) + 1
    let oldEnd = first ? 0 : old.indexOf('\n', old.length - s)
    if (oldEnd < 0) oldEnd = old.length
    const newEnd = first ? text.length : oldEnd - old.length + text.length
    const headKept = firstFrom(headings, start, (h) => h.at)
    // Lines are counted from the last heading before the change.
    const anchor = headKept > 0 ? headings[headKept - 1] : null
    const startLine = anchor ? anchor.item.line - 1 + newlines(old, anchor.at, start) : newlines(old, 0, start)
    const fencesKept = firstFrom(fences, start, (f) => f)
    const region = scan(text, start, newEnd, startLine, fencesKept % 2 === 1)
    const shift = text.length - old.length
    const lineShift = newlines(text, start, newEnd) - newlines(old, start, oldEnd)
    const oldTail = firstFrom(headings, oldEnd + 1, (h) => h.at)
    const oldTailFences = firstFrom(fences, oldEnd + 1, (f) => f)
    let tailHeadings: Heading[]
    let tailFences: number[]
    let tailMoved = true
    if (first) {
      tailHeadings = []
      tailFences = []
    } else if (region.inFence === (oldTailFences % 2 === 1)) {
      // The lines after the change read as before: their headings only move (their items too
      // when lines were added or removed).
      tailHeadings = headings.slice(oldTail)
      if (lineShift !== 0) tailHeadings = tailHeadings.map((h) => ({ at: h.at + shift, item: { ...h.item, line: h.item.line + lineShift } }))
      else if (shift !== 0) tailHeadings = tailHeadings.map((h) => ({ at: h.at + shift, item: h.item }))
      tailFences = fences.slice(oldTailFences).map((f) => f + shift)
      tailMoved = lineShift !== 0
    } else {
      // A fence opened or closed: the rest of the text reads differently.
      const rest = scan(text, newEnd + 1, text.length, startLine + newlines(text, start, newEnd) + 1, region.inFence)
      tailHeadings = rest.headings
      tailFences = rest.fences
    }
    const unchanged =
      !first &&
      !tailMoved &&
      region.headings.length === oldTail - headKept &&
      region.headings.every((h, k) => {
        const was = headings[headKept + k].item
        return h.item.text === was.text && h.item.level === was.level && h.item.line === was.line
      })
    const nextHeadings = headings.slice(0, headKept).concat(region.headings, tailHeadings)
    fences = fences.slice(0, fencesKept).concat(region.fences, tailFences)
    lines += first ? newlines(text, 0, text.length) : lineShift
    last = text
    if (unchanged) {
      // Same items: the old ones stay, with their offsets moved.
      headings = nextHeadings.map((h, k) => (h.item === outline[k] ? h : { at: h.at, item: outline[k] }))
      return { outline, lines, changed: false }
    }
    headings = nextHeadings
    headings.forEach((h, k) => {
      if (h.item.index !== k) h.item = { ...h.item, index: k }
    })
    outline = headings.map((h) => h.item)
    return { outline, lines, changed: true }
  }

  return { update }
}
