// HTML handed to the rich-text editor (an opened document, an import, a paste) brought into the
// shapes the editor takes: blocks at the top level only, nested lists in the editor's flat form
// (a sublist directly inside its list, after its item), only inline content inside paragraphs,
// headings, quotes, list items and cells, and elements the editor does not know replaced by
// their content. The editor drops, runs together or fails on anything else.

// Inline elements the editor keeps as they are.
const KEPT_INLINE: ReadonlySet<string> = new Set([
  'a', 'b', 'strong', 'i', 'em', 'u', 's', 'del', 'strike', 'code', 'sup', 'sub', 'span', 'font', 'img', 'br',
])
// Inline elements the editor does not know: their content stays, the element goes.
const OTHER_INLINE: ReadonlySet<string> = new Set([
  'abbr', 'bdi', 'bdo', 'big', 'cite', 'data', 'dfn', 'ins', 'kbd', 'label', 'mark', 'nobr', 'q', 'ruby', 'rb',
  'rt', 'rp', 'samp', 'small', 'time', 'tt', 'var', 'wbr',
])
// Elements whose content is not document text.
const DROPPED: ReadonlySet<string> = new Set([
  'script', 'style', 'template', 'noscript', 'head', 'title', 'meta', 'link', 'base', 'object', 'embed',
  'iframe', 'frame', 'frameset', 'canvas', 'svg', 'math', 'select', 'textarea', 'button', 'input',
])
const TEXT_BLOCKS: ReadonlySet<string> = new Set(['p', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'blockquote'])
const LISTS: ReadonlySet<string> = new Set(['ul', 'ol'])

const tagOf = (node: Node): string => (node.nodeType === Node.ELEMENT_NODE ? (node as Element).tagName.toLowerCase() : '')
const isInline = (node: Node): boolean =>
  node.nodeType === Node.TEXT_NODE || KEPT_INLINE.has(tagOf(node)) || OTHER_INLINE.has(tagOf(node))
// The editor's own elements (to-dos, videos, dividers) carry their type and stay as written.
const isEditorOwn = (node: Node): boolean => node.nodeType === Node.ELEMENT_NODE && (node as Element).hasAttribute('data-w-e-type')
const isBlank = (nodes: Node[]): boolean =>
  nodes.every((n) => n.nodeType === Node.TEXT_NODE && !(n.textContent ?? '').trim())

function shallowCopy(el: Element, doc: Document, tag = el.tagName.toLowerCase()): Element {
  const out = doc.createElement(tag)
  if (tag === el.tagName.toLowerCase()) for (const a of Array.from(el.attributes)) out.setAttribute(a.name, a.value)
  return out
}

class Intake {
  constructor(private readonly doc: Document) {}

  // Inline content of any node list: blocks inside give their inline content, one line each.
  inline(nodes: Node[]): Node[] {
    const out: Node[] = []
    // Whether the current line has content, and the break that ended the last block's line.
    let lineOpen = false
    let blockBreak: Node | null = null
    const breakLine = () => {
      if (lineOpen) {
        blockBreak = this.doc.createElement('br')
        out.push(blockBreak)
      }
      lineOpen = false
    }
    for (const node of nodes) {
      const tag = tagOf(node)
      if (node.nodeType === Node.TEXT_NODE) {
        out.push(this.doc.createTextNode(node.textContent ?? ''))
        if ((node.textContent ?? '').trim()) lineOpen = true
      } else if (node.nodeType !== Node.ELEMENT_NODE || DROPPED.has(tag)) {
        continue
      } else if (KEPT_INLINE.has(tag)) {
        const copy = shallowCopy(node as Element, this.doc)
        copy.append(...this.inline(Array.from(node.childNodes)))
        out.push(copy)
        lineOpen = tag !== 'br'
      } else if (OTHER_INLINE.has(tag)) {
        const content = this.inline(Array.from(node.childNodes))
        out.push(...content)
        if (!isBlank(content)) lineOpen = true
      } else if (tag === 'pre') {
        breakLine()
        const lines = (node.textContent ?? '').replace(/\n$/, '').split('\n')
        lines.forEach((line, i) => {
          if (i > 0) out.push(this.doc.createElement('br'))
          out.push(this.doc.createTextNode(line))
        })
        lineOpen = true
      } else if (tag === 'td' || tag === 'th') {
        // Cells of a table inside inline content run on one line, a blank between them.
        if (out.length > 0 && lineOpen) out.push(this.doc.createTextNode(' '))
        const content = this.inline(Array.from(node.childNodes))
        out.push(...content)
        if (!isBlank(content)) lineOpen = true
      } else {
        breakLine()
        const content = this.inline(Array.from(node.childNodes))
        out.push(...content)
        if (!isBlank(content)) lineOpen = true
        breakLine()
      }
    }
    // The break after the last block ends no line of its own.
    const at = blockBreak ? out.lastIndexOf(blockBreak) : -1
    if (at >= 0 && isBlank(out.slice(at + 1))) out.splice(at, 1)
    return out
  }

