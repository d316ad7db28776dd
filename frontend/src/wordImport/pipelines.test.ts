// @vitest-environment jsdom
// (DOMPurify fails open under happy-dom.)
import JSZip from 'jszip'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { vi } from 'vitest'
import { bombDocx, emfDocx, entityDocx, hostileDocxFiles, notesDocx, PNG_BYTES, reportDocx, scanDocx } from '@/testing/docxFixtures.mjs'
import { installFakeHost, serveAssets, type FakeHost } from '@/testing/fakeHost'
import { MAX_PREVIEW_BYTES } from '@/native/previewBytes'
import { pandocDocx } from '@/testing/pandocDocx'
import { cleanImportedHtml, isSafeImportedHref } from './cleanImportedHtml'
import { dataUrl, newImageStats, PictureStore, storedTypeOfBytes } from './images'
import { convertDocxFidelity } from './fidelity'
import { convertDocxSemantic } from './semantic'
import { convertDocxToMarkdown } from './toMarkdown'

vi.setConfig({ testTimeout: 60000, hookTimeout: 60000 })

let host: FakeHost
let fetchMock: ReturnType<typeof serveAssets>
beforeEach(async () => {
  host = installFakeHost({
    '/n/docs/report.docx': { binary: true, bytes: await reportDocx() },
    '/n/docs/scan.docx': { binary: true, bytes: await scanDocx() },
    '/n/docs/emf.docx': { binary: true, bytes: await emfDocx() },
    '/n/docs/notes.docx': { binary: true, bytes: await notesDocx() },
    '/n/docs/huge.docx': { binary: true, size: MAX_PREVIEW_BYTES + 1 },
    '/n/docs/entities.docx': { binary: true, bytes: await entityDocx() },
    '/n/docs/bomb.docx': { binary: true, bytes: await bombDocx() },
  })
  fetchMock = serveAssets(host)
})
afterEach(() => vi.unstubAllGlobals())

const storedPictures = () => [...host.files.keys()].filter((p) => p.startsWith('/n/docs/assets/img-'))
const KEPT = 'p h1 h2 h3 h4 h5 h6 ul ol li table tbody thead tr th td blockquote pre code strong b em i u s a img hr br'.split(' ')
const tagsOf = (html: string) => {
  const box = document.createElement('div')
  box.innerHTML = html
  return [...new Set(Array.from(box.querySelectorAll('*'), (e) => e.tagName.toLowerCase()))]
}

describe('Word to Markdown', () => {
  it('writes GFM tables and footnotes, stores pictures beside the Word file and drops script links', async () => {
    const result = await convertDocxToMarkdown('/n/docs/report.docx')
    const md = result.output
    expect(md).toMatch(/^# Report$/m)
    // A table without a header row: its first row becomes the header.
    expect(md).toContain('\n\n| a   | b   |\n| --- | --- |\n| c   |     |\n\n')
    expect(md).toMatch(/Red words\[\^1\]/)
    expect(md).toMatch(/^\[\^1\]: A note\.$/m)
    expect(md).toContain('[good link](https://example.org/)')
    expect(md).not.toMatch(/javascript/i)
    const ref = /!\[\]\((\.\/assets\/img-[0-9a-z]+\.png)\)/.exec(md)
    expect(ref).not.toBeNull()
    expect(storedPictures()).toEqual([`/n/docs/${ref![1].slice(2)}`])
    expect(result.images).toEqual({ saved: 1, inline: 0 })
    expect(result.textLength).toBe(md.replace(/!\[\]\([^)]*\)/g, '').replace(/\s/g, '').length)
  })

  it('writes notes as GFM footnotes, keeps quotes, code and nesting, and stores a picture once', async () => {
    const result = await convertDocxToMarkdown('/n/docs/notes.docx')
    const md = result.output
    expect(md).toMatch(/^Noted\[\^1\] twice\[\^e1\]$/m)
    expect(md).toMatch(/^\[\^1\]: Foot note\.\n\[\^e1\]: End note\.\n$/m)
    expect(md).not.toContain('↑')
    expect(md).toContain('\n\n> Quoted one.\n> \n> Quoted two.\n\n')
    expect(md).toContain('\n\n```\nlet a = 1\nlet b = 2\n```\n\n')
    expect(md).toContain('\n\n-   outer\n    -   inner\n\n')
    // Three places, one picture, one file; a later import of a Word file with it links it again.
    const refs = md.match(/\.\/assets\/img-[0-9a-z]+\.png/g)
    expect(refs).toHaveLength(3)
    expect(new Set(refs).size).toBe(1)
    expect(storedPictures()).toEqual([`/n/docs/${refs![0].slice(2)}`])
    expect(result.images).toEqual({ saved: 1, inline: 0 })
    const again = await convertDocxToMarkdown('/n/docs/report.docx')
    expect(again.output).toContain(`![](${refs![0]})`)
    expect(storedPictures()).toHaveLength(1)
  })

  it('counts no text for a scanned page', async () => {
    const result = await convertDocxToMarkdown('/n/docs/scan.docx')
    expect(result.textLength).toBe(0)
    expect(result.images.saved).toBe(1)
  })
})

