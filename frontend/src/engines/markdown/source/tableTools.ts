// Text functions on GFM pipe tables: find the table at the caret, change rows and columns, tidy
// it, align it to equal widths (East Asian wide characters count twice), and build a table from
// pasted tab- or comma-separated text. They work on plain text and answer new text; no DOM.

export type TableAlign = 'left' | 'right' | 'center' | 'none'

export interface TableAtCaret {
  startLine: number
  endLine: number
  header: string[]
  rows: string[][]
  align: TableAlign[]
  caretOnHeader: boolean
  caretOnSeparator: boolean
  caretRowIdx: number
  caretCol: number
}

export type TableOp = 'row-before' | 'row-after' | 'row-delete' | 'col-before' | 'col-after' | 'col-delete' | 'normalize' | 'align-wide'

export interface TableOpResult {
  text: string
  cursor: number
  from: number
  to: number
  block: string
}

const MIN_COL_WIDTH = 3
const WIDE_ALIGN_LIMIT = 160
const NEW_COL_HEADER = '列'

const SEPARATOR_ROW = /^\s*\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*$/

export function isSeparatorRow(line: string): boolean {
  return SEPARATOR_ROW.test(line)
}

// Cells of one table line; an escaped "\|" stays in its cell as written.
export function splitRow(line: string): string[] {
  let s = line.trim()
  if (s.startsWith('|')) s = s.slice(1)
  if (s.endsWith('|') && !s.endsWith('\\|')) s = s.slice(0, -1)
  const cells: string[] = []
  let start = 0
  for (let k = 0; k < s.length; k++) {
    if (s[k] === '|' && s[k - 1] !== '\\') {
      cells.push(s.slice(start, k).trim())
      start = k + 1
    }
  }
  cells.push(s.slice(start).trim())
  return cells
}

// Unescaped "|" characters in `line` before `column`.
function pipesBefore(line: string, column: number): number {
  let count = 0
  for (let k = 0; k < Math.min(column, line.length); k++) if (line[k] === '|' && line[k - 1] !== '\\') count++
  return count
}

function alignOf(cell: string): TableAlign {
  const left = cell.startsWith(':')
  const right = cell.endsWith(':')
  if (left && right) return 'center'
  if (left) return 'left'
  if (right) return 'right'
  return 'none'
}

function fitted<T>(list: T[], n: number, fill: T): T[] {
  const out = list.slice(0, n)
  while (out.length < n) out.push(fill)
  return out
}

export function findTableAt(lines: string[], lineIndex: number, column: number): TableAtCaret | null {
  if (lineIndex < 0 || lineIndex >= lines.length || !lines[lineIndex].includes('|')) return null
  let startLine = lineIndex
  while (startLine > 0 && lines[startLine - 1].includes('|')) startLine--
  let endLine = lineIndex
  while (endLine + 1 < lines.length && lines[endLine + 1].includes('|')) endLine++
  if (startLine === endLine || !isSeparatorRow(lines[startLine + 1])) return null
  // A header cell may be empty: the renderer shows such a block as a table, so the tools take it.
  const header = splitRow(lines[startLine])
  if (header.length === 0) return null
  const align = fitted(splitRow(lines[startLine + 1]).map(alignOf), header.length, 'none' as TableAlign)
  const rows = lines.slice(startLine + 2, endLine + 1).map(splitRow)
  const caretOnHeader = lineIndex === startLine
  const caretOnSeparator = lineIndex === startLine + 1
  const caretRowIdx = caretOnSeparator ? 0 : caretOnHeader ? -1 : lineIndex - (startLine + 2)
  const caretCol = Math.min(Math.max(pipesBefore(lines[lineIndex], column) - 1, 0), header.length - 1)
  return { startLine, endLine, header, rows, align, caretOnHeader, caretOnSeparator, caretRowIdx, caretCol }
}

function escapeCell(cell: string): string {
  return cell.includes('|') && !cell.includes('\\|') ? cell.replaceAll('|', '\\|') : cell
}

