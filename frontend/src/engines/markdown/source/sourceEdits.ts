// Line-oriented edits of Markdown source as plain data: the changes to make and the selection
// afterwards. The engine hands them to the source editor as one transaction.

export interface Change {
  from: number
  to: number
  insert: string
}

export interface SourceEdit {
  changes: Change[]
  selection?: { anchor: number; head: number }
}

interface Line {
  from: number
  text: string
}

// The lines touched by [from, to]: a selection that ends exactly at a line start leaves that line out.
function touchedLines(text: string, from: number, to: number): Line[] {
  const lines: Line[] = []
  let start = text.lastIndexOf('\n', from - 1) + 1
  for (;;) {
    const nl = text.indexOf('\n', start)
    const end = nl < 0 ? text.length : nl
    lines.push({ from: start, text: text.slice(start, end) })
    if (nl < 0 || nl + 1 > to || (nl + 1 === to && to > from)) break
    start = nl + 1
  }
  return lines
}

const PREFIXES: RegExp[] = [
  /^#{1,6}\s+/,
  /^>\s?/,
  /^[-*+]\s+\[([ xX])\]\s+/,
  /^[-*+]\s+/,
  /^\d+[.)]\s+/,
]

// Strips block prefixes again and again; answers the rest and the check character of a task mark.
function stripPrefixes(rest: string): { rest: string; check: string | null } {
  let check: string | null = null
  for (let again = true; again; ) {
    again = false
    for (const p of PREFIXES) {
      const m = p.exec(rest)
      if (m && m[0]) {
        if (m[1] !== undefined) check = m[1]
        rest = rest.slice(m[0].length)
        again = true
        break
      }
    }
  }
  return { rest, check }
}

function newPrefix(kind: string, level: number, position: number, check: string | null): string {
  switch (kind) {
    case 'heading':
      return '#'.repeat(Math.min(6, Math.max(1, level))) + ' '
    case 'quote':
      return '> '
    case 'ol':
      return `${position}. `
    case 'task':
      return `- [${check ?? ' '}] `
    case 'plain':
      return ''
    default:
      return '- '
  }
}

// `kind` is "heading" (with `level`) or a block kind: plain, quote, ul, ol, task.
export function blockFormatEdit(
  text: string,
  from: number,
  to: number,
  kind: string,
  level = 1,
  example?: string,
): SourceEdit {
  const lines = touchedLines(text, from, to)
  const changes: Change[] = []
  let selection: SourceEdit['selection']
  lines.forEach((line, i) => {
    const indent = /^[ \t]*/.exec(line.text)![0]
    const { rest, check } = stripPrefixes(line.text.slice(indent.length))
    const prefix = newPrefix(kind, level, i + 1, check)
    if (rest.trim() === '') {
      if (lines.length === 1 && example) {
        const insert = prefix + example
        changes.push({ from: line.from, to: line.from + line.text.length, insert })
        const start = line.from + prefix.length
        selection = { anchor: start, head: start + example.length }
      }
      return
    }
    const next = indent + prefix + rest
    if (next !== line.text) changes.push({ from: line.from, to: line.from + line.text.length, insert: next })
  })
  return { changes, selection }
}

// Wraps the selection (an empty one on a non-blank line takes the whole line; on a blank line
// the placeholder); the wrapped text stays selected.
export function wrapEdit(text: string, from: number, to: number, prefix: string, suffix: string, placeholder: string): SourceEdit {
  if (from === to) {
    const start = text.lastIndexOf('\n', from - 1) + 1
    const nl = text.indexOf('\n', from)
    const end = nl < 0 ? text.length : nl
    if (text.slice(start, end).trim() !== '') {
      from = start
      to = end
    }
  }
  const inner = from === to ? placeholder : text.slice(from, to)
  const anchor = from + prefix.length
  return {
    changes: [{ from, to, insert: prefix + inner + suffix }],
    selection: { anchor, head: anchor + inner.length },
  }
}

// An empty table at the end of the caret line (after a line end and an empty line unless the
// caret line is blank); the caret lands just inside the first header cell.
export function insertTableEdit(text: string, caret: number, table: string): SourceEdit {
  const nl = text.indexOf('\n', caret)
  const lineEnd = nl < 0 ? text.length : nl
  const lineStart = text.lastIndexOf('\n', caret - 1) + 1
  const lead = text.slice(lineStart, lineEnd).trim() === '' ? '' : '\n\n'
  const at = lineEnd + lead.length + 2
  return { changes: [{ from: lineEnd, to: lineEnd, insert: lead + table + '\n' }], selection: { anchor: at, head: at } }
}