describe('Word to rich text by structure', () => {
  it('keeps only plain document tags, safe links and stored pictures', async () => {
    const result = await convertDocxSemantic('/n/docs/report.docx')
    const html = result.output
    expect(tagsOf(html).filter((t) => !KEPT.includes(t))).toEqual([])
    expect(html).toContain('<h1>Report</h1>')
    expect(html).toContain('<a href="https://example.org/" target="_blank">good link</a>')
    expect(html).not.toMatch(/javascript/i)
    expect(html).toMatch(/<table><tbody><tr><td>a<\/td><td>b<\/td><\/tr><tr><td>c<\/td><td><br><\/td><\/tr><\/tbody><\/table>/)
    expect(html).toMatch(/<img src="\.\/assets\/img-[0-9a-z]+\.png">/)
    expect(result.images).toEqual({ saved: 1, inline: 0 })
  })

  it('keeps the paragraphs of a quote and the lines of code apart', async () => {
    const html = (await convertDocxSemantic('/n/docs/notes.docx')).output
    expect(html).toContain('<blockquote><p>Quoted one.</p><p>Quoted two.</p></blockquote><pre><code>let a = 1\nlet b = 2</code></pre>')
    expect(html).toContain('<ul><li>outer<ul><li>inner</li></ul></li></ul>')
  })

  it('inlines a picture whose type is not stored', async () => {
    const result = await convertDocxSemantic('/n/docs/emf.docx')
    expect(result.output).toMatch(/<img src="data:image\/x-emf;base64,[A-Za-z0-9+/=]+">/)
    expect(result.images).toEqual({ saved: 0, inline: 1 })
    expect(storedPictures()).toEqual([])
    expect(result.textLength).toBe(0)
    expect(result.warnings).toEqual(['Image of type image/x-emf is unlikely to display in web browsers'])
  })
})

describe('Word to rich text as it looks', () => {
  it('keeps colours, alignment, emphasis and headings, and stores pictures', async () => {
    const result = await convertDocxFidelity('/n/docs/report.docx')
    const html = result.output
    expect(html).toMatch(/<span style="color: (#ff0000|#FF0000|rgb\(255, 0, 0\))">Red words<\/span>/)
    expect(html).toMatch(/<p style="text-align: center"><strong>Centred<\/strong><\/p>/)
    expect(html).toMatch(/<h1[^>]*>Report<\/h1>/)
    expect(html).not.toMatch(/javascript/i)
    expect(html).toContain('good link')
    expect(html).toMatch(/<img src="\.\/assets\/img-[0-9a-z]+\.png"/)
    expect(result.images.saved).toBe(1)
    expect(result.warnings).toHaveLength(1)
    expect(document.body.children).toHaveLength(0) // the hidden host is gone
  })

  it('stores a picture whose name in the package declares no type, typed by its bytes', async () => {
    // Some writers store a picture under a name the package gives no content type for.
    const zip = await JSZip.loadAsync(await reportDocx())
    const media = Object.keys(zip.files).find((name) => name.startsWith('word/media/'))!
    const renamed = media.replace(/\.\w+$/, '.bin')
    zip.file(renamed, await zip.file(media)!.async('uint8array'))
    zip.remove(media)
    const rels = 'word/_rels/document.xml.rels'
    zip.file(rels, (await zip.file(rels)!.async('string')).replaceAll(media.slice('word/'.length), renamed.slice('word/'.length)))
    host.files.set('/n/docs/untyped.docx', { binary: true, bytes: await zip.generateAsync({ type: 'uint8array' }) })
    const result = await convertDocxFidelity('/n/docs/untyped.docx')
    expect(result.output).toMatch(/<img src="\.\/assets\/img-[0-9a-z]+\.png"/)
    expect(result.output).not.toContain('data:')
    expect(result.images).toEqual({ saved: 1, inline: 0 })
    expect(storedPictures()).toHaveLength(1)
  })
})

