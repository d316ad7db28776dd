import JSZip from 'jszip'
import mammoth from 'mammoth'
import MarkdownIt from 'markdown-it'
import footnote from 'markdown-it-footnote'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { bytesToDataUrl } from '../docxAssets'
import { htmlToDocx, type DocxOptions } from './htmlToDocx'
import { ConcurrencyGate } from './gate'
import { assembler, modelPieces, packDocument, part, PIECE_WEIGHT, type DocumentModel, type ModelPiece, type Part } from './docxParts'
import { wrapTex } from './docxImagefy'
import { BATCH_BLOCKS } from './measuringHost'

const OPTS: DocxOptions = { fontZh: '等线', fontEn: 'Calibri', fontSize: 11 }
// A 3 x 2 PNG header: enough for the size reader and the Word file.
const PNG = Uint8Array.from([137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82, 0, 0, 0, 3, 0, 0, 0, 2, 8, 6, 0, 0, 0])
const PNG_URL = bytesToDataUrl(PNG, 'png')
const EMU_PER_PX = 9525

async function unpack(html: string, opts: DocxOptions = OPTS) {
  const result = await htmlToDocx(html, opts)
  const zip = await JSZip.loadAsync(await result.blob.arrayBuffer())
  const read = async (name: string) => (await zip.file(name)?.async('string')) ?? ''
  return {
    result,
    document: await read('word/document.xml'),
    numbering: await read('word/numbering.xml'),
    styles: await read('word/styles.xml'),
    footnotes: await read('word/footnotes.xml'),
  }
}

// The number Word shows before each numbered paragraph, as Word counts: one counter per list
// (numId) and level, from the list's start override or its definition's start, the deeper levels
// starting again under each item.
function listNumbers(document: string, numbering: string): [string, number][] {
  const abstractStarts = new Map<string, Map<number, number>>()
  for (const m of numbering.matchAll(/<w:abstractNum [^>]*w:abstractNumId="(\d+)".*?<\/w:abstractNum>/gs)) {
    const starts = new Map<number, number>()
    for (const l of m[0].matchAll(/<w:lvl w:ilvl="(\d)".*?<w:start w:val="(\d+)"/gs)) starts.set(Number(l[1]), Number(l[2]))
    abstractStarts.set(m[1], starts)
  }
  const starts = new Map<string, Map<number, number>>()
  for (const m of numbering.matchAll(/<w:num w:numId="(\d+)".*?<\/w:num>/gs)) {
    const own = new Map(abstractStarts.get(/<w:abstractNumId w:val="(\d+)"/.exec(m[0])![1]))
    for (const o of m[0].matchAll(/<w:lvlOverride w:ilvl="(\d)">.*?<w:startOverride w:val="(\d+)"/gs)) own.set(Number(o[1]), Number(o[2]))
    starts.set(m[1], own)
  }
  const counters = new Map<string, number[]>()
  return paragraphs(document)
    .filter((p) => p.includes('<w:numPr>'))
    .map((p) => {
      const id = /<w:numId w:val="(\d+)"/.exec(p)![1]
      const level = Number(/<w:ilvl w:val="(\d)"/.exec(p)![1])
      const count = counters.get(id) ?? []
      count.length = level + 1
      count[level] = count[level] === undefined ? (starts.get(id)?.get(level) ?? 1) : count[level] + 1
      counters.set(id, count)
      return [texts(p).join('').trim(), count[level]]
    })
}

// The paragraphs of document.xml, each as its XML.
const paragraphs = (xml: string) => xml.match(/<w:p>.*?<\/w:p>|<w:p [^>]*>.*?<\/w:p>/gs) ?? []
const texts = (xml: string) => [...xml.matchAll(/<w:t(?: [^>]*)?>([^<]*)<\/w:t>/g)].map((m) => m[1])

afterEach(() => vi.unstubAllGlobals())