  // A list in the editor's form: items hold inline content, sublists follow their item.
  list(el: Element): Element {
    const out = shallowCopy(el, this.doc)
    for (const child of Array.from(el.childNodes)) {
      const tag = tagOf(child)
      if (LISTS.has(tag)) out.append(this.list(child as Element))
      else if (tag === 'li') {
        const item = shallowCopy(child as Element, this.doc)
        const sublists: Element[] = []
        const rest: Node[] = []
        for (const part of Array.from(child.childNodes)) {
          if (LISTS.has(tagOf(part))) sublists.push(this.list(part as Element))
          else rest.push(part)
        }
        item.append(...this.inline(rest))
        out.append(item, ...sublists)
      } else if (child.nodeType === Node.ELEMENT_NODE || (child.textContent ?? '').trim()) {
        const item = this.doc.createElement('li')
        item.append(...this.inline([child]))
        out.append(item)
      }
    }
    return out
  }

  // A table whose cells hold inline content (a table inside a cell gives its text).
  table(el: Element): Element {
    const out = shallowCopy(el, this.doc)
    for (const child of Array.from(el.childNodes)) {
      const tag = tagOf(child)
      if (tag === 'td' || tag === 'th') {
        const cell = shallowCopy(child as Element, this.doc)
        cell.append(...this.inline(Array.from(child.childNodes)))
        out.append(cell)
      } else if (child.nodeType === Node.ELEMENT_NODE && !DROPPED.has(tag)) out.append(this.table(child as Element))
    }
    return out
  }

  // The blocks of a container: loose inline content becomes a paragraph, unknown containers give
  // way to their blocks, stray list items gather in a list.
  blocks(nodes: Node[]): Node[] {
    const out: Node[] = []
    let pending: Node[] = []
    let looseItems: Element | null = null
    const flush = () => {
      if (!isBlank(pending)) {
        const p = this.doc.createElement('p')
        p.append(...this.inline(pending))
        out.push(p)
      }
      pending = []
    }
    for (const node of nodes) {
      const tag = tagOf(node)
      if (tag !== 'li') looseItems = null
      if (node.nodeType !== Node.ELEMENT_NODE && node.nodeType !== Node.TEXT_NODE) continue
      if (isInline(node)) {
        pending.push(node)
        continue
      }
      if (DROPPED.has(tag)) continue
      flush()
      if (isEditorOwn(node)) out.push(node.cloneNode(true))
      else if (TEXT_BLOCKS.has(tag)) {
        const block = shallowCopy(node as Element, this.doc)
        block.append(...this.inline(Array.from(node.childNodes)))
        out.push(block)
      } else if (tag === 'pre') out.push(this.pre(node as Element))
      else if (LISTS.has(tag)) out.push(this.list(node as Element))
      else if (tag === 'table') out.push(this.table(node as Element))
      else if (tag === 'hr') out.push(this.doc.createElement('hr'))
      else if (tag === 'li') {
        if (!looseItems) {
          looseItems = this.doc.createElement('ul')
          out.push(looseItems)
        }
        const wrapper = this.doc.createElement('ul')
        wrapper.append(node.cloneNode(true))
        looseItems.append(...Array.from(this.list(wrapper).childNodes))
      } else out.push(...this.blocks(Array.from(node.childNodes)))
    }
    flush()
    return out
  }

  // A code block as the editor writes it: one code element with the text (its language class kept).
  private pre(el: Element): Element {
    const children = Array.from(el.childNodes).filter((n) => n.nodeType === Node.ELEMENT_NODE || (n.textContent ?? '') !== '')
    if (children.length === 1 && tagOf(children[0]) === 'code' && (children[0] as Element).children.length === 0) {
      return el.cloneNode(true) as Element
    }
    const pre = shallowCopy(el, this.doc)
    const code = this.doc.createElement('code')
    const inner = el.querySelector('code')
    const language = inner?.getAttribute('class')
    if (language) code.setAttribute('class', language)
    code.textContent = el.textContent ?? ''
    pre.append(code)
    return pre
  }
}

export function richTextIntake(html: string): string {
  const doc = new DOMParser().parseFromString(`<!doctype html><body>${html}</body>`, 'text/html')
  const box = doc.createElement('div')
  const blocks = new Intake(doc).blocks(Array.from(doc.body.childNodes))
  // The editor puts its first caret at the start of the document, which it cannot do inside a
  // table: an empty paragraph goes before a table that comes first, as the editor itself puts
  // one after every table.
  if (tagOf(blocks[0] ?? doc.createTextNode('')) === 'table') {
    const p = doc.createElement('p')
    p.append(doc.createElement('br'))
    blocks.unshift(p)
  }
  box.append(...blocks)
  return box.innerHTML
}
