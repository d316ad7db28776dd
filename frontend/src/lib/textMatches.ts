// Finding and replacing a keyword in a document's text, line by line, and the text of a search
// hit cut around its match.

export interface TextRange {
  from: number
  to: number
}

// One matching place in a document, as the in-document find lists it.
export interface LineMatch {
  // 1-based line number and 1-based position of the occurrence in its line.
  line: number
  column: number
  // The line's first 200 characters.
  text: string
}

export const MAX_TEXT_MATCHES = 2000
const LINE_PREVIEW_CHARS = 200

// A line prepared for comparison: the text compared (lowercased without case sensitivity) and,
// when lowercasing changed its length, where each compared unit starts and ends in the line.
interface FoldedLine {
  text: string
  starts: number[] | null
  ends: number[] | null
}

function foldLine(line: string, caseSensitive: boolean): FoldedLine {
  if (caseSensitive) return { text: line, starts: null, ends: null }
  const lower = line.toLowerCase()
  // Lowercasing never shortens a character, so an unchanged length means unchanged positions.
  if (lower.length === line.length) return { text: lower, starts: null, ends: null }
  let text = ''
  const starts: number[] = []
  const ends: number[] = []
  for (let i = 0; i < line.length; ) {
    const width = (line.codePointAt(i) ?? 0) > 0xffff ? 2 : 1
    const folded = line.slice(i, i + width).toLowerCase()
    for (let k = 0; k < folded.length; k++) {
      starts.push(i)
      ends.push(i + width)
    }
    text += folded
    i += width
  }
  return { text, starts, ends }
}

// Calls `found` with the line-relative range of every occurrence of `keyword` in `line`, from
// left to right without overlaps; stops when `found` answers false.
function eachOccurrence(
  line: string,
  keyword: string,
  caseSensitive: boolean,
  found: (from: number, to: number) => boolean,
): void {
  const folded = foldLine(line, caseSensitive)
  const needle = caseSensitive ? keyword : keyword.toLowerCase()
  const step = Math.max(1, needle.length)
  for (let at = folded.text.indexOf(needle); at >= 0; at = folded.text.indexOf(needle, at + step)) {
    const from = folded.starts ? folded.starts[at] : at
    const to = folded.ends ? folded.ends[at + needle.length - 1] : at + needle.length
    if (!found(from, to)) return
  }
}

// Every occurrence of `keyword` in `text` as offsets into the text, at most 2000; occurrences
// never overlap and never span a line break.
export function findTextMatches(text: string, keyword: string, caseSensitive: boolean): TextRange[] {
  const matches: TextRange[] = []
  if (!keyword) return matches
  let lineStart = 0
  for (const line of text.split('\n')) {
    eachOccurrence(line, keyword, caseSensitive, (from, to) => {
      matches.push({ from: lineStart + from, to: lineStart + to })
      return matches.length < MAX_TEXT_MATCHES
    })
    if (matches.length >= MAX_TEXT_MATCHES) break
    lineStart += line.length + 1
  }
  return matches
}

// The text with every match of `findTextMatches` replaced (at most 2000) and the count.
export function replaceAllMatches(
  text: string,
  keyword: string,
  replacement: string,
  caseSensitive: boolean,
): { text: string; count: number } {
  const matches = findTextMatches(text, keyword, caseSensitive)
  if (matches.length === 0) return { text, count: 0 }
  const parts: string[] = []
  let last = 0
  for (const m of matches) {
    parts.push(text.slice(last, m.from), replacement)
    last = m.to
  }
  parts.push(text.slice(last))
  return { text: parts.join(''), count: matches.length }
}

// The in-document find list: every occurrence with its line, stopping after the line on which
// the list reached 2000 entries (so it may hold a few more).
export function lineMatches(text: string, keyword: string, caseSensitive: boolean): LineMatch[] {
  const list: LineMatch[] = []
  if (!keyword) return list
  const lines = text.split('\n')
  for (let i = 0; i < lines.length && list.length < MAX_TEXT_MATCHES; i++) {
    const line = lines[i]
    eachOccurrence(line, keyword, caseSensitive, (from) => {
      list.push({ line: i + 1, column: from + 1, text: line.slice(0, LINE_PREVIEW_CHARS) })
      return true
    })
  }
  return list
}