// Columns a text takes in a monospaced font: East Asian wide characters and the common emoji
// count 2, zero-width space and the byte-order mark 0.
export function displayWidth(text: string): number {
  let width = 0
  for (const ch of text) {
    const c = ch.codePointAt(0)!
    if (c === 0x200b || c === 0xfeff) continue
    const wide =
      (c >= 0x1100 && c <= 0x115f) ||
      (c >= 0x2e80 && c <= 0xa4cf) ||
      (c >= 0xac00 && c <= 0xd7a3) ||
      (c >= 0xf900 && c <= 0xfaff) ||
      (c >= 0xfe10 && c <= 0xfe19) ||
      (c >= 0xfe30 && c <= 0xfe6f) ||
      (c >= 0xff00 && c <= 0xff60) ||
      (c >= 0xffe0 && c <= 0xffe6) ||
      (c >= 0x1f300 && c <= 0x1faff) ||
      (c >= 0x20000 && c <= 0x3fffd)
    width += wide ? 2 : 1
  }
  return width
}

function tableLine(cells: string[]): string {
  return '| ' + cells.join(' | ') + ' |'
}

const PLAIN_SEPARATOR: Record<TableAlign, string> = { none: '---', left: ':---', right: '---:', center: ':---:' }

function plainLayout(header: string[], rows: string[][], align: TableAlign[]): string {
  const n = header.length
  const aligns = fitted(align, n, 'none')
  return [
    tableLine(header.map(escapeCell)),
    tableLine(aligns.map((a) => PLAIN_SEPARATOR[a])),
    ...rows.map((row) => tableLine(fitted(row, n, '').map(escapeCell))),
  ].join('\n')
}

function columnWidths(header: string[], rows: string[][]): number[] {
  const n = header.length
  const widths = header.map((c) => Math.max(MIN_COL_WIDTH, displayWidth(c)))
  for (const row of rows) fitted(row, n, '').forEach((c, j) => (widths[j] = Math.max(widths[j], displayWidth(c))))
  return widths
}

function wideSeparator(a: TableAlign, w: number): string {
  if (a === 'center') return ':' + '-'.repeat(w - 2) + ':'
  if (a === 'left') return ':' + '-'.repeat(w - 1)
  if (a === 'right') return '-'.repeat(w - 1) + ':'
  return '-'.repeat(w)
}

function wideLayout(header: string[], rows: string[][], align: TableAlign[]): string {
  const n = header.length
  const widths = columnWidths(header, rows)
  const padded = (cells: string[]) =>
    tableLine(fitted(cells, n, '').map((c, j) => escapeCell(c) + ' '.repeat(Math.max(0, widths[j] - displayWidth(c)))))
  return [
    padded(header),
    tableLine(fitted(align, n, 'none').map((a, j) => wideSeparator(a, widths[j]))),
    ...rows.map(padded),
  ].join('\n')
}

export function isWideAlignable(header: string[], rows: string[][]): boolean {
  return columnWidths(header, rows).reduce((sum, w) => sum + w + 3, 1) <= WIDE_ALIGN_LIMIT
}

function lineStarts(text: string): number[] {
  const starts = [0]
  for (let k = text.indexOf('\n'); k >= 0; k = text.indexOf('\n', k + 1)) starts.push(k + 1)
  return starts
}