describe('Word file from rendered HTML', () => {
  it('scales a wide picture to 554 px and keeps its proportion', async () => {
    const { document, result } = await unpack(`<p><img src="${PNG_URL}" style="width:1108px;height:300px"></p>`)
    const extent = /<wp:extent cx="(\d+)" cy="(\d+)"/.exec(document)!
    expect([Number(extent[1]) / EMU_PER_PX, Number(extent[2]) / EMU_PER_PX]).toEqual([554, 150])
    expect(result.failedImages).toBe(0)
  })

  it('writes a picture that cannot be loaded as its placeholder and counts it', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response(null, { status: 404 })))
    const { document, result } = await unpack('<p><img src="asset://localhost/n/gone.png" alt="图一"></p><img src="https://x.invalid/a.png">')
    expect(texts(document)).toEqual(['[图片：图一]', '[图片]'])
    expect(result.failedImages).toBe(2)
  })

  it('embeds only picture bytes: the session file served under a picture name is a placeholder', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('{"tabs":[{"draft":"unsaved words"}]}', { headers: { 'content-type': 'image/png' } })))
    const result = await htmlToDocx('<p><img src="asset://localhost/home/u/.config/com.orvanta.tovrin/session.png" alt="x"></p>', OPTS)
    const zip = await JSZip.loadAsync(await result.blob.arrayBuffer())
    expect(Object.keys(zip.files).filter((n) => n.startsWith('word/media/'))).toEqual([])
    expect(result.failedImages).toBe(1)
  })

  it('caps list levels at 5 and keeps only the picture of a list item that holds one', async () => {
    const html = '<ul><li>l1<ul><li>l2<ul><li>l3<ul><li>l4<ul><li>l5<ul><li>l6<ul><li>l7</li></ul></li></ul></li></ul></li></ul></li></ul></li></ul></li></ul>'
    const { document, numbering } = await unpack(`${html}<ol><li>text <img src="${PNG_URL}"> more</li></ol>`)
    const levels = paragraphs(document)
      .filter((p) => p.includes('<w:numPr>'))
      .map((p) => [texts(p).join(''), Number(/<w:ilvl w:val="(\d)"/.exec(p)![1])])
    expect(levels).toEqual([['l1', 0], ['l2', 1], ['l3', 2], ['l4', 3], ['l5', 4], ['l6', 5], ['l7', 5]])
    const last = paragraphs(document).at(-1)!
    expect(last).toContain('<w:drawing>')
    expect(texts(last)).toEqual([])
    expect(numbering).toContain('w:val="%1."')
    expect(numbering).toContain('w:left="2520" w:hanging="360"')
  })

  it('numbers each list from its own first number, and writes footnotes as Word footnotes', async () => {
    const md = new MarkdownIt().use(footnote)
    const html = md.render(
      [
        '1. one',
        '2. two',
        '   1. nested',
        '',
        'Between.',
        '',
        '1. again',
        '',
        'Then.',
        '',
        '5. five',
        '6. six',
        '',
        '- bullet',
        '',
        'Noted[^a] twice[^b].',
        '',
        '[^a]: First note.',
        '[^b]: Second note.',
      ].join('\n'),
    )
    // As the export preview hands it over: in the preview's body, which a formula takes into the
    // page to be painted.
    const formula = '<span class="katex"><span class="katex-html">x2</span></span>'
    const { document, numbering, footnotes } = await unpack(`<div class="md-editor-preview"><p>Area ${formula}</p>${html}</div>`)
    expect(listNumbers(document, numbering)).toEqual([
      ['one', 1],
      ['two', 2],
      ['nested', 1],
      ['again', 1],
      ['five', 5],
      ['six', 6],
      ['bullet', 1],
    ])
    // The notes are footnotes of their references, without the way back, and nothing else.
    expect(document.match(/<w:footnoteReference w:id="\d+"\/>/g)).toHaveLength(2)
    expect(texts(footnotes).join('|')).toMatch(/First note\.\|?.*Second note\./)
    expect(texts(document).join('').replace(/\s+/g, '')).toBe('Area$x2$onetwonestedBetween.againThen.fivesixbulletNotedtwice.')
    expect(document + footnotes).not.toContain('↩')
  })

  it('writes a note referred to from a note, which Word cannot hold as a footnote, after a rule with its label', async () => {
    const html = new MarkdownIt().use(footnote).render('A[^1]\n\n[^1]: self[^1] and[^2]\n[^2]: two')
    const { document, footnotes } = await unpack(html)
    expect(document.match(/<w:footnoteReference /g)).toHaveLength(1)
    expect(texts(footnotes).join('')).toMatch(/^self\[1:1\] and\[2\]\s*$/)
    const body = paragraphs(document).map((p) => texts(p).join('').trim())
    expect(body).toEqual(['A', '', '[2] two'])
    expect(paragraphs(document)[1]).toContain('<w:pBdr>')
    expect(document + footnotes).not.toContain('↩')
  })

  it('makes the first row of a thead a repeated, shaded header row', async () => {
    const { document } = await unpack('<table><thead><tr><td>A</td><td>B</td></tr></thead><tbody><tr><td>1</td><td></td></tr></tbody></table>')
    const rows = document.match(/<w:tr>.*?<\/w:tr>/gs)!
    expect(rows).toHaveLength(2)
    expect(rows[0]).toContain('<w:tblHeader/>')
    expect(rows[0].match(/w:fill="EEF2F5"/g)).toHaveLength(2)
    expect(rows[1]).not.toContain('tblHeader')
    expect(rows[1]).not.toContain('EEF2F5')
    expect(texts(rows[0]).concat(texts(rows[1]))).toEqual(['A', 'B', '1'])
  })

  it('writes a formula that cannot be painted as its TeX in dollars, counted once', async () => {
    const formula =
      '<span class="katex"><span class="katex-mathml"><math><semantics><mi>x</mi>' +
      '<annotation encoding="application/x-tex">x^2</annotation></semantics></math></span>' +
      '<span class="katex-html">x2</span></span>'
    const { document, result } = await unpack(`<p>Area ${formula}</p>`)
    expect(texts(document).join('')).toBe('Area $x^2$')
    expect(result.degradedFormulas).toBe(1)
  })

  it('writes code lines as shaded Consolas paragraphs, a blank for an empty line, without the preview bar', async () => {
    const { document } = await unpack(
      '<details class="md-editor-code" open><summary class="md-editor-code-head"><span class="md-editor-code-lang">js</span>' +
        '<span class="md-editor-copy-button">复制代码</span></summary><pre><code>a\n\nb\n</code></pre></details>',
    )
    const code = paragraphs(document)
    expect(code.map((p) => texts(p)[0])).toEqual(['a', ' ', 'b'])
    for (const p of code) {
      expect(p).toContain('w:fill="F6F8FA"')
      expect(p).toContain('w:ascii="Consolas"')
    }
  })

  it('colours code tokens as the window\'s light palette does, line by line, line numbers left out', async () => {
    const { document } = await unpack(
      '<pre><code class="language-python"><span class="md-editor-code-line"><span rn-wrapper="" data-line-number="1"></span>' +
        '<span class="md-editor-code-line-content"><span class="hljs-keyword">def</span> <span class="hljs-title function_">f</span>(x):</span></span>\n' +
        '<span class="md-editor-code-line"><span rn-wrapper="" data-line-number="2"></span><span class="md-editor-code-line-content">' +
        '  <span class="hljs-keyword">return</span> <span class="hljs-number">1</span>  <span class="hljs-comment"># c</span></span></span></code></pre>',
    )
    const runs = paragraphs(document).map((p) =>
      [...p.matchAll(/<w:r>.*?<w:color w:val="([^"]+)"\/>.*?<w:t[^>]*>([^<]*)<\/w:t><\/w:r>/gs)].map((m) => [m[2], m[1]]),
    )
    expect(runs).toEqual([
      [['def', 'D73A49'], [' ', '24292F'], ['f', '6F42C1'], ['(x):', '24292F']],
      [['  ', '24292F'], ['return', 'D73A49'], [' ', '24292F'], ['1', '005CC5'], ['  ', '24292F'], ['# c', '6A737D']],
    ])
  })

  it('writes a task list\'s boxes as ☒ and ☐', async () => {
    const { document } = await unpack(
      '<ul class="contains-task-list"><li class="task-list-item"><input class="task-list-item-checkbox" checked="" disabled="" type="checkbox"> done task</li>' +
        '<li class="task-list-item"><input class="task-list-item-checkbox" disabled="" type="checkbox"> open task</li></ul>',
    )
    expect(paragraphs(document).map((p) => texts(p).join(''))).toEqual(['☒ done task', '☐ open task'])
  })

  it('links external addresses only', async () => {
    const { document } = await unpack('<p><a href="#top">up</a> <a href="https://example.org/">site</a></p>')
    expect(document.match(/<w:hyperlink /g)).toHaveLength(1)
    expect(texts(document).join('')).toBe('up site')
  })

  it('clamps the base size to 24 points and sizes headings and code from it', async () => {
    const { styles, document } = await unpack('<h1>T</h1><pre><code>c</code></pre>', { ...OPTS, fontSize: 30 })
    const docDefaults = /<w:docDefaults>.*?<\/w:docDefaults>/s.exec(styles)![0]
    expect(docDefaults).toContain('<w:sz w:val="48"/>')
    const h1 = /<w:style [^>]*w:styleId="Heading1".*?<\/w:style>/s.exec(styles)![0]
    expect(h1).toContain('<w:sz w:val="62"/>')
    expect(document).toContain('<w:pStyle w:val="Heading1"/>')
    expect(paragraphs(document)[1]).toContain('<w:sz w:val="58"/>')
  })

  it('marks quoted text italic and grey, and a rich-text to-do with its box', async () => {
    const { document } = await unpack(
      '<blockquote><p>said</p></blockquote><div data-w-e-type="todo"><input type="checkbox" checked> done </div>',
    )
    const [quote, todo] = paragraphs(document)
    expect(quote).toContain('<w:i/>')
    expect(quote).toContain('w:color="D0D7DE"')
    expect(quote).toContain('<w:color w:val="57606A"/>')
    expect(texts(todo)).toEqual(['☑ done'])
  })
})

