// Word to Markdown: mammoth turns the document into HTML (pictures stored or inlined on the
// way, quotes and code by their Word styles), the sanitiser drops unsafe links, and turndown
// with the GFM rules writes Markdown: tables as GFM tables, footnotes and endnotes as GFM
// footnotes.
import { gfm } from '@joplin/turndown-plugin-gfm'
import mammoth from 'mammoth'
import TurndownService from 'turndown'
import { sanitizeImportedBody } from './cleanImportedHtml'
import { newImageStats, PictureStore } from './images'
import { charCount, readDocx, type ImportResult, mammothInput, mammothWarnings, WORD_STYLE_MAP } from './importCommon'

// mammoth writes a note reference as <sup><a href="#footnote-N" id="footnote-ref-N">[N]</a></sup>
// (endnote-N for an endnote) and the notes, footnotes and endnotes together, as
// <ol><li id="footnote-N"><p>text <a href="#footnote-ref-N">↑</a></p></li></ol>. They become GFM
// footnotes: a footnote keeps its number as its label, an endnote is labelled "eN".
const NOTE_REF = /^#(foot|end)note-(\d+)$/
const NOTE_ITEM = /^(foot|end)note-(\d+)$/
const NOTE_BACK = /^#(foot|end)note-ref-\d+$/

const noteLabel = (kind: string, n: string) => (kind === 'end' ? `e${n}` : n)

function footnotes(service: TurndownService): void {
  service.addRule('footnoteReference', {
    filter: (node) => node.nodeName === 'SUP' && NOTE_REF.test(node.querySelector('a')?.getAttribute('href') ?? ''),
    replacement: (_content, node) => {
      const [, kind, n] = NOTE_REF.exec((node as Element).querySelector('a')!.getAttribute('href')!)!
      return `[^${noteLabel(kind, n)}]`
    },
  })
  service.addRule('footnoteBackLink', {
    filter: (node) => node.nodeName === 'A' && NOTE_BACK.test(node.getAttribute('href') ?? ''),
    replacement: () => '',
  })
  service.addRule('footnoteList', {
    filter: (node) =>
      node.nodeName === 'OL' &&
      node.children.length > 0 &&
      Array.from(node.children).every((li) => li.nodeName === 'LI' && NOTE_ITEM.test(li.id)),
    replacement: (content) => `\n\n${content}\n\n`,
  })
  service.addRule('footnoteItem', {
    filter: (node) => node.nodeName === 'LI' && NOTE_ITEM.test(node.id),
    replacement: (content, node) => {
      const [, kind, n] = NOTE_ITEM.exec((node as Element).id)!
      const text = content.trim().replace(/\n+/g, ' ')
      return `[^${noteLabel(kind, n)}]: ${text}\n`
    },
  })
}

// mammoth writes a code paragraph as <pre> with the text alone; turndown fences only <pre><code>.
function codeParagraphs(service: TurndownService): void {
  service.addRule('preformatted', {
    filter: (node) => node.nodeName === 'PRE' && node.firstElementChild?.nodeName !== 'CODE',
    replacement: (_content, node) => {
      const code = (node.textContent ?? '').replace(/\n$/, '')
      const longest = Math.max(2, ...(code.match(/`+/g) ?? []).map((run) => run.length))
      const fence = '`'.repeat(longest + 1)
      return `\n\n${fence}\n${code}\n${fence}\n\n`
    },
  })
}

// A Word table often marks no header row; GFM needs one, and an empty one would add a row of
// blank cells: the first row becomes the header.
export function firstRowsAsHeaders(body: Element): void {
  for (const table of Array.from(body.querySelectorAll('table'))) {
    const rows = Array.from(table.querySelectorAll('tr')).filter((tr) => tr.closest('table') === table)
    if (rows.length === 0 || table.querySelector(':scope > thead') || rows[0].querySelector(':scope > th')) continue
    for (const td of Array.from(rows[0].querySelectorAll(':scope > td'))) {
      const th = body.ownerDocument.createElement('th')
      for (const a of Array.from(td.attributes)) th.setAttribute(a.name, a.value)
      th.append(...Array.from(td.childNodes))
      td.replaceWith(th)
    }
  }
}

export function markdownService(): TurndownService {
  const service = new TurndownService({ headingStyle: 'atx', codeBlockStyle: 'fenced', bulletListMarker: '-', emDelimiter: '*' })
  service.use(gfm)
  footnotes(service)
  codeParagraphs(service)
  return service
}

// Everything but picture references and white space.
export function markdownTextLength(markdown: string): number {
  return charCount(markdown.replace(/!\[[^\]]*\]\([^)]*\)/g, '').replace(/\s+/g, ''))
}

export async function convertDocxToMarkdown(path: string): Promise<ImportResult> {
  const bytes = await readDocx(path)
  const pictures = new PictureStore(path, newImageStats())
  const result = await mammoth.convertToHtml(mammothInput(bytes), {
    styleMap: WORD_STYLE_MAP,
    convertImage: mammoth.images.imgElement(pictures.hook),
  })
  // One parse of the HTML: the sanitiser's elements go to turndown as they are.
  const html = sanitizeImportedBody(result.value)
  firstRowsAsHeaders(html)
  const body = markdownService().turndown(html).trim()
  const markdown = await pictures.resolve(body ? body + '\n' : '')
  return {
    output: markdown,
    textLength: markdownTextLength(markdown),
    images: pictures.stats,
    warnings: mammothWarnings(result.messages),
  }
}