// A README as pandoc writes it to Word: links beside it, on the web and in the document, links
// of unsafe schemes, a quote, and headings with their bookmarks.
const README = `# Project

See [the guide](docs/guide.md), [the licence](../LICENSE), [setup](./setup.md#install) and [a section](#usage).

Also [the site](https://example.org/) and [mail](mailto:a@example.org).

Unsafe: [one](javascript:alert(1)), [two](data:text/html,x), [three](vbscript:x), [four](file:///etc/passwd).

> A quoted paragraph.
>
> And its second paragraph.

## Usage

Text under a heading.
`

describe('a Word file written by pandoc', () => {
  beforeEach(() => {
    host.files.set('/n/docs/readme.docx', { binary: true, bytes: pandocDocx(README) })
  })

  it('to Markdown keeps relative links as written, drops unsafe schemes and keeps the quote', async () => {
    const md = (await convertDocxToMarkdown('/n/docs/readme.docx')).output
    expect(md).toContain('See [the guide](docs/guide.md), [the licence](../LICENSE), [setup](./setup.md#install) and [a section](#usage).')
    expect(md).toContain('Also [the site](https://example.org/) and [mail](mailto:a@example.org).')
    expect(md).toContain('Unsafe: one, two, three, four.')
    expect(md).toContain('\n\n> A quoted paragraph.\n> \n> And its second paragraph.\n\n')
  })

  it('to rich text by structure has no paragraph of bookmarks before a heading', async () => {
    const box = document.createElement('div')
    box.innerHTML = (await convertDocxSemantic('/n/docs/readme.docx')).output
    expect([...box.childNodes].map((n) => n.nodeName.toLowerCase())).toEqual(['h1', 'p', 'p', 'p', 'blockquote', 'h2', 'p'])
    expect([...box.querySelectorAll('a[href]')].map((a) => a.getAttribute('href'))).toEqual([
      'docs/guide.md',
      '../LICENSE',
      './setup.md#install',
      '#usage',
      'https://example.org/',
      'mailto:a@example.org',
    ])
  })
})

describe('links of imported documents', () => {
  it.each([
    ['docs/guide.md', true],
    ['../LICENSE', true],
    ['./a b.md#x', true],
    ['notes/a:b.md', true],
    ['#usage', true],
    ['https://example.org/', true],
    ['mailto:a@example.org', true],
    ['javascript:alert(1)', false],
    [' JavaScript:alert(1)', false],
    ['java\nscript:alert(1)', false],
    ['\u0001javascript:alert(1)', false],
    ['data:text/html,x', false],
    ['vbscript:x', false],
    ['file:///etc/passwd', false],
    ['C:\\docs\\a.md', false],
  ])('%j is kept: %s', (href, kept) => {
    expect(isSafeImportedHref(href)).toBe(kept)
  })
})

describe('every pipeline', () => {
  it.each([
    ['md', convertDocxToMarkdown],
    ['semantic', convertDocxSemantic],
    ['fidelity', convertDocxFidelity],
  ])('%s refuses a Word file over 32 MiB without reading it', async (_name, convert) => {
    await expect(convert('/n/docs/huge.docx')).rejects.toThrow('docx too large')
    expect(fetchMock).not.toHaveBeenCalled()
  })

  it('fails on a file that is no Word document', async () => {
    host.files.set('/n/docs/fake.docx', { binary: true, bytes: new TextEncoder().encode('not a zip') })
    await expect(convertDocxToMarkdown('/n/docs/fake.docx')).rejects.toThrow()
  })
})