describe('long documents', () => {
  // The export preview's HTML holds the document's blocks inside the preview's wrappers.
  const wrapped = (html: string) => `<div class="md-editor-preview-wrapper"><div class="md-editor-preview">${html}</div></div>`

  it.each([
    ['bare', (html: string) => html],
    ['in the preview\'s wrappers', wrapped],
  ])('gives the page a turn before the parse, between the steps of the preparation and before each block, with only the blocks holding formulas laid out in the page (%s)', async (_name, wrap) => {
    const formula = '<span class="katex"><span class="katex-html">x2</span></span>'
    const html = wrap(Array.from({ length: 30 }, (_v, i) => `<p>para ${i} <img src="${PNG_URL}"></p>`).join('') + `<p>Area ${formula}</p>`)
    let turns = 0
    let inPage = ''
    const pace = {
      due: () => true,
      // A turn as a timer gives it: the formulas' blocks go in the page in tasks of their own.
      pause: async () => {
        turns++
        await new Promise((resolve) => setTimeout(resolve, 0))
        inPage ||= document.body.textContent ?? ''
      },
    }
    const paced = await htmlToDocx(html, OPTS, pace)
    // One before the parse, three between the preparation's steps, one before each of the 31
    // blocks when their pictures are started and again when they are written.
    expect(turns).toBe(66)
    expect(inPage).toContain('Area')
    expect(inPage).not.toContain('para 0')
    // Pausing changes nothing in the file.
    const xml = async (blob: Blob) => (await JSZip.loadAsync(await blob.arrayBuffer())).file('word/document.xml')!.async('string')
    const unpaced = await htmlToDocx(html, OPTS, { due: () => false, pause: async () => {} })
    expect(await xml(paced.blob)).toBe(await xml(unpaced.blob))
    expect(document.body.textContent).not.toContain('Area')
  })
})

