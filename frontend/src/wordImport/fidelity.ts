// Word to rich text as the document looks: docx-preview lays the file out in a hidden host, and
// the laid-out elements are written back as plain document HTML that keeps colours, font sizes,
// alignment and emphasis.
import { renderAsync } from 'docx-preview'
import { sanitizeImported } from './cleanImportedHtml'
import { newImageStats, PictureStore } from './images'
import { charCount, readDocx, type ImportResult } from './importCommon'

export const FIDELITY_WARNING =
  '高保真管线（试点）：颜色/字号/对齐已保留；自动编号列表以缩进段落呈现，标题样式按 Word 样式名识别。'

const HEADING_CLASS = /heading([1-6])/i
const INLINE_STYLES = ['color', 'background-color', 'font-size'] as const
const IMG_STYLES = ['color', 'background-color', 'font-size', 'width', 'height'] as const

const escapeText = (s: string) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
const escapeAttr = (s: string) => s.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;')

// "12pt" becomes "16px": points are 4/3 of a CSS pixel.
export function ptToPx(value: string): string {
  return value.replace(/(-?\d*\.?\d+)pt\b/g, (_m, n: string) => `${Math.round((Number(n) * 4) / 3)}px`)
}

function declarations(el: Element, names: readonly string[], convert = (v: string) => v): string {
  const style = (el as HTMLElement).style
  if (!style) return ''
  return names
    .map((name) => [name, style.getPropertyValue(name)] as const)
    .filter(([, value]) => value)
    .map(([name, value]) => `${name}: ${convert(value)}`)
    .join('; ')
}

const styleAttr = (style: string) => (style ? ` style="${escapeAttr(style)}"` : '')

class FidelityWriter {
  constructor(readonly pictures: PictureStore) {}

  // data: pictures (docx-preview is asked for data URLs, typed application/octet-stream) are
  // stored like the other pipelines', typed by their bytes.
  private async pictureSource(src: string): Promise<string> {
    const m = /^data:([^;,]*)(;base64)?,(.*)$/s.exec(src)
    if (!m || !m[2]) return src
    return this.pictures.store(m[3], m[1] || 'image/png')
  }

  private async image(el: Element): Promise<string> {
    const src = await this.pictureSource(el.getAttribute('src') ?? '')
    const alt = el.getAttribute('alt')
    const style = declarations(el, IMG_STYLES, ptToPx)
    return `<img src="${escapeAttr(src)}"${alt ? ` alt="${escapeAttr(alt)}"` : ''}${styleAttr(style)}/>`
  }

  async inline(node: Node): Promise<string> {
    if (node.nodeType === Node.TEXT_NODE) return escapeText(node.textContent ?? '')
    if (node.nodeType !== Node.ELEMENT_NODE) return ''
    const el = node as Element
    const tag = el.tagName.toLowerCase()
    if (tag === 'br') return '<br>'
    if (tag === 'style' || tag === 'script') return ''
    if (tag === 'img') return this.image(el)
    const content = await this.inlineChildren(el)
    if (tag === 'a') {
      const href = el.getAttribute('href') ?? ''
      return href && !href.startsWith('#') ? `<a href="${escapeAttr(href)}" target="_blank">${content}</a>` : content
    }
    if (!content) return ''
    const style = (el as HTMLElement).style
    const weight = style?.fontWeight ?? ''
    const decoration = style?.textDecoration || style?.getPropertyValue('text-decoration-line') || ''
    const wrap =
      weight === 'bold' || /^[7-9]00$/.test(weight)
        ? 'strong'
        : style?.fontStyle === 'italic'
          ? 'em'
          : decoration.includes('line-through')
            ? 's'
            : decoration.includes('underline')
              ? 'u'
              : 'span'
    const kept = declarations(el, INLINE_STYLES)
    if (wrap === 'span' && !kept) return content
    return `<${wrap}${styleAttr(kept)}>${content}</${wrap}>`
  }

  private async inlineChildren(el: Element): Promise<string> {
    let out = ''
    for (const child of Array.from(el.childNodes)) out += await this.inline(child)
    return out
  }