describe('cleanImportedHtml', () => {
  it.each([
    ['<div><span style="color:red">x</span></div>', 'x'],
    ['<ul><li><p>one</p><p>two</p></li></ul>', '<ul><li>one<br>two</li></ul>'],
    ['<table><tr><td colspan="2" rowspan="1" class="c"><p></p></td></tr></table>', '<table><tbody><tr><td colspan="2"><br></td></tr></tbody></table>'],
    ['<table><thead><tr><th>h</th></tr></thead></table>', '<table><tbody><tr><th>h</th></tr></tbody></table>'],
    ['<pre><b>a</b>\nb</pre>', '<pre><code>a\nb</code></pre>'],
    ['<a href="https://x/" class="k" onclick="y()">l</a>', '<a href="https://x/" target="_blank">l</a>'],
    ['<img src="./a.png" alt="" style="width: 10px; color: red; height: 5px" data-x="1">', '<img src="./a.png" style="width: 10px; height: 5px">'],
    ['<p>  </p>', '<p>  <br></p>'],
  ])('%s', (input, output) => {
    expect(cleanImportedHtml(input)).toBe(output)
  })
})

describe('inlined pictures', () => {
  it.each([
    ['image/x-emf', 'data:image/x-emf;base64,AA=='],
    ['', 'data:image/png;base64,AA=='],
    ['image/png" onerror="alert(1)', 'data:image/png;base64,AA=='],
  ])('content type %j', (type, url) => {
    expect(dataUrl(type, 'AA==')).toBe(url)
  })
})

describe('every import pipeline reads through the guarded archive', () => {
  const PIPELINES = [
    ['Markdown', convertDocxToMarkdown],
    ['semantic rich text', convertDocxSemantic],
    ['high-fidelity rich text', convertDocxFidelity],
  ] as const
  it.each(PIPELINES)('%s refuses entity declarations and a zip bomb with the import text', async (_name, convert) => {
    await expect(convert('/n/docs/entities.docx')).rejects.toThrow('该 Word 文件含有文档类型或实体声明（DTD），为安全起见未转换')
    await expect(convert('/n/docs/bomb.docx')).rejects.toThrow('该 Word 文件解压后过大（超过文件本身的 100 倍或 256 MB），为安全起见未转换')
  })

  it.each(PIPELINES)('%s refuses every hostile archive before the library reads it', async (_name, convert) => {
    const texts = { doctype: '该 Word 文件含有文档类型或实体声明（DTD），为安全起见未转换', mismatch: '该 Word 文件的目录与其中的内容不符，为安全起见未转换' }
    for (const [name, make, refusal] of await hostileDocxFiles()) {
      host.files.set(`/n/docs/${name}.docx`, { binary: true, bytes: await make() })
      await expect(convert(`/n/docs/${name}.docx`), name).rejects.toThrow(texts[refusal])
    }
  })
})

describe('pictures typed by their bytes', () => {
  const bytes = (text: string, head: number[] = []) => Uint8Array.from([...head, ...Array.from(text, (c) => c.charCodeAt(0))])
  it.each([
    ['png', bytes('', [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0])],
    ['jpeg', bytes('JFIF', [0xff, 0xd8, 0xff, 0xe0])],
    ['gif', bytes('GIF89a....')],
    ['webp', bytes('RIFF\0\0\0\0WEBPVP8 ')],
    ['bmp', bytes('BM' + '\0'.repeat(24))],
    ['svg', bytes('<?xml version="1.0"?>\n<!-- drawn -->\n<svg xmlns="http://www.w3.org/2000/svg"/>')],
    [null, bytes('<html><svg/></html>')],
    [null, bytes('\u0001\0\0\0 EMF')],
  ])('%s', (type, data) => {
    expect(storedTypeOfBytes(data)?.type ?? null).toBe(type)
  })

  it('stores a picture labelled application/octet-stream as what its bytes are', async () => {
    const store = new PictureStore('/n/docs/report.docx', newImageStats())
    const base64 = btoa(String.fromCharCode(...PNG_BYTES))
    expect(await store.store(base64, 'application/octet-stream')).toMatch(/^\.\/assets\/img-[0-9a-z]+\.png$/)
    expect(store.stats).toEqual({ saved: 1, inline: 0 })
    expect(storedPictures()).toHaveLength(1)
  })
})
