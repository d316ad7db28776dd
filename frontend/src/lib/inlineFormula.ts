// Where an inline formula starts in a line of Markdown, read as most editors read it so that
// prices stay text: an opening "$" is followed by a character that is not white space, a
// closing "$" follows one and is not followed by a digit, and a "$" between them that could
// open a formula of its own (after white space or punctuation, before a non-space) means the
// first was a dollar sign ("$5 and $10, and $a^2$" holds one formula, "a^2"). "$$…$$", "\(…\)"
// and "\[…\]" inside a line are formulas too; "\$" is a dollar sign.

export interface InlineFormula {
  // The opening delimiter.
  markup: string
  // The formula's text; empty for a pair with nothing between ("$$$$"), which stays text.
  content: string
  // The position after the closing delimiter.
  end: number
}

const PAIRED: [string, string][] = [
  ['$$', '$$'],
  ['\\[', '\\]'],
  ['\\(', '\\)'],
]

const isSpace = (c: string | undefined) => c === undefined || /\s/.test(c)
const isDigit = (c: string | undefined) => c !== undefined && c >= '0' && c <= '9'
const isWordChar = (c: string | undefined) => c !== undefined && /[\p{L}\p{N}]/u.test(c)

function escaped(src: string, at: number): boolean {
  let n = 0
  for (let i = at - 1; i >= 0 && src[i] === '\\'; i--) n++
  return n % 2 === 1
}

// Whether the "$" at `at` (not the first character) could open a single-dollar formula.
function couldOpen(src: string, at: number): boolean {
  return !isSpace(src[at + 1]) && src[at + 1] !== '$' && !isWordChar(src[at - 1])
}

function pairedAt(src: string, pos: number): InlineFormula | null {
  for (const [open, close] of PAIRED) {
    if (!src.startsWith(open, pos)) continue
    const from = pos + open.length
    for (let i = src.indexOf(close, from); i !== -1; i = src.indexOf(close, i + 1)) {
      if (!escaped(src, i)) return { markup: open, content: src.slice(from, i), end: i + close.length }
    }
  }
  return null
}

function singleAt(src: string, pos: number): InlineFormula | null {
  if (src[pos] !== '$' || src[pos + 1] === '$' || isSpace(src[pos + 1])) return null
  for (let i = src.indexOf('$', pos + 1); i !== -1; i = src.indexOf('$', i + 1)) {
    if (escaped(src, i)) continue
    if (!isSpace(src[i - 1]) && !isDigit(src[i + 1])) return { markup: '$', content: src.slice(pos + 1, i), end: i + 1 }
    if (couldOpen(src, i)) return null
  }
  return null
}

// The inline formula that starts at `pos` of `src`, or null.
export function inlineFormulaAt(src: string, pos: number): InlineFormula | null {
  return pairedAt(src, pos) ?? singleAt(src, pos)
}

// The formulas of a run of inline text, in order: a formula starts only where no earlier one
// took the text, and an escaped delimiter starts none.
export function inlineFormulasOf(src: string): (InlineFormula & { start: number })[] {
  const out: (InlineFormula & { start: number })[] = []
  for (let pos = 0; pos < src.length; ) {
    const c = src[pos]
    if (c === '\\' && src[pos + 1] !== '[' && src[pos + 1] !== '(') {
      pos += 2
      continue
    }
    const found = c === '$' || c === '\\' ? inlineFormulaAt(src, pos) : null
    if (!found) {
      pos += c === '\\' ? 2 : 1
      continue
    }
    out.push({ ...found, start: pos })
    pos = found.end
  }
  return out
}