  async block(node: Node): Promise<string> {
    if (node.nodeType === Node.TEXT_NODE) {
      const text = (node.textContent ?? '').trim()
      return text ? `<p>${escapeText(text)}</p>` : ''
    }
    if (node.nodeType !== Node.ELEMENT_NODE) return ''
    const el = node as Element
    const tag = el.tagName.toLowerCase()
    if (tag === 'style' || tag === 'script' || tag === 'br') return ''
    if (tag === 'hr') return '<hr/>'
    if (tag === 'img') return `<p>${await this.image(el)}</p>`
    if (tag === 'table') return this.table(el)
    const heading = HEADING_CLASS.exec(el.getAttribute('class') ?? '')
    if (heading || tag === 'p' || /^h[1-6]$/.test(tag)) {
      const content = await this.inlineChildren(el)
      const align = styleAttr(declarations(el, ['text-align']))
      if (!content.trim()) return `<p${align}><br></p>`
      const wrap = heading ? `h${heading[1]}` : 'p'
      return `<${wrap}${align}>${content}</${wrap}>`
    }
    return this.blocks(el)
  }

  async blocks(el: Node): Promise<string> {
    let out = ''
    for (const child of Array.from(el.childNodes)) out += await this.block(child)
    return out
  }

  private async cell(td: Element): Promise<string> {
    let content = ''
    for (const child of Array.from(td.childNodes)) {
      content +=
        child.nodeType === Node.ELEMENT_NODE && (child as Element).tagName === 'P'
          ? (await this.inlineChildren(child as Element)) + '<br>'
          : await this.block(child)
    }
    content = content.replace(/<br>$/, '') || '<br>'
    let spans = ''
    for (const name of ['colspan', 'rowspan']) {
      const n = Number(td.getAttribute(name))
      if (n > 1) spans += ` ${name}="${n}"`
    }
    return `<td${spans}>${content}</td>`
  }

  private async table(table: Element): Promise<string> {
    const rows = Array.from(table.children).flatMap((child) => {
      const tag = child.tagName.toLowerCase()
      if (tag === 'tr') return [child]
      if (tag === 'thead' || tag === 'tbody' || tag === 'tfoot') return Array.from(child.children).filter((r) => r.tagName === 'TR')
      return []
    })
    if (rows.length === 0) return ''
    let out = ''
    for (const row of rows) {
      const cells = Array.from(row.children).filter((c) => c.tagName === 'TD' || c.tagName === 'TH')
      if (cells.length === 0) continue
      let written = ''
      for (const cell of cells) written += await this.cell(cell)
      out += `<tr>${written}</tr>`
    }
    return `<table><tbody>${out}</tbody></table>`
  }
}

// Off-screen, so laying out a long document never moves or blocks what the user sees.
function hiddenHost(): HTMLElement {
  const host = document.createElement('div')
  host.setAttribute('aria-hidden', 'true')
  Object.assign(host.style, {
    position: 'fixed',
    left: '-99999px',
    top: '0',
    width: '860px',
    visibility: 'hidden',
    pointerEvents: 'none',
  })
  document.body.append(host)
  return host
}

export async function convertDocxFidelity(path: string): Promise<ImportResult> {
  const bytes = await readDocx(path)
  const host = hiddenHost()
  // The document's style sheet apart, so that its text is not counted as the document's.
  const styles = hiddenHost()
  try {
    await renderAsync(bytes, host, styles, {
      breakPages: false,
      renderHeaders: false,
      renderFooters: false,
      experimental: true,
      // Data URLs rather than blob: addresses, which the page may not fetch.
      useBase64URL: true,
    })
    const writer = new FidelityWriter(new PictureStore(path, newImageStats()))
    const html = await writer.blocks(host)
    return {
      output: sanitizeImported(html),
      textLength: charCount((host.textContent ?? '').replace(/\u200b/g, '').trim()),
      images: writer.pictures.stats,
      warnings: [FIDELITY_WARNING],
    }
  } finally {
    host.remove()
    styles.remove()
  }
}