describe('the hidden area of formulas', () => {
  it('puts the formulas\' blocks in the page a batch at a time, the page given a turn between batches, and takes them out before the end', async () => {
    const formula = (i: number) => `<p>Area ${i} <span class="katex"><span class="katex-html">x${i}</span></span></p>`
    const html = Array.from({ length: BATCH_BLOCKS * 2 + 1 }, (_v, i) => formula(i)).join('')
    // For each batch put in the page: whether a timer queued when the batch before it came ran first.
    const timerRan: boolean[] = []
    const ranBefore: boolean[] = []
    const observer = new MutationObserver((records) => {
      for (const added of records.flatMap((r) => [...r.addedNodes]))
        if (/Area/.test(added.textContent ?? '') && added.parentElement !== document.body) {
          const n = timerRan.push(false) - 1
          ranBefore.push(n === 0 || timerRan[n - 1])
          setTimeout(() => (timerRan[n] = true), 0)
        }
    })
    observer.observe(document.body, { childList: true, subtree: true })
    try {
      await htmlToDocx(html, OPTS)
    } finally {
      observer.disconnect()
    }
    expect(ranBefore).toEqual([true, true, true])
    expect(document.body.textContent).not.toContain('Area')
  })
})

describe('round trip', () => {
  it('reads back with the same headings, paragraphs and table cells', async () => {
    const html = '<h1>标题 One</h1><p>Body <strong>bold</strong></p><h2>Two</h2><table><tr><th>k</th><th>v</th></tr><tr><td>a</td><td>中文</td></tr></table>'
    const { blob } = await htmlToDocx(html, OPTS)
    const back = await mammoth.convertToHtml({ buffer: Buffer.from(await blob.arrayBuffer()) })
    expect(back.value).toBe(
      '<h1>标题 One</h1><p>Body <strong>bold</strong></p><h2>Two</h2>' +
        '<table><thead><tr><th><p>k</p></th><th><p>v</p></th></tr></thead><tbody><tr><td><p>a</p></td><td><p>中文</p></td></tr></tbody></table>',
    )
  })
})

