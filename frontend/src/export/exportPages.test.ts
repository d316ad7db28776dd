// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest'
import { collectStyles } from './collectStyles'
import { CONTENT_PROBE_CHARS, htmlShowsContent } from './exportMarkup'
import { bytesToDataUrl, loadExportImage, pictureSize, WORD_PICTURE_TYPES } from './docxAssets'
import { buildLongImageDocument, clearlyTooLong, longImageContentWidth } from './longImage'
import { buildPrintDocument } from './printDoc'
import { relativizeLocalUrls } from './relativize'
import { buildStandaloneHtml } from './standaloneHtml'
import { usedStylesOf } from './usedStyles'

const parse = (html: string) => new DOMParser().parseFromString(html, 'text/html')

// A 3 x 2 PNG header and the bytes that follow it.
const PNG = Uint8Array.from([137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82, 0, 0, 0, 3, 0, 0, 0, 2, 8, 6, 0, 0, 0])

// The local-file endpoint and the page's own files, answered from a table; everything else 404.
function serve(files: Record<string, { body: Uint8Array | string; type?: string }>) {
  const fetchMock = vi.fn(async (input: string | URL) => {
    const url = String(input)
    const file = files[url]
    if (!file) return new Response(null, { status: 404 })
    return new Response(file.body as BodyInit, { status: 200, headers: file.type ? { 'content-type': file.type } : {} })
  })
  vi.stubGlobal('fetch', fetchMock)
  return fetchMock
}

afterEach(() => {
  vi.unstubAllGlobals()
  document.head.innerHTML = ''
})

// The export preview's markup of a code block, as the window draws it: its bar, line numbers
// and tokens.
const CODE_BLOCK =
  '<details class="md-editor-code" open=""><summary class="md-editor-code-head"><div class="md-editor-code-flag"><span></span></div>' +
  '<div class="md-editor-code-action"><span class="md-editor-code-lang">python</span><span class="md-editor-copy-button">复制代码</span></div></summary>' +
  '<pre><code class="language-python"><span class="md-editor-code-line"><span rn-wrapper="" data-line-number="1"></span>' +
  '<span class="md-editor-code-line-content"><span class="hljs-keyword">def</span> f(x):</span></span></code></pre></details>'
const FORMULA =
  '<p><span class="katex"><span class="katex-mathml"><math><semantics><mi>x</mi><annotation encoding="application/x-tex">x</annotation></semantics></math></span>' +
  '<span class="katex-html" aria-hidden="true"><span class="mord mathnormal">x</span></span></span></p>'
// KaTeX's sheet as the page holds it once formulas were drawn, beside rules of the window.
const KATEX_SHEET =
  '@font-face{font-family:KaTeX_Math;src:url(./m.woff2) format("woff2"),url(./m.ttf) format("truetype")}' +
  '@font-face{font-family:KaTeX_AMS;src:url(./a.woff2) format("woff2")}' +
  '.katex{font:normal 1.21em KaTeX_Main}.katex .katex-mathml{position:absolute;clip:rect(1px,1px,1px,1px)}.katex .mathnormal{font-family:KaTeX_Math}' +
  '.katex .amsrm{font-family:KaTeX_AMS}'

describe('whether a rendering shows anything', () => {
  // Past the part read first: blocks that show nothing (empty paragraphs, a code block's bar).
  const filler = (chars: number) => '<p>\u200b</p><span class="md-editor-copy-button">Copy</span>'.repeat(Math.ceil(chars / 60))
  const controls = (n: number) => '<div class="md-editor-code-head"><span>js</span><span class="md-editor-copy-button">Copy</span></div>'.repeat(n)
  const wrap = (html: string) => `<div class="md-editor-preview-wrapper"><div class="md-editor-preview">${html}</div></div>`
  it.each([
    ['short, with text', wrap('<p>x</p>'), true],
    ['short, nothing', wrap('<p> </p>'), false],
    ['long, text at the start', wrap(`<p>x</p>${filler(3 * CONTENT_PROBE_CHARS)}`), true],
    ['long, text only past the part read first', wrap(`${filler(2 * CONTENT_PROBE_CHARS)}<p>late</p>`), true],
    ['long, a picture only at the end', wrap(`${filler(2 * CONTENT_PROBE_CHARS)}<img src="a.png">`), true],
    ['long, nothing but controls and empty paragraphs', wrap(filler(3 * CONTENT_PROBE_CHARS)), false],
    // The part read first ends inside a control's text: its text is the control's, not the document's.
    ['long, the first part cut inside a control', wrap(controls(Math.ceil((2 * CONTENT_PROBE_CHARS) / 100))), false],
    ['long, nothing but blanks written as entities', wrap('<p>&nbsp;&nbsp;&nbsp;&nbsp;</p>'.repeat(CONTENT_PROBE_CHARS / 16)), false],
  ])('%s', (_name, html, shows) => {
    expect(htmlShowsContent(html)).toBe(shows)
  })
})