export function applyTableOp(text: string, caret: number, op: TableOp | string): TableOpResult | null {
  const at = Math.min(Math.max(caret, 0), text.length)
  const lines = text.split('\n')
  const starts = lineStarts(text)
  let i = 0
  while (i + 1 < starts.length && starts[i + 1] <= at) i++
  const column = at - starts[i]
  const t = findTableAt(lines, i, column)
  if (!t) return null

  const n = t.header.length
  const header = [...t.header]
  const rows = t.rows.map((r) => fitted(r, n, ''))
  const align = fitted(t.align, n, 'none')
  const emptyRow = () => Array<string>(header.length).fill('')
  const r = t.caretOnHeader ? -1 : t.caretRowIdx

  switch (op) {
    case 'row-before':
      rows.splice(Math.max(r, 0), 0, emptyRow())
      break
    case 'row-after':
      rows.splice(r + 1, 0, emptyRow())
      break
    case 'row-delete':
      if (t.caretOnHeader || t.caretOnSeparator) return null
      rows.splice(t.caretRowIdx, 1)
      break
    case 'col-before':
    case 'col-after': {
      const p = op === 'col-before' ? t.caretCol : t.caretCol + 1
      header.splice(p, 0, NEW_COL_HEADER + (p + 1))
      for (const row of rows) row.splice(p, 0, '')
      align.splice(p, 0, 'none')
      break
    }
    case 'col-delete':
      if (n <= 1) return null
      header.splice(t.caretCol, 1)
      for (const row of rows) row.splice(t.caretCol, 1)
      align.splice(t.caretCol, 1)
      break
    case 'normalize':
    case 'align-wide':
      break
    default:
      return null
  }
  if (op === 'align-wide' && !isWideAlignable(header, rows)) return null

  const block = op === 'align-wide' ? wideLayout(header, rows, align) : plainLayout(header, rows, align)
  const blockLines = block.split('\n')
  const newLines = [...lines.slice(0, t.startLine), ...blockLines, ...lines.slice(t.endLine + 1)]
  const newText = newLines.join('\n')

  // The caret keeps its line inside the new block; after deleting the last row that is the new
  // last line of the block (the new last row, or the separator when no row is left).
  const caretLine = Math.min(Math.max(i, t.startLine), t.startLine + blockLines.length - 1)
  const caretColumn = Math.min(column, newLines[caretLine].length)
  let cursor = caretColumn
  for (let k = 0; k < caretLine; k++) cursor += newLines[k].length + 1

  const from = starts[t.startLine]
  const to = starts[t.endLine] + lines[t.endLine].length
  return { text: newText, cursor, from, to, block }
}

export function emptyTableText(rows = 2, cols = 3): string {
  const header = Array.from({ length: cols }, (_, k) => NEW_COL_HEADER + (k + 1))
  const body = Array.from({ length: rows }, () => Array<string>(cols).fill(''))
  return plainLayout(header, body, [])
}

// One line of comma- or semicolon-separated values; a double quote opens a quoted field only at
// the start of a field, and "" inside it is one quote.
function splitDelimited(line: string, delimiter: string): string[] {
  const cells: string[] = []
  let cur = ''
  let quoted = false
  for (let k = 0; k < line.length; k++) {
    const ch = line[k]
    if (quoted) {
      if (ch !== '"') cur += ch
      else if (line[k + 1] === '"') {
        cur += '"'
        k++
      } else quoted = false
    } else if (ch === '"' && cur.trim() === '') {
      quoted = true
      cur = ''
    } else if (ch === delimiter) {
      cells.push(cur.trim())
      cur = ''
    } else cur += ch
  }
  cells.push(cur.trim())
  return cells
}

export function tableFromPastedText(text: string): string | null {
  const lines = text.replace(/\r\n?/g, '\n').split('\n')
  if (lines.length > 0 && lines[lines.length - 1] === '') lines.pop()
  if (lines.length < 2) return null
  const first = lines[0]
  const delimiter = first.includes('\t') ? '\t' : first.includes(',') ? ',' : first.includes(';') ? ';' : null
  if (!delimiter) return null
  const split = lines.map((line) =>
    delimiter === '\t' ? line.split('\t').map((c) => c.trim()) : splitDelimited(line, delimiter),
  )
  const n = split.reduce((most, cells) => Math.max(most, cells.length), 0)
  if (n < 2) return null
  const padded = split.map((cells) => fitted(cells, n, ''))
  return plainLayout(padded[0], padded.slice(1), [])
}
