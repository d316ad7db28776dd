// @vitest-environment jsdom
import JSZip from 'jszip'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { bytesToDataUrl } from '../docxAssets'
import { svgBytesToPng } from './docxImagefy'
import type { DocxOptions } from './htmlToDocx'
import { mdToDocxCommunity, type CommunityServices } from './mdToDocxCommunity'

const OPTS: DocxOptions = { fontZh: '等线', fontEn: 'Calibri', fontSize: 11 }
// A 3 x 2 PNG header: enough for the size reader and the Word file.
const PNG = Uint8Array.from([137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82, 0, 0, 0, 3, 0, 0, 0, 2, 8, 6, 0, 0, 0])
const PNG_URL = bytesToDataUrl(PNG, 'png')
// The same header for another size.
function pngOf(width: number, height: number): Uint8Array<ArrayBuffer> {
  const b = PNG.slice()
  new DataView(b.buffer).setUint32(16, width)
  new DataView(b.buffer).setUint32(20, height)
  return b
}
// A JPEG with no frame header: its size cannot be read.
const JPEG_UNSIZED = Uint8Array.from([0xff, 0xd8, 0xff, 0xd9])
const SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="120" height="60"><rect width="120" height="60"/></svg>'
const EMU_PER_PX = 9525

// The canvas that turns SVG into PNG does not exist under jsdom: the conversion answers a fixed
// PNG, or nothing when a test says so.
vi.mock('./docxImagefy', async (original) => ({
  ...(await original<typeof import('./docxImagefy')>()),
  svgBytesToPng: vi.fn(async () => PNG),
}))

// jsdom's Blob has no arrayBuffer(); its FileReader reads it.
function blobBytes(blob: Blob): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader()
    reader.onload = () => resolve(reader.result as ArrayBuffer)
    reader.onerror = () => reject(reader.error)
    reader.readAsArrayBuffer(blob)
  })
}

async function unpack(md: string, folder: string | null = '/n/docs', services: CommunityServices = {}, opts = OPTS) {
  const result = await mdToDocxCommunity(md, opts, folder, services)
  const zip = await JSZip.loadAsync(await blobBytes(result.blob))
  const read = async (name: string) => (await zip.file(name)?.async('string')) ?? ''
  const media = Object.keys(zip.files).filter((n) => n.startsWith('word/media/'))
  return { result, document: await read('word/document.xml'), styles: await read('word/styles.xml'), media }
}

const paragraphs = (xml: string) => xml.match(/<w:p>.*?<\/w:p>|<w:p [^>]*>.*?<\/w:p>/gs) ?? []
const texts = (xml: string) => [...xml.matchAll(/<w:t(?: [^>]*)?>([^<]*)<\/w:t>/g)].map((m) => m[1])
const styleOf = (p: string) => /<w:pStyle w:val="([^"]+)"/.exec(p)?.[1] ?? ''


// Serves the local-file endpoint from a table of paths; anything else is missing.
function serve(files: Record<string, Uint8Array<ArrayBuffer> | string>) {
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string) => {
      const path = decodeURIComponent(String(url).replace(/^asset:\/\/localhost/, ''))
      const body = files[path]
      return body === undefined ? new Response(null, { status: 404 }) : new Response(body)
    }),
  )
}

const extents = (xml: string) => [...xml.matchAll(/<wp:extent cx="(\d+)" cy="(\d+)"/g)].map((m) => [Number(m[1]) / EMU_PER_PX, Number(m[2]) / EMU_PER_PX])

beforeEach(() => vi.mocked(svgBytesToPng).mockImplementation(async () => PNG))
afterEach(() => vi.unstubAllGlobals())