describe('helpers', () => {
  it.each([
    ['x^2', '$x^2$'],
    [' $a$ ', '$a$'],
    ['   ', ''],
  ])('wrapTex(%j) = %j', (tex, want) => expect(wrapTex(tex)).toBe(want))

  it('runs at most six tasks at once, in arrival order', async () => {
    const gate = new ConcurrencyGate(6)
    let running = 0
    let peak = 0
    const started: number[] = []
    const releases: Array<() => void> = []
    const all = Array.from({ length: 9 }, (_v, i) =>
      gate.run(async () => {
        started.push(i)
        peak = Math.max(peak, ++running)
        await new Promise<void>((r) => releases.push(r))
        running--
      }),
    )
    await new Promise((r) => setTimeout(r, 0))
    expect(started).toEqual([0, 1, 2, 3, 4, 5])
    while (releases.length) {
      releases.shift()!()
      await new Promise((r) => setTimeout(r, 0))
    }
    await Promise.all(all)
    expect(started).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8])
    expect(peak).toBe(6)
  })
})

describe('packing off the page', () => {
  // A worker that runs in the test's thread but takes only what a real one can be sent: its
  // messages are copied as postMessage copies them, put together as the worker does.
  function fakeWorker(answer: (model: DocumentModel) => Promise<unknown>) {
    // timerRan: a timer queued when the first blocks were sent ran before the end was sent.
    const seen = { urls: [] as string[], posted: [] as ModelPiece[], terminated: 0, timerRan: false }
    let timerFired = false
    class FakeWorker {
      onmessage: ((e: { data: unknown }) => void) | null = null
      onerror: ((e: { message: string }) => void) | null = null
      private readonly take = assembler()
      constructor(url: URL) {
        seen.urls.push(url.href)
      }
      postMessage(piece: ModelPiece) {
        const copy = structuredClone(piece)
        seen.posted.push(copy)
        if (copy.kind === 'parts' && seen.posted.filter((p) => p.kind === 'parts').length === 1) setTimeout(() => (timerFired = true), 0)
        if (copy.kind === 'end') seen.timerRan = timerFired
        const model = this.take(copy)
        if (model) answer(model).then((data) => this.onmessage?.({ data }))
      }
      terminate() {
        seen.terminated++
      }
    }
    vi.stubGlobal('Worker', FakeWorker)
    return seen
  }
  const packed = async (model: DocumentModel) => ({ ok: true, blob: await packDocument(model) })
  const documentXml = async (blob: Blob) => (await JSZip.loadAsync(await blob.arrayBuffer())).file('word/document.xml')!.async('string')

  it('builds and packs the file in a worker from a description it can be sent', async () => {
    const seen = fakeWorker(packed)
    const { document } = await unpack(`<h1>T</h1><table><tr><td>a</td></tr></table><p><img src="${PNG_URL}"></p>`)
    expect(seen.urls).toHaveLength(1)
    expect(seen.urls[0]).toMatch(/\/docxWorker\.ts\b/)
    expect(seen.posted.map((p) => p.kind)).toEqual(['begin', 'parts', 'end'])
    expect(seen.terminated).toBe(1)
    expect(texts(document)).toEqual(['T', 'a'])
    expect(document).toContain('<pic:pic')
  })

  it('sends a long description in small pieces, giving the page turns between them, and the file is the same', async () => {
    const html = Array.from({ length: 1200 }, (_v, i) => `<p>para <strong>${i}</strong> <em>end</em></p>`).join('')
    const seen = fakeWorker(packed)
    // A slice used up at every step: the page gets a turn as a timer would.
    const pace = { due: () => true, pause: () => new Promise<void>((resolve) => setTimeout(resolve, 0)) }
    const inPieces = await htmlToDocx(html, OPTS, pace)
    expect(seen.timerRan).toBe(true)
    const parts = seen.posted.filter((p) => p.kind === 'parts')
    // 1200 paragraphs of 4 runs each: 6,000 parts in pieces of at most PIECE_WEIGHT.
    expect(parts.length).toBeGreaterThanOrEqual(6000 / PIECE_WEIGHT)
    for (const p of parts) expect(p.parts.length * 5).toBeLessThanOrEqual(PIECE_WEIGHT)
    vi.unstubAllGlobals()
    const whole = await htmlToDocx(html, OPTS, { due: () => false, pause: async () => {} })
    expect(await documentXml(inPieces.blob)).toBe(await documentXml(whole.blob))
  })

  it('a failure in the worker fails the export with its message', async () => {
    fakeWorker(async () => ({ ok: false, message: 'packing failed' }))
    await expect(htmlToDocx('<p>x</p>', OPTS)).rejects.toThrow('packing failed')
  })
})

