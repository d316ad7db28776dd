// Word to Markdown: mammoth turns the document into HTML (pictures stored or inlined on the
// way), the sanitiser drops unsafe links, and turndown with the GFM rules writes Markdown:
// tables as GFM tables, footnotes as GFM footnotes.
import { gfm } from '@joplin/turndown-plugin-gfm'
import mammoth from 'mammoth'
import TurndownService from 'turndown'
import { sanitizeImported } from './cleanImportedHtml'
import { newImageStats, PictureStore } from './images'
import { charCount, readDocx, type ImportResult, mammothInput, mammothWarnings } from './importCommon'

// mammoth writes a footnote reference as <sup><a href="#footnote-N" id="footnote-ref-N">[N]</a></sup>
// and the notes as <ol><li id="footnote-N"><p>text <a href="#footnote-ref-N">↑</a></p></li></ol>.
const NOTE_REF = /^#footnote-(\d+)$/
const NOTE_ITEM = /^footnote-(\d+)$/
const NOTE_BACK = /^#footnote-ref-\d+$/

function footnotes(service: TurndownService): void {
  service.addRule('footnoteReference', {
    filter: (node) => node.nodeName === 'SUP' && NOTE_REF.test(node.querySelector('a')?.getAttribute('href') ?? ''),
    replacement: (_content, node) => `[^${NOTE_REF.exec((node as Element).querySelector('a')!.getAttribute('href')!)![1]}]`,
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
      const n = NOTE_ITEM.exec((node as Element).id)![1]
      const text = content.trim().replace(/\n+/g, ' ')
      return `[^${n}]: ${text}\n`
    },
  })
}

export function markdownService(): TurndownService {
  const service = new TurndownService({ headingStyle: 'atx', codeBlockStyle: 'fenced', bulletListMarker: '-', emDelimiter: '*' })
  service.use(gfm)
  footnotes(service)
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
    convertImage: mammoth.images.imgElement(pictures.hook),
  })
  const body = markdownService().turndown(sanitizeImported(result.value)).trim()
  const markdown = await pictures.resolve(body ? body + '\n' : '')
  return {
    output: markdown,
    textLength: markdownTextLength(markdown),
    images: pictures.stats,
    warnings: mammothWarnings(result.messages),
  }
}