describe('standalone page', () => {
  it('keeps a title that holds markup as text', async () => {
    const doc = parse(await buildStandaloneHtml('<p>x</p>', 'a</title><script>x()</script>.md'))
    expect(doc.querySelectorAll('script')).toHaveLength(0)
    expect(doc.title).toBe('a</title><script>x()</script>.md')
    expect(doc.body.innerHTML.trim()).toBe('<p>x</p>')
  })

  it('writes an empty body for an empty document', async () => {
    const doc = parse(await buildStandaloneHtml('', 'a.md'))
    expect(doc.body.textContent?.trim()).toBe('')
    expect(doc.querySelector('style')?.textContent).toContain('max-width: 860px')
  })

  it('lays out task items and pictures as the preview does: a box without a bullet, a picture without the figure\'s sides', async () => {
    const html = await buildStandaloneHtml(
      '<ul class="contains-task-list"><li class="task-list-item"><input class="task-list-item-checkbox" type="checkbox"> done</li><li>plain</li></ul>' +
        '<figure><img src="a.png" alt="a"><figcaption>a</figcaption></figure>',
      'a.md',
    )
    document.open()
    document.write(html)
    document.close()
    const [task, plain] = document.querySelectorAll('li')
    expect(getComputedStyle(task).listStyleType).toBe('none')
    expect(getComputedStyle(plain).listStyleType).not.toBe('none')
    const figure = getComputedStyle(document.querySelector('figure')!)
    expect([figure.marginLeft, figure.marginRight]).toEqual(['0px', '0px'])
  })

  it('drops the preview\'s controls and colours code in the light palette after the fixed rules', async () => {
    const doc = parse(await buildStandaloneHtml(CODE_BLOCK, 'a.md'))
    expect(doc.body.textContent).not.toMatch(/python|复制代码/)
    expect(doc.querySelector('details, summary, .md-editor-code-flag')).toBeNull()
    expect(doc.querySelector('div.md-editor-code > pre .hljs-keyword')?.textContent).toBe('def')
    const css = doc.querySelector('style')!.textContent!
    expect(css.indexOf('max-width: 860px')).toBeLessThan(css.indexOf('.hljs-keyword'))
    expect(css).toMatch(/\.hljs-keyword[^{]*\{ color: #D73A49;/)
    // The line number stands apart from the code.
    expect(css).toMatch(/\[rn-wrapper\]::before \{ content: attr\(data-line-number\);[^}]*margin-right: 1em/)
  })

  it('carries KaTeX\'s rules and only the fonts its formulas use, so that each formula shows once', async () => {
    serve({
      'tovrin://localhost/assets/katex.css': { body: KATEX_SHEET },
      'tovrin://localhost/assets/m.woff2': { body: 'MATH', type: 'font/woff2' },
      'tovrin://localhost/assets/a.woff2': { body: 'AMS', type: 'font/woff2' },
    })
    vi.spyOn(document, 'baseURI', 'get').mockReturnValue('tovrin://localhost/index.html')
    document.head.innerHTML = '<style>p{color:red}</style><link rel="stylesheet" href="assets/katex.css">'
    const css = parse(await buildStandaloneHtml(FORMULA, 'a.md')).querySelector('style')!.textContent!
    expect(css).toContain('.katex .katex-mathml{position:absolute;clip:rect(1px,1px,1px,1px)}')
    expect(css).toContain(`@font-face{font-family:KaTeX_Math;src:url(data:font/woff2;base64,${btoa('MATH')}) format("woff2")}`)
    expect(css).not.toMatch(/KaTeX_AMS|m\.ttf|color:red/)
    // A document without formulas carries none of it.
    expect(parse(await buildStandaloneHtml('<p>x</p>', 'a.md')).querySelector('style')!.textContent).not.toContain('katex')
  })
})

describe('local addresses of an exported page', () => {
  const cases: Array<[string, string, string]> = [
    ['asset://localhost/n/img/x.png', '/n/a.md', 'img/x.png'],
    ['asset://localhost/m/y.png', '/n/a.md', '/m/y.png'],
    // A sibling folder whose name starts with the document's folder is not inside it.
    ['asset://localhost/n2/z.png', '/n/a.md', '/n2/z.png'],
    ['asset://localhost/n/docs2/x.png', '/n/docs/a.md', '/n/docs2/x.png'],
    // Names compare byte for byte: A is not a.
    ['asset://localhost/N/x.png', '/n/a.md', '/N/x.png'],
    ['asset://localhost/n/%E5%9B%BE/%E7%A4%BA.png', '/n/a.md', '图/示.png'],
    ['asset://localhost/n/%zz.png', '/n/a.md', '/n/%zz.png'],
    ['asset://localhost/x/y.png', '未命名.md', '/x/y.png'],
  ]
  it.each(cases)('%s from %s → %s', (url, doc, want) => {
    expect(relativizeLocalUrls(`<img src="${url}">`, doc)).toBe(`<img src="${want}">`)
  })

  it('stops at quotes, blanks and parentheses and rewrites every address', () => {
    const html = `<img src='asset://localhost/n/a.png'> <a href="asset://localhost/n/b.pdf">b</a> url(asset://localhost/n/c.png)`
    expect(relativizeLocalUrls(html, '/n/a.md')).toBe(`<img src='a.png'> <a href="b.pdf">b</a> url(c.png)`)
  })

  it('keeps a decoded quote or "<" from leaving the attribute', () => {
    const src = 'asset://localhost/n/' + encodeURIComponent('x" onerror="alert(1)<b>.png')
    const doc = parse(relativizeLocalUrls(`<img src="${src}">`, '/n/a.md'))
    const img = doc.querySelector('img')!
    expect(img.getAttributeNames()).toEqual(['src'])
    expect(decodeURIComponent(img.getAttribute('src')!)).toBe('x" onerror="alert(1)<b>.png')
  })
})

describe('picture loader', () => {
  it('types and measures pictures by their bytes', () => {
    const gif = Uint8Array.from([0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 5, 0, 7, 0])
    const bmp = new Uint8Array(26)
    bmp.set([0x42, 0x4d])
    new DataView(bmp.buffer).setInt32(18, 9, true)
    new DataView(bmp.buffer).setInt32(22, -4, true)
    // SOI, an APP0 segment of 4 bytes, then SOF0 with height 0x0102 and width 0x0304.
    const jpg = Uint8Array.from([0xff, 0xd8, 0xff, 0xe0, 0, 4, 0, 0, 0xff, 0xc0, 0, 17, 8, 1, 2, 3, 4, 3])
    expect(pictureSize(PNG, 'png')).toEqual({ width: 3, height: 2 })
    expect(pictureSize(gif, 'gif')).toEqual({ width: 5, height: 7 })
    expect(pictureSize(bmp, 'bmp')).toEqual({ width: 9, height: 4 })
    expect(pictureSize(jpg, 'jpg')).toEqual({ width: 0x0304, height: 0x0102 })
  })


  it('loads data URLs, the local-file endpoint and folder-relative paths; never throws', async () => {
    const fetchMock = serve({
      'asset://localhost/n/img/x.png': { body: PNG, type: 'image/png' },
      'asset://localhost/n/my%20pic.svg': { body: '<svg width="4" height="2"></svg>' },
    })
    expect(await loadExportImage(bytesToDataUrl(PNG, 'png'))).toMatchObject({ type: 'png', width: 3, height: 2 })
    expect(await loadExportImage('data:,%3Csvg%20width%3D%221%22%20height%3D%222%22%3E')).toMatchObject({ type: 'svg', width: 1, height: 2 })
    expect(await loadExportImage('data:image/png;base64,')).toBeNull()
    expect(await loadExportImage('data:;base64,AAAA')).toBeNull()
    expect(await loadExportImage('asset://localhost/n/img/x.png')).toMatchObject({ type: 'png', width: 3 })
    expect(await loadExportImage('./my%20pic.svg', '/n')).toMatchObject({ type: 'svg', width: 4, height: 2 })
    expect(await loadExportImage('img/x.png')).toBeNull()
    expect(await loadExportImage('../img/x.png', '/n/sub')).toMatchObject({ type: 'png', width: 3 })
    expect(await loadExportImage('asset://localhost/n/gone.png')).toBeNull()
    fetchMock.mockRejectedValueOnce(new TypeError('blocked'))
    expect(await loadExportImage('https://example.invalid/a.png')).toBeNull()
  })
})

describe('export pictures are picture bytes only', () => {
  const text = (s: string) => new TextEncoder().encode(s)
  const WEBP = Uint8Array.from([...text('RIFF'), 4, 0, 0, 0, ...text('WEBPVP8 ')])
  it.each([
    ['the session file', text('{"tabs":[{"draft":"unsaved"}]}'), null, null],
    ['a log', text('[2026-01-01] error'), null, null],
    ['a Markdown document', text('# notes\n<svg></svg>'), null, null],
    ['an HTML page holding an svg', text('<html><body><svg width="1" height="1"></svg></body></html>'), null, null],
    ['a PNG', PNG, 'png', 'png'],
    ['a GIF', Uint8Array.from([...text('GIF89a'), 2, 0, 3, 0]), 'gif', 'gif'],
    ['a JPEG', Uint8Array.from([0xff, 0xd8, 0xff, 0xd9]), 'jpg', 'jpg'],
    ['a BMP', Uint8Array.from([...text('BM'), ...new Array(24).fill(0)]), 'bmp', 'bmp'],
    ['a WebP (not in a Word file)', WEBP, 'webp', null],
    ['an SVG with its prologue', text('\uFEFF<?xml version="1.0"?>\n<!-- c -->\n<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "x">\n<svg width="4" height="2"/>'), 'svg', 'svg'],
  ])('%s served as image/png under a .png name', async (_name, body, page, word) => {
    serve({ 'asset://localhost/n/x.png': { body, type: 'image/png' } })
    expect((await loadExportImage('asset://localhost/n/x.png'))?.type ?? null).toBe(page)
    expect((await loadExportImage('x.png', '/n', WORD_PICTURE_TYPES))?.type ?? null).toBe(word)
    expect((await loadExportImage(`data:image/png;base64,${btoa(String.fromCharCode(...body))}`))?.type ?? null).toBe(page)
  })

  it('leaves a private file out of the print page and counts it as failed', async () => {
    serve({ 'asset://localhost/home/u/.config/com.orvanta.tovrin/session.json': { body: '{"draft":"unsaved"}', type: 'image/png' } })
    const { html, failedImages } = await buildPrintDocument('<img src="asset://localhost/home/u/.config/com.orvanta.tovrin/session.json">')
    expect(failedImages).toBe(1)
    expect(html).not.toContain(btoa('{"draft":"unsaved"}'))
  })
})

describe('print page', () => {
  it('inlines local pictures, counts the ones that fail and inlines the fonts of linked sheets', async () => {
    serve({
      'asset://localhost/n/x.png': { body: PNG, type: 'image/png' },
      'tovrin://localhost/assets/app.css': { body: '@font-face{font-family:K;src:url(./f.woff2)} h1{font-family:K} .m{mask:url(#m)}' },
      'tovrin://localhost/assets/f.woff2': { body: 'FONT', type: 'font/woff2' },
    })
    vi.spyOn(document, 'baseURI', 'get').mockReturnValue('tovrin://localhost/index.html')
    document.head.innerHTML = '<style>img{color:red}</style><style> </style><link rel="stylesheet" href="assets/app.css">'
    document.title = 'a</title><script>x()</script>'
    const { html, failedImages } = await buildPrintDocument('<h1>T</h1><img src="asset://localhost/n/x.png"><img src="asset://localhost/n/y.png">')
    const doc = parse(html)
    expect(doc.querySelectorAll('script')).toHaveLength(0)
    const imgs = [...doc.querySelectorAll('.tv-export-host img')].map((i) => i.getAttribute('src'))
    expect(imgs).toEqual([bytesToDataUrl(PNG, 'png'), 'asset://localhost/n/y.png'])
    expect(failedImages).toBe(1)
    const styles = [...doc.querySelectorAll('style')].map((s) => s.textContent)
    expect(styles[0]).toContain('@page { size: A4; margin: 16mm 14mm; }')
    expect(styles[1]).toBe(`img{color:red}\n@font-face{font-family:K;src:url(data:font/woff2;base64,${btoa('FONT')})}\nh1{font-family:K}`)
  })

  it('takes only the rules and fonts the document uses (no hover, no dark theme, no other screen)', async () => {
    serve({})
    document.head.innerHTML =
      '<style>:root{--bg:#fff} :root[data-theme="dark"]{--bg:#000} .tv-dialog{color:red} .md-editor[data-theme="dark"] .md-editor-preview{--c:#111}' +
      ' .md-editor .md-editor-preview{--c:#eee} a:hover{color:blue} p::after{content:"x"} ::selection{color:red}' +
      ' @media print{.tv-export-host{display:block} .tv-toolbar{display:none}} @media (max-width:1px){.nothing{x:1}}' +
      ' @font-face{font-family:Unused;src:url(u.woff2)} @keyframes spin{to{rotate:1turn}} .md-editor-preview{animation:none}</style>'
    const { html } = await buildPrintDocument('<div class="md-editor-preview"><p>x</p><a href="#">l</a></div>')
    expect(parse(html).querySelectorAll('style')[1].textContent!.split('\n')).toEqual([
      ':root{--bg:#fff}',
      '.md-editor .md-editor-preview{--c:#eee}',
      'p::after{content:"x"}',
      '@media print{.tv-export-host{display:block}}',
      '.md-editor-preview{animation:none}',
    ])
  })

  it('reads sheets whole: braces in strings and comments, nested groups, fonts declared in another sheet', () => {
    const doc = parse('<p class="a">x</p>')
    const [first, second] = usedStylesOf(
      [
        '/* .a { } */ p::after{content:"} .b {"} .b{color:red} @supports (display:grid){@media screen{.a{display:grid;font-family:"Doc Font"} .b{x:1}}}',
        '@font-face{font-family:"Doc Font";src:url(d.woff2) format("woff2"),url(d.ttf)} @font-face{font-family:Other;src:url(o.woff2)} .a{animation:spin 1s} @keyframes spin{to{rotate:1turn}} @keyframes other{}',
      ],
      doc,
    )
    expect(first).toBe('p::after{content:"} .b {"}\n@supports (display:grid){@media screen{.a{display:grid;font-family:"Doc Font"}}}')
    expect(second).toBe('@font-face{font-family:"Doc Font";src:url(d.woff2) format("woff2")}\n.a{animation:spin 1s}\n@keyframes spin{to{rotate:1turn}}')
  })

  it('prints without the preview\'s controls, code in the light palette on a light ground, tables with lines', async () => {
    serve({})
    const { html } = await buildPrintDocument(CODE_BLOCK + '<table><tr><td>a</td></tr></table>')
    const doc = parse(html)
    expect(doc.body.textContent).not.toMatch(/python|复制代码/)
    expect(doc.querySelector('.tv-export-host > .md-editor.md-editor-previewOnly[data-theme="light"] div.md-editor-code pre')).not.toBeNull()
    const paper = [...doc.querySelectorAll('style')].at(-1)!.textContent!
    expect(paper).toContain('print-color-adjust: exact !important')
    expect(paper).toMatch(/\.tv-export-host \.md-editor-code, \.tv-export-host pre \{[^}]*--hl-keyword: #D73A49 !important;[^}]*--md-theme-code-block-bg-color: #F6F8FA !important;/)
    expect(paper).toContain('.tv-export-host th, .tv-export-host td { border: 1px solid #d0d7de !important; }')
  })

  it('fetches sheets and fonts once across exports, and a font that failed again', async () => {
    const sheet = { body: '.k{src:url(./g.woff2)}' }
    serve({ 'tovrin://localhost/assets/once.css': sheet })
    vi.spyOn(document, 'baseURI', 'get').mockReturnValue('tovrin://localhost/index.html')
    document.head.innerHTML = '<style>.b{src:url(assets/h.woff2)}</style><link rel="stylesheet" href="assets/once.css">'
    expect(await collectStyles()).toBe('.b{src:url(assets/h.woff2)}\n.k{src:url(./g.woff2)}')
    const fonts = {
      'tovrin://localhost/assets/g.woff2': { body: 'G', type: 'font/woff2' },
      'tovrin://localhost/assets/h.woff2': { body: 'H', type: 'font/woff2' },
    }
    const fetchMock = serve({ 'tovrin://localhost/assets/once.css': sheet, ...fonts })
    const inlined = `.b{src:url(data:font/woff2;base64,${btoa('H')})}\n.k{src:url(data:font/woff2;base64,${btoa('G')})}`
    expect(await collectStyles()).toBe(inlined)
    expect(fetchMock.mock.calls.map(([url]) => String(url)).sort()).toEqual(Object.keys(fonts))
    expect(await collectStyles()).toBe(inlined)
    expect(fetchMock).toHaveBeenCalledTimes(2)
  })

  it('keeps a collected sheet from closing its style element', async () => {
    serve({})
    document.head.innerHTML = '<style>.a::after{content:"</style><script>x()</script>"}</style>'
    expect(await collectStyles()).not.toMatch(/<\/style/i)
  })
})

describe('long-image page', () => {
  it.each([
    // Far over, and just over the margin for what the two renderers may differ by.
    [500_000, 500_064],
    [42_000, 42_064],
    // Over the limit but within the margin, under it, or nothing laid out (a rich-text
    // document): left to the host's exact measure.
    [41_900, null],
    [39_000, null],
    [0, null],
  ])('content laid out %d px tall at the picture\'s width: refused at once as %s px', (height, refused) => {
    expect(clearlyTooLong(height)).toBe(refused)
  })

  it.each([
    [0, 940],
    [300, 420],
    [2000, 1600],
    [700.4, 700],
  ])('content width %d gives a page of %d + 64', async (engine, content) => {
    serve({})
    const built = await buildLongImageDocument('<p>x</p>', { kind: 'md', contentWidth: longImageContentWidth(engine), title: 't', rootVars: {} })
    expect(built.width).toBe(content + 64)
  })

  it('escapes the title, strips the height marker from it and cleans the root variables', async () => {
    serve({})
    const built = await buildLongImageDocument('<p>x</p><div class="md-editor-mermaid-action">copy</div>', {
      kind: 'md',
      contentWidth: 800,
      title: '</title><b>TVSHOT:123 a&b',
      rootVars: { '--tv-font-size': '17px;}{<x>', '--tv-font-family': 'Inter' },
    })
    const doc = parse(built.html)
    expect(doc.title).toBe('</title><b>123 a&b')
    expect(doc.querySelector('b')).toBeNull()
    const styles = [...doc.head.querySelectorAll('style')]
    expect(styles.at(-1)?.textContent).toBe(':root { --tv-font-size:17pxx;--tv-font-family:Inter; }')
    expect(doc.querySelector('.tv-shot > .md-editor.md-editor-previewOnly')?.innerHTML).toBe('<p>x</p>')
    expect(built.html.indexOf('TVSHOT:')).toBeGreaterThan(built.html.indexOf('</title>'))
  })

  it('wraps rich text in the editor classes and counts pictures that fail', async () => {
    serve({})
    const built = await buildLongImageDocument('<p><img src="https://example.invalid/a.png"></p>', {
      kind: 'qd',
      contentWidth: 600,
      title: '',
      rootVars: {},
    })
    const doc = parse(built.html)
    expect(doc.title).toBe('Tovrin')
    expect(doc.querySelector('.tv-shot > .w-e-text-container > [data-slate-editor="true"] img')).not.toBeNull()
    expect(built.failedImages).toBe(1)
  })
})