describe('the description in pieces', () => {
  const run = (text: string) => part('TextRun', { text })
  const para = (...runs: string[]) => part('Paragraph', { children: runs.map(run) })
  const model = (children: Part[]): DocumentModel => ({ sections: [{ properties: {}, children }] })

  it.each([
    ['small blocks fill a piece up to the weight', [para('a'), para('b'), para('c'), para('d')], 4, [[0, 1], [2, 3]]],
    ['a block heavier than the weight goes alone', [para('a'), para('b', 'c', 'd', 'e', 'f'), para('g')], 4, [[0], [1], [2]]],
    ['one piece when everything fits', [para('a'), para('b')], 100, [[0, 1]]],
  ])('%s', (_name, children, weight, groups) => {
    const pieces = [...modelPieces(model(children), weight)]
    expect(pieces[0]).toEqual({ kind: 'begin', model: model([]) })
    expect(pieces.at(-1)).toEqual({ kind: 'end' })
    expect(pieces.slice(1, -1).map((p) => (p.kind === 'parts' ? p.parts.map((x) => children.indexOf(x)) : p.kind))).toEqual(groups)
    const take = assembler()
    const back = pieces.map((p) => take(structuredClone(p))).at(-1)
    expect(back).toEqual(model(children))
  })

  it('refuses a piece that comes before the beginning', () => {
    expect(() => assembler()({ kind: 'parts', section: 0, parts: [] })).toThrow(/before its beginning/)
  })
})
