// Inline formulas between dollars, read as most editors read them so that prices stay text:
// an opening "$" is followed by a character that is not white space, a closing "$" follows
// one and is not followed by a digit ("$5 and $10" is no formula, "$a^2$" is one). "$$…$$",
// "\(…\)" and "\[…\]" inside a line are formulas as before; "\$" is a dollar sign.
import type MarkdownIt from 'markdown-it'
import type { StateInline } from 'markdown-it'

// The editor package's own inline rule, replaced by this one; its token type and class are
// kept so that the package's formula rendering draws the tokens.
const RULE_NAME = 'math_inline'
const TOKEN_CLASS = 'md-editor-katex-inline'

const PAIRED: [string, string][] = [
  ['$$', '$$'],
  ['\\[', '\\]'],
  ['\\(', '\\)'],
]

const isSpace = (c: string | undefined) => c === undefined || /\s/.test(c)
const isDigit = (c: string | undefined) => c !== undefined && c >= '0' && c <= '9'

function escaped(src: string, at: number): boolean {
  let n = 0
  for (let i = at - 1; i >= 0 && src[i] === '\\'; i--) n++
  return n % 2 === 1
}

// The position of the closing delimiter of a formula whose text starts at `from`, or -1.
function closerOf(src: string, from: number, close: string, single: boolean): number {
  for (let i = src.indexOf(close, from); i !== -1; i = src.indexOf(close, i + 1)) {
    if (escaped(src, i)) continue
    if (single && (isSpace(src[i - 1]) || isDigit(src[i + 1]) || i === from)) continue
    return i
  }
  return -1
}

function push(state: StateInline, markup: string, content: string): void {
  const token = state.push(RULE_NAME, 'span', 0)
  token.attrSet('class', TOKEN_CLASS)
  token.markup = markup
  token.content = content
}

export function inlineMathRule(state: StateInline, silent: boolean): boolean {
  const { src, pos } = state
  for (const [open, close] of PAIRED) {
    if (!src.startsWith(open, pos)) continue
    const from = pos + open.length
    const end = closerOf(src, from, close, false)
    if (end === -1) continue
    if (!silent) {
      if (end === from) state.pending += open + close
      else push(state, open, src.slice(from, end))
    }
    state.pos = end + close.length
    return true
  }
  if (src[pos] !== '$' || src[pos + 1] === '$' || isSpace(src[pos + 1])) return false
  const end = closerOf(src, pos + 1, '$', true)
  if (end === -1) return false
  if (!silent) push(state, '$', src.slice(pos + 1, end))
  state.pos = end + 1
  return true
}

// Replaces the package's inline formula rule where the package installed one.
export function useInlineMathRule(md: MarkdownIt): void {
  try {
    md.inline.ruler.at(RULE_NAME, inlineMathRule)
  } catch {
    // No formulas in this markdown-it: nothing to replace.
  }
}