export interface TextPart {
  text: string
  marked: boolean
}

// A line cut into plain and marked parts at every occurrence of `keyword`.
export function markOccurrences(line: string, keyword: string, caseSensitive: boolean): TextPart[] {
  const parts: TextPart[] = []
  let last = 0
  if (keyword) {
    eachOccurrence(line, keyword, caseSensitive, (from, to) => {
      if (from > last) parts.push({ text: line.slice(last, from), marked: false })
      parts.push({ text: line.slice(from, to), marked: true })
      last = to
      return true
    })
  }
  if (last < line.length || parts.length === 0) parts.push({ text: line.slice(last), marked: false })
  return parts
}

// The string index in `text` after `count` code points (the host counts hit offsets in code
// points, strings here count UTF-16 units); the end of the text when it has fewer.
export function codePointIndex(text: string, count: number): number {
  let index = 0
  for (let n = 0; n < count && index < text.length; n++) {
    const unit = text.charCodeAt(index)
    const pair = unit >= 0xd800 && unit <= 0xdbff && index + 1 < text.length
    const low = pair ? text.charCodeAt(index + 1) : 0
    index += pair && low >= 0xdc00 && low <= 0xdfff ? 2 : 1
  }
  return index
}

// A hit's line in three parts around its match (offsets in code points of the line).
export function hitParts(lineText: string, matchStart: number, matchEnd: number): [string, string, string] {
  const from = codePointIndex(lineText, matchStart)
  const to = Math.max(from, codePointIndex(lineText, matchEnd))
  return [lineText.slice(0, from), lineText.slice(from, to), lineText.slice(to)]
}

const BLOCK_TAGS = new Set(['p', 'div', 'br', 'li', 'ul', 'ol', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'blockquote', 'pre', 'tr', 'td', 'th', 'table', 'hr'])

// `hitParts` of a line of HTML (a rich-text document) as the reader sees it: tags dropped and
// character references decoded on each side of the match. A match inside markup leaves an empty
// middle part.
export function htmlHitParts(lineText: string, matchStart: number, matchEnd: number): [string, string, string] {
  const from = codePointIndex(lineText, matchStart)
  const to = Math.max(from, codePointIndex(lineText, matchEnd))
  const raw: [string, string, string] = ['', '', '']
  const partAt = (i: number) => (i < from ? 0 : i < to ? 1 : 2)
  let tagStart = -1
  for (let i = 0; i < lineText.length; i++) {
    const c = lineText[i]
    if (tagStart >= 0) {
      if (c !== '>') continue
      // The edge of a block (a paragraph, a heading, a line break) parts the words on each side.
      const name = /^<\/?([a-z][a-z\d]*)/i.exec(lineText.slice(tagStart, i + 1))?.[1].toLowerCase() ?? ''
      const part = partAt(tagStart)
      if (BLOCK_TAGS.has(name) && !/\s$/.test(raw[part])) raw[part] += ' '
      tagStart = -1
      continue
    }
    if (c === '<' && /[A-Za-z/!?]/.test(lineText[i + 1] ?? '')) {
      tagStart = i
      continue
    }
    raw[partAt(i)] += c
  }
  // The line's own ends carry no space of a block's edge (the host trims its lines too).
  raw[0] = raw[0].trimStart()
  raw[2] = raw[2].trimEnd()
  // Each reference on its own: a whole part parsed as a document would lose its leading spaces.
  return raw.map((part) => part.replace(/&(?:#\d+|#x[\da-f]+|[a-z][a-z\d]*);/gi, (ref) => htmlToPlainText(ref))) as [
    string,
    string,
    string,
  ]
}

// The text of an HTML document without scripts and styles; the input itself when it cannot be parsed.
export function htmlToPlainText(html: string): string {
  try {
    const doc = new DOMParser().parseFromString(html, 'text/html')
    for (const el of Array.from(doc.querySelectorAll('script, style'))) el.remove()
    return doc.body?.textContent ?? ''
  } catch {
    return html
  }
}