describe('community Word builder', () => {
  it('writes headings as heading paragraphs, a GFM table with a repeated shaded header, and code lines', async () => {
    const md = '# Top\n\n## Second\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```text\nfirst\n\nlast\n```\n\n1. one\n   - nested\n'
    const { document, result } = await unpack(md)
    const ps = paragraphs(document)
    expect(ps.filter((p) => styleOf(p).startsWith('Heading')).map((p) => [styleOf(p), texts(p).join('')])).toEqual([
      ['Heading1', 'Top'],
      ['Heading2', 'Second'],
    ])
    const rows = document.match(/<w:tr>.*?<\/w:tr>/gs)!
    expect(rows.map((r) => texts(r))).toEqual([['a', 'b'], ['1', '2']])
    expect(rows[0]).toContain('<w:tblHeader/>')
    expect(rows[0]).toContain('w:fill="EEF2F5"')
    expect(rows[1]).not.toContain('w:fill=')
    const code = ps.find((p) => styleOf(p) === 'blockCode')!
    expect(texts(code)).toEqual(['first', ' ', 'last'])
    expect(code.match(/<w:br\/>/g)).toHaveLength(2)
    // One numbering entry per list paragraph, the nested one a level deeper.
    const listed = ps.filter((p) => styleOf(p) === 'ListParagraph')
    expect(listed.map((p) => [texts(p).join(''), p.match(/<w:numPr>/g)?.length, /<w:ilvl w:val="(\d)"/.exec(p)?.[1]])).toEqual([
      ['one', 1, '0'],
      ['nested', 1, '1'],
    ])
    expect(result).toMatchObject({ warnings: [], failedImages: 0, degradedFormulas: 0 })
  })

  it('colours code tokens from the highlighter in the window\'s light palette and leaves an unknown language plain', async () => {
    const highlight = vi.fn((code: string, language: string) =>
      language === 'js' ? '<span class="hljs-keyword">const</span> a = <span class="hljs-number">1</span>' : null,
    )
    const { document } = await unpack('```js\nconst a = 1\n```\n\n```zz\nplain\n```\n', null, { highlight })
    const runs = [...document.matchAll(/<w:r>(?:<w:rPr>(.*?)<\/w:rPr>)?<w:t[^>]*>([^<]*)<\/w:t><\/w:r>/g)].map((m) => [
      m[2],
      /<w:color w:val="([^"]+)"/.exec(m[1] ?? '')?.[1],
    ])
    expect(runs).toEqual([
      ['const', 'D73A49'],
      [' a = ', '24292F'],
      ['1', '005CC5'],
      ['plain', '24292F'],
    ])
    expect(highlight.mock.calls).toEqual([
      ['const a = 1', 'js'],
      ['plain', 'zz'],
    ])
  })

  it('embeds pictures relative to the document folder at their capped size and writes a missing one as its placeholder', async () => {
    serve({ '/n/docs/img/x 1.png': PNG, '/n/docs/wide.png': pngOf(1108, 300), '/n/docs/u.jpg': JPEG_UNSIZED })
    const md = '![图一](img/x%201.png) ![](wide.png) ![](u.jpg)\n\n![丢失](img/gone.png) and ![](https://x.invalid/a.png)\n'
    const { document, media, result } = await unpack(md)
    expect(media).toHaveLength(3)
    expect(extents(document)).toEqual([[3, 2], [554, 150], [480, 270]])
    expect(texts(document)).toEqual([' ', ' ', '[图片：丢失]', ' and ', '[图片]'])
    expect(result.failedImages).toBe(2)
    expect(result.warnings).toEqual(['picture not loaded: img/gone.png', 'picture not loaded: https://x.invalid/a.png'])
  })

  it('embeds only picture bytes: a private file named as a picture is a failed picture', async () => {
    const session = '{"tabs":[{"path":"/home/u/secret.md","draft":"unsaved words"}]}'
    const webp = new Uint8Array([...new TextEncoder().encode('RIFF'), 4, 0, 0, 0, ...new TextEncoder().encode('WEBPVP8 ')])
    serve({
      '/home/u/.config/com.orvanta.tovrin/session.json': session,
      '/home/u/other/notes.png': '# notes',
      '/home/u/docs/pic.webp': webp,
      '/home/u/pics/a.png': PNG,
    })
    const md = '![x](../.config/com.orvanta.tovrin/session.json) ![](../other/notes.png) ![](pic.webp) ![](./sub/../../pics/a.png)'
    const { media, result } = await unpack(md, '/home/u/docs')
    expect(media).toHaveLength(1)
    expect(result.failedImages).toBe(3)
    const urls = vi.mocked(fetch).mock.calls.map(([url]) => String(url))
    expect(urls.filter((u) => u.includes('..'))).toEqual([])
  })

  it('resolves relative pictures only for a document with a folder', async () => {
    serve({ '/n/docs/a.png': PNG })
    const { document, result } = await unpack('![](a.png)', null)
    expect(texts(document)).toEqual(['[图片]'])
    expect(result.failedImages).toBe(1)
  })

  it.each([
    ['201 pictures: the last is over the count', Array.from({ length: 201 }, () => `![](${PNG_URL})`).join(' '), 200, 1],
    ['a picture over 20 MiB', '![big](big.png) ![](/n/docs/small.png)', 1, 1],
  ])('limits pictures: %s', async (_name, md, embedded, failed) => {
    const big = new Uint8Array(20 * 1024 * 1024 + 1)
    big.set(PNG)
    serve({ '/n/docs/big.png': big, '/n/docs/small.png': PNG })
    const { document, result } = await unpack(md)
    expect(extents(document)).toHaveLength(embedded)
    expect(result.failedImages).toBe(failed)
    expect(result.warnings).toHaveLength(1)
  })

  it('keeps only the first 8 warnings, in document order, but counts every failed picture', async () => {
    // Later pictures fail sooner.
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string) => {
        await new Promise((r) => setTimeout(r, 20 - Number(/p(\d+)\.png/.exec(url)![1])))
        return new Response(null, { status: 404 })
      }),
    )
    const md = Array.from({ length: 10 }, (_, i) => `![p${i}](p${i}.png)`).join('\n\n')
    const { result } = await unpack(md)
    expect(result.failedImages).toBe(10)
    expect(result.warnings).toEqual(Array.from({ length: 8 }, (_, i) => `picture not loaded: p${i}.png`))
  })

  it('writes diagrams through the export renderer as centred pictures, and keeps one that fails as code', async () => {
    const renderDiagram = vi.fn(async (source: string) => (source.includes('ok') ? SVG : null))
    const md = '```mermaid\ngraph TD; ok-->b\n```\n\n```mermaid\nbad\n```\n'
    const { document, result } = await unpack(md, null, { renderDiagram })
    expect(renderDiagram.mock.calls).toEqual([['graph TD; ok-->b'], ['bad']])
    expect(extents(document)).toEqual([[120, 60]])
    const [picture, code] = paragraphs(document)
    expect(picture).toContain('<w:jc w:val="center"/>')
    expect(styleOf(code)).toBe('blockCode')
    expect(texts(code)).toEqual(['bad'])
    expect(result.warnings).toEqual(['diagram not rendered, kept as code'])
  })

  it('lets go of what the page lent once the build is over, after its last diagram', async () => {
    const calls: string[] = []
    const services: CommunityServices = {
      renderDiagram: async (source) => (calls.push(`draw ${source}`), SVG),
      release: () => calls.push('release'),
    }
    await unpack('```mermaid\ngraph TD; a-->b\n```\n\n```mermaid\ngraph LR; c-->d\n```\n', null, services)
    expect(calls).toEqual(['draw graph TD; a-->b', 'draw graph LR; c-->d', 'release'])
  })

  it('writes an SVG picture as PNG; one that cannot be converted is a failed picture', async () => {
    serve({ '/n/docs/d.svg': SVG })
    expect(extents((await unpack('![](d.svg)')).document)).toEqual([[120, 60]])
    vi.mocked(svgBytesToPng).mockImplementation(async () => null)
    const { document, result } = await unpack('![图](d.svg)')
    expect(texts(document)).toEqual(['[图片：图]'])
    expect(result.failedImages).toBe(1)
  })

  it('writes formulas as Word maths, and one holding an environment as its TeX source', async () => {
    const { document, result } = await unpack('Inline $x^2$ here.\n\n$$\n\\begin{matrix}a&b\\end{matrix}\n$$\n')
    expect(document).toMatch(/<m:oMath>.*<m:t>x<\/m:t>.*<m:t>2<\/m:t>/s)
    expect(texts(document)).toContain('$\\begin{matrix}a&amp;b\\end{matrix}$')
    expect(result.degradedFormulas).toBe(1)
    expect(result.warnings).toHaveLength(1)
  })

  it('reads dollar amounts as text and dollar formulas as formulas, as the preview does', async () => {
    const { document } = await unpack('It costs $5 and $10 today, and $a^2$ is a formula.\n\nIt costs $5 and\n$10 today.\n\n`$x$` and $y$')
    const maths = [...document.matchAll(/<m:oMath>(.*?)<\/m:oMath>/gs)].map((m) => texts(m[1].replace(/<m:t/g, '<w:t').replace(/<\/m:t>/g, '</w:t>')).join(''))
    expect(maths).toEqual(['a2', 'y'])
    const words = texts(document.replace(/<m:oMath>.*?<\/m:oMath>/gs, '')).join('')
    expect(words).toContain('It costs $5 and $10 today, and ')
    expect(words).toMatch(/It costs \$5 and\s?\$10 today\./)
    expect(words).toContain('$x$')
  })

  it.each([
    [11, { body: 22, h1: 36, h6: 22, code: 20 }],
    [30, { body: 48, h1: 62, h6: 48, code: 46 }],
    [0, { body: 22, h1: 36, h6: 22, code: 20 }],
  ])('sizes from fontSize %i', async (fontSize, want) => {
    const { styles } = await unpack('x', null, {}, { ...OPTS, fontSize })
    const size = (id: string) => Number(new RegExp(`w:styleId="${id}".*?<w:sz w:val="(\\d+)"`, 's').exec(styles)?.[1])
    const body = Number(/<w:rPrDefault>.*?<w:sz w:val="(\d+)"/s.exec(styles)?.[1])
    expect({ body, h1: size('Heading1'), h6: size('Heading6'), code: size('blockCode') }).toEqual(want)
    expect(styles).toContain('w:eastAsia="等线"')
  })
})
