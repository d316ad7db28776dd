// Re-indents XML-like markup (SVG documents): one node per line, two spaces per depth. The
// tokeniser is lenient; what it cannot place is kept as written.

type Node =
  | { type: 'text'; value: string }
  | { type: 'raw'; value: string }
  | {
      type: 'element'
      name: string
      openTag: string
      closeTag: string
      start: number
      end: number
      innerStart: number
      innerEnd: number
      children: Node[]
      selfClosing: boolean
      closed: boolean
    }

type ElementNode = Extract<Node, { type: 'element' }>

const VOID = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'param', 'source', 'track', 'wbr'])
const RAW_TEXT = new Set(['style', 'script', 'textarea'])
const RAW_OPENERS: ReadonlyArray<[string, string]> = [
  ['<!--', '-->'],
  ['<![CDATA[', ']]>'],
  ['<?', '?>'],
  ['<!', '>'],
]

// Index just past the ">" that ends the tag starting at `from`, outside quotes; the text's end when none.
function tagEnd(text: string, from: number): number {
  let quote = ''
  for (let i = from; i < text.length; i++) {
    const c = text[i]
    if (quote) {
      if (c === quote) quote = ''
    } else if (c === '"' || c === "'") quote = c
    else if (c === '>') return i + 1
  }
  return text.length
}

function tagName(tag: string, skip: number): string {
  return /^[^\s/>]*/.exec(tag.slice(skip))![0]
}

function parse(text: string): Node[] {
  const root: Node[] = []
  const stack: ElementNode[] = []
  const children = () => (stack.length ? stack[stack.length - 1].children : root)
  const pushText = (value: string) => {
    const list = children()
    const last = list[list.length - 1]
    if (last?.type === 'text') last.value += value
    else list.push({ type: 'text', value })
  }
  let i = 0
  while (i < text.length) {
    const lt = text.indexOf('<', i)
    if (lt < 0) {
      pushText(text.slice(i))
      break
    }
    if (lt > i) pushText(text.slice(i, lt))
    i = lt
    const raw = RAW_OPENERS.find(([open]) => text.startsWith(open, i))
    if (raw) {
      const close = text.indexOf(raw[1], i + raw[0].length)
      const end = close < 0 ? text.length : close + raw[1].length
      children().push({ type: 'raw', value: text.slice(i, end) })
      i = end
      continue
    }
    if (text.startsWith('</', i)) {
      const end = tagEnd(text, i)
      const tag = text.slice(i, end)
      const top = stack[stack.length - 1]
      if (top && tagName(tag, 2) === top.name) {
        top.closeTag = tag
        top.innerEnd = i
        top.end = end
        top.closed = true
        stack.pop()
      } else pushText(tag)
      i = end
      continue
    }
    if (!/[A-Za-z_:]/.test(text[i + 1] ?? '')) {
      pushText('<')
      i++
      continue
    }
    const end = tagEnd(text, i)
    const openTag = text.slice(i, end)
    const name = tagName(openTag, 1)
    const lower = name.toLowerCase()
    const el: ElementNode = {
      type: 'element',
      name,
      openTag,
      closeTag: '',
      start: i,
      end: text.length,
      innerStart: end,
      innerEnd: text.length,
      children: [],
      selfClosing: openTag.endsWith('/>') || VOID.has(lower),
      closed: false,
    }
    children().push(el)
    i = end
    if (el.selfClosing) {
      el.end = end
      el.closed = true
      continue
    }
    if (RAW_TEXT.has(lower)) {
      const close = text.toLowerCase().indexOf('</' + lower, end)
      if (close < 0) {
        if (end < text.length) el.children.push({ type: 'text', value: text.slice(end) })
        i = text.length
        continue
      }
      if (close > end) el.children.push({ type: 'text', value: text.slice(end, close) })
      const closeEnd = tagEnd(text, close)
      Object.assign(el, { closeTag: text.slice(close, closeEnd), innerEnd: close, end: closeEnd, closed: true })
      i = closeEnd
      continue
    }
    stack.push(el)
  }
  return root
}

function print(nodes: Node[], depth: number, source: string, out: string[]): void {
  const pad = '  '.repeat(depth)
  for (const node of nodes) {
    if (node.type === 'text') {
      const value = node.value.trim()
      if (value) out.push(pad + value)
      continue
    }
    if (node.type === 'raw') {
      out.push(pad + node.value)
      continue
    }
    if (node.selfClosing) {
      out.push(pad + node.openTag)
      continue
    }
    if (!node.closed) {
      out.push(pad + source.slice(node.start, node.end).trimEnd())
      continue
    }
    const hasElements = node.children.some((c) => c.type === 'element')
    const inner = source.slice(node.innerStart, node.innerEnd)
    if (!hasElements) {
      out.push(pad + node.openTag + inner.trim() + node.closeTag)
    } else if (node.children.some((c) => c.type === 'text' && c.value.trim() !== '')) {
      out.push(pad + source.slice(node.start, node.end))
    } else {
      out.push(pad + node.openTag)
      print(node.children, depth + 1, source, out)
      out.push(pad + node.closeTag)
    }
  }
}

// The formatted text, or null for a text of white space only.
export function formatMarkup(text: string): string | null {
  const source = text.replace(/\r\n?/g, '\n')
  if (source.trim() === '') return null
  const out: string[] = []
  print(parse(source), 0, source, out)
  return out.join('\n') + '\n'
}
