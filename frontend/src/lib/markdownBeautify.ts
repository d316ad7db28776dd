// Tidies Markdown source without changing what it renders to: trailing blanks, one space after
// heading marks, "-" bullets, single blank lines, one final line end. Code blocks (fenced and
// indented) and raw HTML blocks are kept as written; a tidy-up that would still change the
// rendered HTML (a hard line break, a list that would join its neighbour ...) is left out for
// that block.
import MarkdownIt from 'markdown-it'

type Token = ReturnType<MarkdownIt['parse']>[number]

const md = new MarkdownIt({ html: true })
// White space at the very end of the HTML means nothing (a raw HTML block at the end keeps the
// document's last line end).
const render = (text: string) => md.render(text).trimEnd()

const HEADING = /^(#{1,6})[ \t]+/
const BULLET = /^(\s*)[*+](?=[ \t])/

// What the block structure says about each source line.
interface LineRoles {
  verbatim: boolean[] // inside a code block or a raw HTML block
  paragraphMiddle: boolean[] // a paragraph line followed by another line of the same paragraph
  atxHeading: boolean[]
  convertibleBullet: boolean[] // the marker line of an item of a "*" or "+" list that may become "-"
  block: number[] // the top-level block a line belongs to (-1 between blocks)
}

function lineRoles(tokens: Token[], count: number): LineRoles {
  const roles: LineRoles = {
    verbatim: new Array(count).fill(false),
    paragraphMiddle: new Array(count).fill(false),
    atxHeading: new Array(count).fill(false),
    convertibleBullet: new Array(count).fill(false),
    block: new Array(count).fill(-1),
  }
  const mark = (flags: boolean[], from: number, to: number) => {
    for (let i = from; i < to && i < count; i++) flags[i] = true
  }
  // Bullet lists by nesting level, to see a list's neighbours at its own level.
  const lists: { token: Token; level: number; items: number[] }[] = []
  const open: { token: Token; level: number; items: number[] }[] = []
  let topBlock = 0
  for (const t of tokens) {
    if (t.level === 0 && t.nesting !== -1 && t.map) {
      for (let i = t.map[0]; i < t.map[1] && i < count; i++) roles.block[i] = topBlock
      topBlock++
    }
    if (!t.map) {
      if (t.type === 'bullet_list_close') open.pop()
      continue
    }
    const [from, to] = t.map
    if (t.type === 'fence' || t.type === 'code_block' || t.type === 'html_block') mark(roles.verbatim, from, to)
    else if (t.type === 'paragraph_open') mark(roles.paragraphMiddle, from, to - 1)
    else if (t.type === 'heading_open' && t.markup.startsWith('#')) roles.atxHeading[from] = true
    else if (t.type === 'bullet_list_open') {
      const list = { token: t, level: t.level, items: [] as number[] }
      lists.push(list)
      open.push(list)
    } else if (t.type === 'list_item_open' && open.length) open[open.length - 1].items.push(from)
  }
  lists.forEach((list, i) => {
    if (list.token.markup === '-') return
    // A "-" list right before or after at the same level would join it.
    const neighbour = (j: number) => {
      const other = lists[j]
      return !!other && other.level === list.level && other.token.markup === '-'
    }
    if (neighbour(i - 1) || neighbour(i + 1)) return
    for (const line of list.items) roles.convertibleBullet[line] = true
  })
  return roles
}

// The tidied form of each line (null: the line goes).
function tidyLines(lines: string[], roles: LineRoles): (string | null)[] {
  const out: (string | null)[] = []
  let lastBlank = false
  for (let i = 0; i < lines.length; i++) {
    const raw = lines[i]
    if (roles.verbatim[i]) {
      out.push(raw)
      lastBlank = false
      continue
    }
    // Two or more trailing spaces inside a paragraph are a hard line break.
    let line = roles.paragraphMiddle[i] && / {2,}$/.test(raw) ? raw : raw.trimEnd()
    if (roles.atxHeading[i]) line = line.replace(HEADING, '$1 ')
    if (roles.convertibleBullet[i]) line = line.replace(BULLET, '$1-')
    if (line === '') {
      out.push(lastBlank ? null : '')
      lastBlank = true
      continue
    }
    out.push(line)
    lastBlank = false
  }
  // Blank lines at the end go, unless a code block runs to the end.
  for (let i = out.length - 1; i >= 0 && !roles.verbatim[i] && (out[i] === '' || out[i] === null); i--) out[i] = null
  return out
}

function join(lines: (string | null)[]): string {
  const kept = lines.filter((l): l is string => l !== null)
  return kept.length === 0 ? '' : kept.join('\n') + '\n'
}

export function beautifyMarkdown(text: string): string {
  const source = text.replace(/\r\n?/g, '\n')
  const lines = source.split('\n')
  if (lines.length > 1 && lines[lines.length - 1] === '') lines.pop()
  const roles = lineRoles(md.parse(source, {}), lines.length)
  const tidy = tidyLines(lines, roles)
  const whole = join(tidy)
  const expected = render(source)
  if (render(whole) === expected) return whole
  // Some tidy-up still changes the rendering: keep the original lines of each block for which
  // the change of that block alone changes it.
  const result = [...tidy]
  const blocks = new Set(roles.block.filter((b, i) => b >= 0 && tidy[i] !== lines[i]))
  for (const b of blocks) {
    const trial = result.map((l, i) => (roles.block[i] === b ? lines[i] : l))
    const only = lines.map((l, i) => (roles.block[i] === b ? tidy[i] : l))
    if (render(join(only)) !== expected) for (let i = 0; i < result.length; i++) if (roles.block[i] === b) result[i] = trial[i]
  }
  const kept = join(result)
  return render(kept) === expected ? kept : source
}
