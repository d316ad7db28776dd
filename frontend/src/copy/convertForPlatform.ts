// Rewrites a document's rendered HTML into the restricted, inline-styled form that the article
// editors of the two publishing targets keep, plus a plain-text rendering of it.
import { texFromFormula } from '@/export/tex'
import {
  MATH_BLOCK_STYLE,
  PLACEHOLDER_STYLE,
  TARGET_STYLES,
  WECHAT_CODE_SECTION_STYLE,
  WECHAT_CODE_TEXT_STYLE,
  WECHAT_ROOT_STYLE,
  WECHAT_TABLE_WRAPPER_STYLE,
  wechatListItemStyle,
  zhihuLanguage,
  type CopyTarget,
} from './platformStyles'

export interface ConvertResult {
  html: string
  text: string
  // Local pictures replaced by placeholders, diagrams written as source, formulas written as TeX.
  droppedImages: number
  chartSources: number
  mathSources: number
}

const TOOL_CLASS = /mermaid-action|mermaid-copy|mermaid-zoom|copy-button|footnote-backref/i
const BLOCK_TAGS = new Set(
  'ADDRESS ARTICLE ASIDE BLOCKQUOTE DD DETAILS DIV DL DT FIELDSET FIGCAPTION FIGURE FOOTER H1 H2 H3 H4 H5 H6 HEADER MAIN NAV OL P PRE SECTION TABLE TBODY TFOOT THEAD UL'.split(
    ' ',
  ),
)
const LANGUAGE_CLASS = /^language-[A-Za-z0-9_+#.-]+$/
const LANGUAGE_IN_CLASS = /language-([A-Za-z0-9_+#.-]+)/
const KEPT_ATTRIBUTES = new Set(['href', 'src', 'alt', 'title', 'colspan', 'rowspan', 'start'])
const KEPT_CLASSES = new Set(['tv-img-placeholder', 'tv-math-block'])
const REMOVED = 'script, style, link, meta, base, iframe, object, embed, form, button, select, textarea, svg'
const NBSP = '\u00a0'

const isBlock = (node: Node | null): boolean => node instanceof Element && BLOCK_TAGS.has(node.tagName)
const isWhiteBlock = (node: Node | null): boolean => isBlock(node) || (node instanceof Element && node.tagName === 'HR')
const classOf = (el: Element): string => el.getAttribute('class') ?? ''
const hasToolClass = (el: Element): boolean => TOOL_CLASS.test(classOf(el))

function unwrap(el: Element): void {
  el.replaceWith(...Array.from(el.childNodes))
}

function renamed(el: Element, tag: string): Element {
  const next = el.ownerDocument.createElement(tag)
  for (const attr of Array.from(el.attributes)) next.setAttribute(attr.name, attr.value)
  next.append(...Array.from(el.childNodes))
  el.replaceWith(next)
  return next
}

function textAlignOf(el: Element): string | null {
  const match = /text-align\s*:\s*(left|center|right)\b/i.exec(el.getAttribute('style') ?? '')
  return match ? match[1].toLowerCase() : null
}

// ---- steps shared by both targets -----------------------------------------------------------

function convertDiagrams(body: HTMLElement): number {
  const found = Array.from(body.querySelectorAll('[class]')).filter(
    (el) => classOf(el).includes('mermaid') && !hasToolClass(el) && !el.closest('svg'),
  )
  const set = new Set(found)
  let count = 0
  for (const el of found) {
    let inside = false
    for (let up = el.parentElement; up && !inside; up = up.parentElement) inside = set.has(up)
    if (inside) continue
    const doc = el.ownerDocument
    const source = (el.getAttribute('data-content') ?? (el.querySelector('svg') ? '' : el.textContent ?? '')).trim()
    const pre = doc.createElement('pre')
    if (source) {
      const code = doc.createElement('code')
      code.className = 'language-mermaid'
      code.textContent = source
      pre.appendChild(code)
      count++
    } else pre.textContent = '〔图表〕'
    el.replaceWith(pre)
  }
  return count
}

function convertFormulas(body: HTMLElement, target: CopyTarget): number {
  let count = 0
  for (const el of Array.from(body.querySelectorAll('.katex'))) {
    if (!el.isConnected) continue
    const formula = el.closest('.katex-display') ?? el
    const display = formula.classList.contains('katex-display')
    const own = (formula.textContent ?? '').trim()
    let replaced: Element = formula
    for (let up = replaced.parentElement; up && up !== body; up = up.parentElement) {
      const climbable = up.tagName === 'SPAN' || (display && up.tagName === 'P')
      if (!climbable || (up.textContent ?? '').trim() !== own) break
      replaced = up
    }
    const tex = texFromFormula(formula) || texFromFormula(el)
    if (!tex) {
      replaced.remove()
      continue
    }
    count++
    const doc = body.ownerDocument
    if (target === 'wechat') {
      const code = doc.createElement('code')
      code.textContent = tex
      if (display) {
        const p = doc.createElement('p')
        p.className = 'tv-math-block'
        p.appendChild(code)
        replaced.replaceWith(p)
      } else replaced.replaceWith(code)
    } else if (display) {
      const p = doc.createElement('p')
      p.textContent = `$$${tex}$$`
      replaced.replaceWith(p)
    } else replaced.replaceWith(doc.createTextNode(`$${tex}$`))
  }
  return count
}

function removeCodeChrome(body: HTMLElement): void {
  for (const el of Array.from(
    body.querySelectorAll('summary, .md-editor-code-head, .md-editor-code-flag, .md-editor-code-action, .md-editor-collapse-tips'),
  )) {
    el.remove()
  }
  for (const el of Array.from(body.querySelectorAll('details, .md-editor-code'))) unwrap(el)
}

function reduceCodeBlocks(body: HTMLElement): void {
  for (const pre of Array.from(body.querySelectorAll('pre'))) {
    const inner = pre.querySelector('code')
    const raw = (inner ?? pre).textContent ?? ''
    const text = raw.replace(/\r\n?/g, '\n').replace(/^\n+|\n+$/g, '')
    const lang = LANGUAGE_IN_CLASS.exec(inner ? classOf(inner) : '')?.[1] ?? LANGUAGE_IN_CLASS.exec(classOf(pre))?.[1]
    const code = pre.ownerDocument.createElement('code')
    if (lang) code.className = `language-${lang}`
    code.textContent = text
    pre.replaceChildren(code)
  }
}

function convertCheckboxes(body: HTMLElement): void {
  for (const box of Array.from(body.querySelectorAll('input'))) {
    if ((box.getAttribute('type') ?? '').toLowerCase() !== 'checkbox') continue
    const mark = box.hasAttribute('checked') || (box as HTMLInputElement).checked ? '☑' : '☐'
    const next = box.nextSibling
    const spaced = next?.nodeType === Node.TEXT_NODE && /^\s/.test(next.nodeValue ?? '')
    box.replaceWith(body.ownerDocument.createTextNode(spaced ? mark : `${mark} `))
  }
}

function replaceLocalPictures(body: HTMLElement): number {
  let count = 0
  for (const img of Array.from(body.querySelectorAll('img'))) {
    const src = (img.getAttribute('src') ?? '').trim()
    if (/^(https?:|data:)/i.test(src)) continue
    const alt = img.getAttribute('alt') ?? ''
    const span = body.ownerDocument.createElement('span')
    span.className = 'tv-img-placeholder'
    span.textContent = alt ? `〔图片：${alt}〕` : '〔图片〕'
    const figure = img.closest('figure')
    const whole = figure && figure.querySelectorAll('img').length === 1 && !figure.querySelector('figcaption')
    ;(whole ? figure : img).replaceWith(span)
    count++
  }
  return count
}

function removeUnwanted(body: HTMLElement): void {
  for (const el of Array.from(body.querySelectorAll(REMOVED))) el.remove()
  for (const el of Array.from(body.querySelectorAll('[class]'))) if (el.isConnected && hasToolClass(el)) el.remove()
}

function removeEmpty(body: HTMLElement): void {
  const doc = body.ownerDocument
  const comments = doc.createTreeWalker(body, NodeFilter.SHOW_COMMENT)
  const found: Node[] = []
  for (let n = comments.nextNode(); n; n = comments.nextNode()) found.push(n)
  for (const n of found) n.parentNode?.removeChild(n)
  // Deepest first, so a paragraph left empty by its removed span goes too.
  for (const el of Array.from(body.querySelectorAll('p, div, span, li')).reverse()) {
    if (el.children.length === 0 && (el.textContent ?? '').trim() === '') el.remove()
  }
  for (const n of Array.from(body.childNodes)) {
    if (n.nodeType === Node.TEXT_NODE && (n.nodeValue ?? '').trim() === '') n.remove()
  }
}

function filterAttributes(body: HTMLElement): void {
  for (const el of Array.from(body.querySelectorAll('*'))) {
    const cls = classOf(el).trim()
    const align = el.tagName === 'TH' || el.tagName === 'TD' ? textAlignOf(el) : null
    for (const attr of Array.from(el.attributes)) if (!KEPT_ATTRIBUTES.has(attr.name)) el.removeAttribute(attr.name)
    if (LANGUAGE_CLASS.test(cls) || KEPT_CLASSES.has(cls)) el.setAttribute('class', cls)
    if (align) el.setAttribute('style', `text-align:${align};`)
  }
}

function applyStyles(body: HTMLElement, target: CopyTarget): void {
  const styles = TARGET_STYLES[target]
  for (const el of Array.from(body.querySelectorAll('*'))) {
    const tag = el.tagName.toLowerCase()
    if (tag === 'code') {
      el.setAttribute('style', el.parentElement?.tagName === 'PRE' ? styles.codeInPre : styles.inlineCode)
    } else if (el.classList.contains('tv-img-placeholder')) el.setAttribute('style', PLACEHOLDER_STYLE)
    else if (el.classList.contains('tv-math-block')) el.setAttribute('style', MATH_BLOCK_STYLE)
    else if (styles.tags[tag]) {
      const align = textAlignOf(el)
      el.setAttribute('style', styles.tags[tag] + (align ? `text-align:${align};` : ''))
    }
  }
  for (const p of Array.from(body.querySelectorAll('p'))) {
    if (p.classList.contains('tv-math-block')) continue
    if (p.closest('blockquote')) p.setAttribute('style', styles.pInBlockquote)
    else if (p.closest('li')) p.setAttribute('style', styles.pInLi)
  }
}

// ---- zhihu ----------------------------------------------------------------------------------

function hasContent(el: Element): boolean {
  return (el.textContent ?? '').trim() !== '' || !!el.querySelector('img, table')
}

function listStart(list: Element): number {
  const start = parseInt(list.getAttribute('start') ?? '', 10)
  return Number.isFinite(start) ? start : 1
}

// A list whose items hold code blocks becomes lists around the code blocks, numbered on.
function splitListsAroundCode(body: HTMLElement): void {
  const lists = Array.from(body.querySelectorAll('ul, ol')).filter((l) => !l.parentElement?.closest('ul, ol'))
  for (const list of lists) {
    const items = Array.from(list.children).filter((c) => c.tagName === 'LI')
    if (!items.some((li) => li.querySelector('pre'))) continue
    const ordered = list.tagName === 'OL'
    const start = listStart(list)
    const out: Element[] = []
    const cloneFrom = (index: number): Element => {
      const clone = list.cloneNode(false) as Element
      if (ordered) clone.setAttribute('start', String(start + index))
      out.push(clone)
      return clone
    }
    let group: Element | null = null
    items.forEach((li, index) => {
      const pres = Array.from(li.querySelectorAll('pre'))
      if (pres.length === 0) {
        ;(group ??= cloneFrom(index)).appendChild(li)
        return
      }
      for (const pre of pres) pre.remove()
      for (const n of Array.from(li.childNodes)) {
        const blank = n.nodeType === Node.TEXT_NODE && (n.nodeValue ?? '').trim() === ''
        if (blank && (isBlock(n.previousSibling) || isBlock(n.nextSibling))) n.remove()
      }
      group = null
      if (hasContent(li)) cloneFrom(index).appendChild(li)
      out.push(...pres)
    })
    for (const el of out) {
      if (el.tagName !== 'UL' && el.tagName !== 'OL') continue
      for (const li of Array.from(el.children)) if (li.tagName === 'LI' && !hasContent(li)) li.remove()
    }
    list.replaceWith(...out.filter((el) => (el.tagName !== 'UL' && el.tagName !== 'OL') || el.querySelector(':scope > li')))
  }
}

function zhihuTables(body: HTMLElement): void {
  for (const figure of Array.from(body.querySelectorAll('figure'))) if (figure.querySelector('table')) unwrap(figure)
  const doc = body.ownerDocument
  for (const table of Array.from(body.querySelectorAll('table'))) {
    let tbody = Array.from(table.children).find((c) => c.tagName === 'TBODY')
    if (!tbody) {
      tbody = doc.createElement('tbody')
      table.appendChild(tbody)
    }
    for (const tr of Array.from(table.children)) if (tr.tagName === 'TR') tbody.appendChild(tr)
    const heads = Array.from(table.children).filter((c) => c.tagName === 'THEAD')
    const headRows: Element[] = []
    for (const head of heads) {
      for (const td of Array.from(head.querySelectorAll('td'))) renamed(td, 'th')
      headRows.push(...Array.from(head.children).filter((c) => c.tagName === 'TR'))
      head.remove()
    }
    tbody.prepend(...headRows)
    table.setAttribute('data-draft-node', 'block')
    table.setAttribute('data-draft-type', 'table')
    table.setAttribute('data-size', 'normal')
    table.setAttribute('data-row-style', 'normal')
  }
}

function toZhihu(body: HTMLElement): void {
  for (const pre of Array.from(body.querySelectorAll('pre'))) {
    const code = pre.querySelector('code')
    const lang = LANGUAGE_IN_CLASS.exec(code ? classOf(code) : '')?.[1]
    pre.setAttribute('lang', lang ? zhihuLanguage(lang) : 'text')
    pre.textContent = pre.textContent ?? ''
  }
  splitListsAroundCode(body)
  zhihuTables(body)
  applyStyles(body, 'zhihu')
  for (const h1 of Array.from(body.querySelectorAll('h1'))) renamed(h1, 'h2')
}

// ---- wechat ---------------------------------------------------------------------------------

function wechatCodeSections(body: HTMLElement): void {
  const doc = body.ownerDocument
  for (const pre of Array.from(body.querySelectorAll('pre'))) {
    const section = doc.createElement('section')
    section.className = 'tv-code'
    section.setAttribute('style', WECHAT_CODE_SECTION_STYLE)
    const span = doc.createElement('span')
    span.setAttribute('style', WECHAT_CODE_TEXT_STYLE)
    const lines = (pre.textContent ?? '').replace(/\n+$/, '').split('\n')
    lines.forEach((line, i) => {
      if (i > 0) span.appendChild(doc.createElement('br'))
      span.appendChild(doc.createTextNode(line.replace(/\t/g, NBSP + NBSP).replace(/ /g, NBSP)))
    })
    section.appendChild(span)
    pre.replaceWith(section)
  }
}

// Runs of white space become one blank; blanks at an edge next to a block, another blank or
// nothing go.
export function normaliseWhiteSpace(root: Element): void {
  const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_TEXT)
  const nodes: Text[] = []
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (!n.parentElement?.closest('section.tv-code')) nodes.push(n as Text)
  }
  for (const node of nodes) {
    let text = node.data.replace(/[ \t\n\f\r]+/g, ' ')
    const before = node.previousSibling
    const after = node.nextSibling
    const edge = (sib: ChildNode | null, end: 'start' | 'end') =>
      !sib ||
      isWhiteBlock(sib) ||
      (sib.nodeType === Node.TEXT_NODE && (end === 'start' ? /\s$/ : /^\s/).test(sib.nodeValue ?? ''))
    if (text.startsWith(' ') && edge(before, 'start')) text = text.slice(1)
    if (text.endsWith(' ') && edge(after, 'end')) text = text.slice(0, -1)
    if (text) node.data = text
    else node.remove()
  }
}

function flattenList(list: Element, depth: number): Element[] {
  const doc = list.ownerDocument
  const ordered = list.tagName === 'OL'
  let number = listStart(list)
  const out: Element[] = []
  for (const li of Array.from(list.children)) {
    if (li.tagName !== 'LI') continue
    const nested = Array.from(li.children).filter((c) => c.tagName === 'UL' || c.tagName === 'OL')
    for (const n of nested) n.remove()
    const paragraphs = Array.from(li.children).filter((c) => c.tagName === 'P' && !c.classList.contains('tv-math-block'))
    paragraphs.forEach((p, i) => {
      if (i > 0) p.before(doc.createElement('br'))
      unwrap(p)
    })
    const block = Array.from(li.children).some((c) => isBlock(c))
    const item = doc.createElement(block ? 'section' : 'p')
    const text = (li.textContent ?? '').trim()
    const marker = text.startsWith('☑') || text.startsWith('☐') ? '' : ordered ? `${number}.` : '•'
    item.setAttribute('style', wechatListItemStyle(depth, marker !== ''))
    if (marker) item.appendChild(doc.createTextNode(`${marker} `))
    item.append(...Array.from(li.childNodes))
    normaliseWhiteSpace(item)
    out.push(item)
    for (const n of nested) out.push(...flattenList(n, depth + 1))
    number++
  }
  return out
}

function toWechat(body: HTMLElement): void {
  applyStyles(body, 'wechat')
  wechatCodeSections(body)
  for (const h of Array.from(body.querySelectorAll('h1, h2, h3, h4, h5, h6'))) renamed(h, 'p')
  for (const code of Array.from(body.querySelectorAll('code'))) renamed(code, 'span')
  for (const list of Array.from(body.querySelectorAll('ul, ol'))) {
    if (!list.isConnected || list.parentElement?.closest('ul, ol')) continue
    list.replaceWith(...flattenList(list, 0))
  }
  for (const quote of Array.from(body.querySelectorAll('blockquote'))) renamed(quote, 'section')
  for (const figure of Array.from(body.querySelectorAll('figure'))) unwrap(figure)
  for (const table of Array.from(body.querySelectorAll('table'))) {
    const wrapper = body.ownerDocument.createElement('section')
    wrapper.setAttribute('style', WECHAT_TABLE_WRAPPER_STYLE)
    table.replaceWith(wrapper)
    wrapper.appendChild(table)
  }
}

// ---- plain text -----------------------------------------------------------------------------

function rawCode(node: Node): string {
  if (node.nodeType === Node.TEXT_NODE) return node.nodeValue ?? ''
  if (node instanceof Element && node.tagName === 'BR') return '\n'
  return Array.from(node.childNodes).map(rawCode).join('')
}

function plainOf(node: Node): string {
  if (node.nodeType === Node.TEXT_NODE) {
    const text = node.nodeValue ?? ''
    return node.parentElement?.closest('pre') ? text : text.replace(/[ \t\n\f\r]+/g, ' ')
  }
  if (!(node instanceof Element)) return ''
  const inner = () => Array.from(node.childNodes).map(plainOf).join('')
  const tag = node.tagName
  if (tag === 'BR') return '\n'
  if (tag === 'HR') return '\n\n'
  if (tag === 'IMG') {
    const alt = node.getAttribute('alt')
    return alt ? `[${alt}]` : ''
  }
  if (tag === 'PRE' || (tag === 'SECTION' && node.classList.contains('tv-code'))) {
    return `\n\n${rawCode(node).replace(/^\n+|\n+$/g, '')}\n\n`
  }
  if (tag === 'TR') {
    const cells = Array.from(node.children).filter((c) => c.tagName === 'TD' || c.tagName === 'TH')
    return '\n' + cells.map((c) => plainOf(c).trim()).join(' | ')
  }
  if (tag === 'LI') return `\n- ${inner().trim()}`
  if (BLOCK_TAGS.has(tag)) return `\n\n${inner().trim()}\n\n`
  return inner()
}

export function plainText(body: Element): string {
  return plainOf(body)
    .replaceAll(NBSP, ' ')
    .replace(/[ \t]+\n/g, '\n')
    .replace(/\n{3,}/g, '\n\n')
    .trim()
}

// ---- the conversion -------------------------------------------------------------------------

export function convertForPlatform(html: string, target: CopyTarget): ConvertResult {
  const doc = new DOMParser().parseFromString(`<!doctype html><body>${html}</body>`, 'text/html')
  const body = doc.body
  for (const el of Array.from(body.querySelectorAll('.md-editor-preview-wrapper, .md-editor-preview, article'))) unwrap(el)
  const chartSources = convertDiagrams(body)
  const mathSources = convertFormulas(body, target)
  removeCodeChrome(body)
  reduceCodeBlocks(body)
  convertCheckboxes(body)
  const droppedImages = replaceLocalPictures(body)
  removeUnwanted(body)
  removeEmpty(body)
  filterAttributes(body)
  if (target === 'zhihu') toZhihu(body)
  else toWechat(body)
  const text = plainText(body)
  let out: string
  if (target === 'wechat') {
    const root = doc.createElement('section')
    root.setAttribute('style', WECHAT_ROOT_STYLE)
    root.append(...Array.from(body.childNodes))
    out = root.outerHTML
  } else out = body.innerHTML
  return { html: out.trim(), text, droppedImages, chartSources, mathSources }
}
