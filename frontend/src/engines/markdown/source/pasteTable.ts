// Pasting spreadsheet cells as a table, but only where a table can be written: text pasted into
// a fenced or indented code block stays text even when it holds tabs, commas or semicolons.
import MarkdownIt from 'markdown-it'
import { tableFromPastedText } from './tableTools'

// Block structure only: the code blocks are all that is asked about, so no inline parsing.
const blockParser = new MarkdownIt('commonmark')
blockParser.core.ruler.enableOnly(['normalize', 'block'])

// True when the line holding `offset` lies in a fenced code block (fences included; an unclosed
// fence runs to the end) or an indented code block, also inside lists and quotes.
export function isInsideCodeBlock(text: string, offset: number): boolean {
  const at = Math.min(Math.max(offset, 0), text.length)
  let line = 0
  for (let k = text.indexOf('\n'); k >= 0 && k < at; k = text.indexOf('\n', k + 1)) line++
  for (const token of blockParser.parse(text, {})) {
    if ((token.type === 'fence' || token.type === 'code_block') && token.map) {
      const [start, end] = token.map
      if (line >= start && line < end) return true
    }
  }
  return false
}

// The table that a paste of `pasted` at `offset` of `doc` becomes, or null when it is pasted as
// text (inside code, or text that is no table).
export function tableForPaste(doc: string, offset: number, pasted: string): string | null {
  const table = tableFromPastedText(pasted)
  if (!table || isInsideCodeBlock(doc, offset)) return null
  return table
}
