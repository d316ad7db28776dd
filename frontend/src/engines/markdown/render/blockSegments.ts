// Cuts a Markdown text into runs of top-level blocks that render alone exactly as they render
// inside the whole text, so that a long document can be rendered, cached and shown piece by
// piece. A cut falls only after a blank line and before a line that starts a new top-level block
// in column 0 and cannot continue the block above: never inside a fenced code block, a formula
// block, an admonition or an HTML block that runs across blank lines, and never before a list
// item (which could continue the list above) or an indented line.

export interface BlockSegment {
  // The segment's lines, each with its line end (the last one may lack it).
  text: string
  // Its first line in the whole text, 0-based.
  line: number
}

const BLANK = /^[ \t]*$/
const FENCE = /^ {0,3}(`{3,}|~{3,})/
const LIST_ITEM = /^(?:[-+*]|\d{1,9}[.)])(?:[ \t]|$)/
const ADMONITION = /^ {0,3}!!!/
// Formula blocks and the text that ends them.
const MATH_RUNS: [RegExp, string][] = [
  [/^ {0,3}\$\$/, '$$'],
  [/^ {0,3}\\\[/, '\\]'],
]
// HTML blocks that a blank line does not end, with the text that ends them.
const HTML_RUNS: [RegExp, string][] = [
  [/^ {0,3}<(?:script|pre|style|textarea)(?:\s|>|$)/i, '</'],
  [/^ {0,3}<!--/, '-->'],
  [/^ {0,3}<\?/, '?>'],
  [/^ {0,3}<![A-Za-z]/, '>'],
  [/^ {0,3}<!\[CDATA\[/, ']]>'],
]
const HTML_RUN_END = /<\/(?:script|pre|style|textarea)>/i

function count(line: string, mark: string): number {
  let n = 0
  for (let i = line.indexOf(mark); i >= 0; i = line.indexOf(mark, i + mark.length)) n++
  return n
}

type Closer = (line: string) => boolean

// The characters that such blocks start with, after at most three spaces.
const RUN_STARTS = '`~!$\\<'

function firstMark(text: string): string {
  for (let i = 0; i < 4 && i < text.length; i++) if (text[i] !== ' ') return text[i]
  return ''
}

function isBlank(text: string): boolean {
  for (let i = 0; i < text.length; i++) if (text[i] !== ' ' && text[i] !== '\t') return false
  return true
}

// When `text` opens a block that may run across blank lines and does not close on the same
// line: the test for the line that closes it.
function runOpenedBy(text: string): Closer | null {
  if (!RUN_STARTS.includes(firstMark(text))) return null
  const fence = FENCE.exec(text)
  // A backtick fence's info text holds no backtick; otherwise the line is inline code.
  if (fence && !(fence[1][0] === '`' && text.slice(fence[0].length).includes('`'))) {
    const [char, len] = [fence[1][0], fence[1].length]
    return (line) => {
      const m = FENCE.exec(line)
      return !!m && m[1][0] === char && m[1].length >= len && BLANK.test(line.slice(m[0].length))
    }
  }
  if (ADMONITION.test(text)) return (line) => ADMONITION.test(line)
  for (const [start, close] of MATH_RUNS) {
    if (!start.test(text)) continue
    if (close === '$$') return count(text, '$$') % 2 === 1 ? (line) => count(line, '$$') % 2 === 1 : null
    return text.includes(close) ? null : (line) => line.includes(close)
  }
  for (const [start, close] of HTML_RUNS) {
    if (!start.test(text)) continue
    if (close === '</') return HTML_RUN_END.test(text) ? null : (line) => HTML_RUN_END.test(line)
    return text.replace(start, '').includes(close) ? null : (line) => line.includes(close)
  }
  return null
}

// Segments of at least `minChars` characters (the last one may be shorter); the texts joined
// give back `src`. A line matching `isolate` starts a segment of its own block whatever its size.
export function splitBlocks(src: string, minChars: number, isolate?: RegExp): BlockSegment[] {
  return splitBlocksFrom(src, minChars, isolate, 0, 0).segments
}

// The segments of `src` from `start` (a segment's start, at 0-based line `line`) on. When
// `stopAt` answers true for the start of a new segment, splitting ends there: the segments
// from that cut on are the caller's (a cut resets every state of the splitter, so the same text
// after it splits the same way). `stoppedAt` is that position, or -1. Up to `everyCutTo`, every
// possible cut is taken whatever the size (a block per segment where an edit is made).
export function splitBlocksFrom(
  src: string,
  minChars: number,
  isolate: RegExp | undefined,
  start: number,
  line: number,
  stopAt?: (pos: number) => boolean,
  everyCutTo = -1,
): { segments: BlockSegment[]; stoppedAt: number } {
  const out: BlockSegment[] = []
  let segStart = start
  let segLine = line
  let closes: Closer | null = null
  let prevBlank = false
  // The block above was isolated: the next possible cut is taken whatever the size.
  let cutNext = false
  for (let pos = start; pos < src.length; line++) {
    const nl = src.indexOf('\n', pos)
    const end = nl < 0 ? src.length : nl + 1
    const text = src.slice(pos, nl < 0 ? src.length : nl)
    if (
      !closes &&
      prevBlank &&
      pos > segStart &&
      text.length > 0 &&
      text[0] !== ' ' &&
      text[0] !== '\t' &&
      (pos - segStart >= minChars || pos <= everyCutTo || cutNext || !!isolate?.test(text)) &&
      !LIST_ITEM.test(text)
    ) {
      out.push({ text: src.slice(segStart, pos), line: segLine })
      if (stopAt?.(pos)) return { segments: out, stoppedAt: pos }
      segStart = pos
      segLine = line
      cutNext = false
    }
    if (closes) {
      if (closes(text)) closes = null
    } else {
      closes = runOpenedBy(text)
      if (closes && isolate?.test(text)) cutNext = true
    }
    prevBlank = isBlank(text)
    pos = end
  }
  if (segStart < src.length || out.length === 0) out.push({ text: src.slice(segStart), line: segLine })
  return { segments: out, stoppedAt: -1 }
}
