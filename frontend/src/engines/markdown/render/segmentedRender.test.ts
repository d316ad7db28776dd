// @vitest-environment jsdom
// Long documents rendered piece by piece must read exactly as rendered whole; the sanitiser
// needs jsdom.
import { mount } from '@vue/test-utils'
import MarkdownIt from 'markdown-it'
import { describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { splitBlocks } from './blockSegments'
import { tovrinMarkdownRules, WHOLE_RENDER } from './markdownRules'
import { resolveImageSrc, sanitizeHtml } from './mdRendererConfig'
import { sanitizeEach } from './sanitizeHtml'
import { drivenObserver } from '@/testing/layoutObservers'
import PreviewBody, { PREVIEW_COMPLETE_EVENT, revealInPreview } from '../preview/PreviewBody'
import { FIRST_SCREEN_CHARS, FIRST_SCREEN_LINES, segmentedRendererOf, withLineOffset, type RenderedDocument } from './segmentedRender'

function markdownIt(
  pieces: { wholeBelow: number | undefined; allAtOnceBelow?: number; minPieceChars?: number; budgetMs?: number; firstScreenLines?: number },
  editorId?: string,
  sanitize = sanitizeHtml,
  sanitizeEach?: (htmls: readonly string[]) => string[],
) {
  const md = new MarkdownIt({ linkify: true })
  // A first rendering renders every piece of these short texts at once, unless a test looks at
  // the first screen (with the bounds of the page). Short as they are, they keep to the time
  // budget as long documents do.
  tovrinMarkdownRules(md, { sanitize, sanitizeEach, resolveImageSrc, editorId, pieces: { minPieceChars: 1, firstScreenLines: Infinity, allAtOnceBelow: 0, ...pieces } })
  return md
}
// Counts the documents markdown-it parses (one per piece rendered).
function countParses(md: MarkdownIt): { n: number } {
  const count = { n: 0 }
  md.core.ruler.push('count', () => {
    count.n++
    return true
  })
  return count
}
const whole = () => markdownIt({ wholeBelow: Infinity })
// A piecewise renderer (plain markdown-it, every piece rendered at once) with the diagram and
// formula options given.
function piecewiseWith(extra: { diagramKey?: () => string; formulasReady?: () => boolean }) {
  const md = new MarkdownIt()
  tovrinMarkdownRules(md, {
    sanitize: sanitizeHtml,
    resolveImageSrc,
    ...extra,
    pieces: { wholeBelow: 0, allAtOnceBelow: 0, minPieceChars: 1, budgetMs: Infinity, firstScreenLines: Infinity },
  })
  return md
}
const piecewise = (budgetMs = Infinity, editorId?: string) => markdownIt({ wholeBelow: 0, budgetMs }, editorId)
const firstScreen = (editorId: string) => markdownIt({ wholeBelow: 0, budgetMs: Infinity, firstScreenLines: FIRST_SCREEN_LINES }, editorId)
const startLines = (src: string) => splitBlocks(src, 1).map((s) => s.line)
// White space between block elements shows nothing (a sanitised comment leaves some behind).
const blocks = (html: string) => html.replace(/>\s+</g, '><')

const DOCUMENTS: [string, string][] = [
  ['headings and paragraphs', '# A\n\npara one\n\npara two\nstill two\n\n## B\n\ntext'],
  ['a fence with blank lines', 'intro\n\n```js\nconst a = 1\n\nbody\n\n```\n\nafter'],
  ['a loose list', '- one\n\n- two\n\n  more of two\n\nafter the list\n\n1. x\n\n2. y'],
  ['a formula block with blank lines', 'a\n\n$$\nx\n\n+ y\n$$\n\nb'],
  ['an HTML comment across blank lines', 'a\n\n<!-- note\n\nstill a note -->\n\nb'],
  ['a raw HTML element across blank lines', 'a\n\n<div align="center">\n\ninside **bold**\n\n</div>\n\nb <b>x</b>'],
  ['a reference defined at the end', 'see [the site][s]\n\ntext\n\n[s]: https://example.com "Site"'],
  ['a quote, a table and indented code', '> q\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n    code\n\n    more code\n\nend'],
  ['an unclosed fence', 'a\n\n```\nno end\n\nstill code'],
  ['a paragraph element left open', '<p align="center"><img src="x.png">\n\n# Title\n\ntext'],
  ['a list and a table across pieces', '<ul><li>\n\none\n\n<li>\n\ntwo\n\n</ul>\n\n<table><tr><td>\n\ncell\n\n</table>\n\nend'],
  ['bold left open', 'a <b>bold\n\nstill bold\n\nmore'],
  ['a tag in a comment', '<!-- <div> -->\n\nafter'],
]

describe('piecewise rendering of long documents', () => {
  it('cuts only between top-level blocks that cannot run on', () => {
    expect(startLines('# A\n\npara\n\n## B')).toEqual([0, 2, 4])
    // Not inside a fence, before a list item, before indented code or after a non-blank line.
    expect(startLines('a\n\n```\nx\n\ny\n```\n\nb')).toEqual([0, 2, 8])
    expect(startLines('- a\n\n- b\n\n  c\n\nd')).toEqual([0, 6])
    expect(startLines('a\n\n    code\n\nb\nc')).toEqual([0, 4])
    expect(startLines('a\n\n<!--\n\n-->\n\nb')).toEqual([0, 2, 6])
    // A backtick line with backticks after it is inline code, not a fence.
    expect(startLines('```x``` a\n\nb\n\n```\ncode\n\nmore\n```')).toEqual([0, 2, 4])
    // A diagram gets a piece of its own whatever the size.
    expect(splitBlocks('a\n\n```mermaid\ngraph TD\n```\n\nb', 1000, /^```mermaid/).map((s) => s.line)).toEqual([0, 2, 6])
  })

  it.each(DOCUMENTS)('renders %s as the whole document does', (_, src) => {
    expect(blocks(piecewise().render(src))).toBe(blocks(whole().render(src)))
  })

  it.each([
    ['a centred logo before a heading and code', '<p align="center"><img src="logo.png" onerror="x()">\n\n# Title\n\n```js\nlet a = "<b>"\n```'],
    ['details around a list', '<details><summary>More</summary>\n\n- one\n- two\n\n</details>\n\ntext'],
    ['a raw table around Markdown', '<table><tr><td>\n\n**cell**\n\n</td></tr></table>\n\nafter'],
    ['inline HTML in a paragraph and a list', 'a <kbd>Ctrl</kbd> b\n\n- <span style="color: red">red</span> item\n\n> quote'],
    ['a leading style block', '<style>p { color: red }</style>\n\npara\n\n<style>h1 { color: blue }</style>'],
  ])('sanitises only the blocks with raw HTML, with the result of sanitising everything: %s', (_, src) => {
    const md = whole()
    const env: Record<string, unknown> = {}
    const everything = sanitizeHtml(md.renderer.render(md.parse(src, env), md.options, env))
    // Compared as parsed: markdown-it and the sanitiser escape quotes in text differently.
    const parsed = (html: string) => Object.assign(document.createElement('div'), { innerHTML: html }).innerHTML
    expect(blocks(parsed(md.render(src)))).toBe(blocks(parsed(everything)))
  })

  it('moves the line of every data-line attribute and nothing else', () => {
    const cases: [string, number, string][] = [
      ['<h2 data-line="1">a</h2>\n<p data-line="10">b <code>data-line="3"</code></p>', 5, '<h2 data-line="6">a</h2>\n<p data-line="15">b <code>data-line="3"</code></p>'],
      ['<li data-line="007"><p data-line="9">x</p></li>', 3, '<li data-line="10"><p data-line="12">x</p></li>'],
      // Not a line: no digits, no closing quote, no space before the name.
      ['<p data-line="">a</p><p data-line="x1">b</p><p xdata-line="2">c</p><p data-line="4', 2, '<p data-line="">a</p><p data-line="x1">b</p><p xdata-line="2">c</p><p data-line="4'],
      ['<p data-line="2"><p data-line="3">', -1, '<p data-line="1"><p data-line="2">'],
      ['no attributes at all', 4, 'no attributes at all'],
    ]
    for (const [html, offset, moved] of cases) expect(withLineOffset(html, offset)).toBe(moved)
    expect(withLineOffset('<p data-line="2">', 0)).toBe('<p data-line="2">')
  })

  it('renders only the changed pieces again, with the lines of the pieces below moved', () => {
    const md = piecewise()
    const parses = countParses(md)
    const src = Array.from({ length: 30 }, (_, i) => `## Part ${i}\n\ntext ${i}`).join('\n\n')
    md.render(src)
    parses.n = 0
    const edited = src.replace('text 3', 'text 3\nand a new line')
    expect(md.render(edited)).toBe(whole().render(edited))
    expect(parses.n).toBe(1)
  })

  it('moves the lines of no unchanged piece again after an edit, even when pieces repeat the same text', () => {
    const md = piecewise()
    const src = Array.from({ length: 40 }, () => '## Same\n\nthe same text').join('\n\n')
    md.render(src)
    // Line numbers are moved by rewriting the data-line attributes of a piece's HTML, each
    // rewrite starting with a search for the first of them.
    const search = vi.spyOn(String.prototype, 'indexOf')
    const moves = () => search.mock.calls.filter((args) => args.length === 1 && args[0] === ' data-line="').length
    try {
      const typed = 'x' + src
      expect(blocks(md.render(typed))).toBe(blocks(whole().render(typed)))
      expect(moves()).toBeLessThanOrEqual(1)
      search.mockClear()
      // A new line moves every piece below it once; the rendering still reads as a whole one.
      const broken = src.replace('the same text', 'the same\ntext')
      expect(blocks(md.render(broken))).toBe(blocks(whole().render(broken)))
      expect(moves()).toBeGreaterThan(30)
    } finally {
      search.mockRestore()
    }
  })

  it('after any edit renders as a first rendering of the text does, cutting again only around the edit', { timeout: 120_000 }, () => {
    const md = piecewise()
    const parts = [
      '# Title', 'para one', '```js\nconst a = 1\n\nbody\n```', '- item\n\n- item two', '<div>\n\ninside\n\n</div>',
      '$$\nx\n\n+ y\n$$', '> quote', 'see [ref][r]', '    code', 'text **bold**', '<!--\n\nnote -->', 'last',
    ]
    let src = Array.from({ length: 3 }, () => parts.join('\n\n')).join('\n\n')
    // Insertions that open or close blocks, and deletions, at positions from a fixed sequence.
    const inserts = ['x', '\n\n', '```\n', '\n```', '- ', '    ', '<div>', '</div>', '$$\n', '#']
    let seed = 7
    const next = (n: number) => (seed = (seed * 48271) % 2147483647) % n
    md.render(src)
    for (let step = 0; step < 40; step++) {
      // Every other edit at the start of a block, where a cut may fall.
      const random = next(src.length)
      const at = step % 2 ? random : Math.max(0, src.indexOf('\n\n', random) + 2)
      src = step % 3 === 2 ? src.slice(0, at) + src.slice(at + next(12)) : src.slice(0, at) + inserts[next(inserts.length)] + src.slice(at)
      // As a renderer that cuts the whole text afresh does.
      expect(md.render(src), `step ${step}`).toBe(piecewise().render(src))
    }
    // A definition added far from its use takes effect.
    const used = `see [ref][r]\n\n${parts.join('\n\n')}`
    md.render(used)
    expect(md.render(`${used}\n\n[r]: https://example.com`)).toContain('<a href="https://example.com">ref</a>')
  })

  const paragraphs = (n: number) => Array.from({ length: n }, (_, i) => `para ${i}`).join('\n\n')

  it('cuts an edited stretch of a long document into blocks, so that the next keystrokes there render one block', () => {
    // Pieces of several blocks each, as a long document gets them.
    const md = markdownIt({ wholeBelow: 0, minPieceChars: 120, budgetMs: Infinity })
    const parsed: string[] = []
    md.core.ruler.push('record', (state) => (parsed.push(state.src), true))
    const block = (i: number) => `## Part ${i}\n\ntext ${i} with [a link](https://example.com/${i})\n\n- item ${i}\n- item two`
    const raw = '<div align="center">\n\ninside <b>bold</b>\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n</div>'
    let src = Array.from({ length: 30 }, (_, i) => (i === 20 ? raw : block(i))).join('\n\n')
    md.render(src)
    // Each edit in two keystrokes: the first cuts its stretch again, the second renders only the
    // blocks it touched (each shorter than a piece of the minimum size).
    const edits: [string, string, string, string][] = [
      ['typing in a paragraph', 'text 12 ', 'text 12x ', 'text 12xy '],
      ['new lines before later pieces', 'text 8 with', 'text 8\n\nwith', 'text 8\n\n\nwith'],
      ['lines removed before later pieces', '- item 9\n- item two\n', '- item two\n', ''],
      ['a new block', '## Part 15', 'para\n\n## Part 15', 'paragraph\n\n## Part 15'],
      ['typing inside a run of raw HTML', 'inside <b>', 'insidez <b>', 'insidezz <b>'],
    ]
    for (const [name, from, first, second] of edits) {
      expect(src, name).toContain(from)
      src = src.replace(from, first)
      expect(md.render(src), `${name}, first keystroke`).toBe(whole().render(src))
      parsed.length = 0
      src = src.replace(first, second)
      expect(md.render(src), `${name}, second keystroke`).toBe(whole().render(src))
      expect(parsed.length, name).toBeGreaterThan(0)
      for (const text of parsed) expect(text.length, `${name}: ${JSON.stringify(text)}`).toBeLessThan(120)
    }
  })

  const farPieces = `${paragraphs(100)}\n\n\`\`\`mermaid\ngraph TD; A-->B\n\`\`\`\n\ncosts $5`
  it.each([
    ['on their own', farPieces],
    ['inside a run of raw HTML', `<div align="center">\n\n${farPieces}\n\n</div>`],
  ])('neither reads nor looks up the pieces an edit did not touch when it renders again: pieces %s', (_, src) => {
    const md = piecewiseWith({ diagramKey: () => 'light', formulasReady: () => false })
    md.render(src)
    const edited = src.replace('para 50', 'para 50 edited')
    const test = vi.spyOn(RegExp.prototype, 'test')
    const includes = vi.spyOn(String.prototype, 'includes')
    const lookups = vi.spyOn(Map.prototype, 'get')
    let html: string
    let reads: unknown[]
    try {
      html = md.render(edited)
      reads = [...test.mock.calls, ...lookups.mock.calls].map(([text]) => text).concat(includes.mock.contexts.map(String))
    } finally {
      test.mockRestore()
      includes.mockRestore()
      lookups.mockRestore()
    }
    expect(html).toBe(whole().render(edited))
    // Pattern tests, searches and cache look-ups of pieces far from the edit (among them the
    // diagram and the formula).
    expect(reads.filter((text) => typeof text === 'string' && /para [0-3]?\d\n|mermaid|\$5/.test(text))).toEqual([])
  })

  it('renders each piece of an open HTML element once, and after an edit only the piece edited', () => {
    const sanitize = vi.fn(sanitizeHtml)
    const md = markdownIt({ wholeBelow: 0, budgetMs: Infinity }, undefined, sanitize)
    const parses = countParses(md)
    const src = `<div align="center">\n\n${paragraphs(200)}\n\n</div>\n\nafter`
    const first = md.render(src)
    expect(blocks(first)).toBe(blocks(whole().render(src)))
    // One parse per piece: the div's opening, 200 paragraphs, its end and the last paragraph.
    expect(parses.n).toBe(203)
    expect(sanitize).toHaveBeenCalledTimes(1)
    parses.n = 0
    sanitize.mockClear()
    const edited = src.replace('para 150', 'para 150 edited')
    expect(blocks(md.render(edited))).toBe(blocks(whole().render(edited)))
    expect(parses.n).toBe(1)
    expect(sanitize).not.toHaveBeenCalled()
  })

  it('sanitises a rendering in one pass, however many of its pieces hold raw HTML', () => {
    const sanitize = vi.fn(sanitizeHtml)
    const each = vi.fn(sanitizeEach)
    const md = markdownIt({ wholeBelow: 0, budgetMs: Infinity }, undefined, sanitize, each)
    const passes = () => sanitize.mock.calls.length + each.mock.calls.length
    const badges = Array.from({ length: 40 }, (_, i) => `Press <kbd>${i}</kbd> <img src="b${i}.png" onerror="x()">`).join('\n\n')
    const src = `<p align="center"><img src="logo.png">\n\n${badges}\n\n<div>\n\n${paragraphs(20)}\n\n</div>\n\n<b>bold\n\nstill bold</b>\n\nend`
    const first = md.render(src)
    expect(blocks(first)).toBe(blocks(whole().render(src)))
    expect(first).not.toContain('onerror')
    expect(passes()).toBe(1)
    // After an edit, only what changed is sanitised.
    const edited = src.replace('<kbd>7</kbd>', '<kbd>seven</kbd>')
    expect(blocks(md.render(edited))).toBe(blocks(whole().render(edited)))
    expect(passes()).toBe(2)
    expect(each.mock.calls[0][0].length).toBeGreaterThan(40)
  })

  it('sanitises only the raw blocks of a run whose pieces hold several blocks', () => {
    const sanitized: string[] = []
    const sanitize = (html: string) => (sanitized.push(html), sanitizeHtml(html))
    const each = (htmls: readonly string[]) => (sanitized.push(...htmls), sanitizeEach(htmls))
    const md = markdownIt({ wholeBelow: 0, minPieceChars: 40, budgetMs: Infinity }, undefined, sanitize, each)
    const src = `<div align="center">\n\n${paragraphs(30)}\n\n<b>bold</b> and <img src="a.png" onerror="x()">\n\n${paragraphs(5)}\n\n</div>\n\nafter`
    const first = md.render(src)
    expect(blocks(first)).toBe(blocks(whole().render(src)))
    expect(first).not.toContain('onerror')
    expect(sanitized.join('')).not.toMatch(/para \d/)
    // Pieces of several blocks each, with the lines of each moved: the same as a whole rendering.
    for (const [name, doc] of DOCUMENTS) {
      expect(blocks(markdownIt({ wholeBelow: 0, minPieceChars: 12 }).render(doc)), name).toBe(blocks(whole().render(doc)))
    }
  })

  it('lets a paragraph element left open end at the next block', () => {
    const md = piecewise()
    const parses = countParses(md)
    const src = `<p align="center"><img src="logo.png">\n\n${paragraphs(50)}`
    md.render(src)
    parses.n = 0
    const edited = src.replace('para 40', 'para 40 edited')
    expect(blocks(md.render(edited))).toBe(blocks(whole().render(edited)))
    expect(parses.n).toBe(1)
  })

  it('keeps to the time budget inside a run of open HTML and completes it in the background', async () => {
    const md = piecewise(0, 'run-budget-test')
    const src = `<div>\n\n${paragraphs(40)}\n\n</div>`
    const first = md.render(src)
    expect(first).toContain('class="tv-pending"')
    expect(first).not.toContain('para 39')
    const done = await new Promise<RenderedDocument>((resolve) => {
      segmentedRendererOf('run-budget-test')!.subscribe((doc) => doc.complete && resolve(doc))
    })
    const joined = done.pieces.map((p) => withLineOffset(p.base, p.line)).join('')
    expect(blocks(joined)).toBe(blocks(whole().render(src)))
  })

  it('keeps diagram pieces by their text and the diagram theme', () => {
    let theme = 'light'
    const md = piecewiseWith({ diagramKey: () => theme })
    const parses = countParses(md)
    const src = 'a\n\n```mermaid\ngraph TD; A-->B\n```\n\nb'
    md.render(src)
    parses.n = 0
    md.render(src.replace('b', 'b edited'))
    expect(parses.n).toBe(1)
    theme = 'dark'
    parses.n = 0
    md.render(src.replace('b', 'b edited'))
    expect(parses.n).toBe(1)
  })

  it('makes a piece with a formula again once formulas can be drawn, and no other piece', () => {
    let ready = false
    const md = piecewiseWith({ formulasReady: () => ready })
    const parses = countParses(md)
    const src = 'a\n\ncosts $5 and $x$ here\n\nb'
    md.render(src)
    parses.n = 0
    md.render(src)
    expect(parses.n).toBe(0)
    ready = true
    md.render(src)
    expect(parses.n).toBe(1)
    parses.n = 0
    md.render(src)
    expect(parses.n).toBe(0)
  })

  it('renders what the budget allows at once and the rest in the background', async () => {
    const md = piecewise(0, 'budget-test')
    const src = Array.from({ length: 40 }, (_, i) => `para ${i}`).join('\n\n')
    const first = md.render(src)
    expect(first).toContain('class="tv-pending"')
    expect(first).toContain('<p data-line="1">para 0</p>')
    const done = await new Promise<RenderedDocument>((resolve) => {
      segmentedRendererOf('budget-test')!.subscribe((doc) => doc.complete && resolve(doc))
    })
    const joined = done.pieces.map((p) => withLineOffset(p.base, p.line)).join('')
    expect(joined).toBe(whole().render(src))
    // Past the budget again, pieces already rendered stay shown; only the new one waits.
    const edited = `new first line\n\n${src.replace('para 39', 'para 39 edited')}`
    const again = segmentedRendererOf('budget-test')!.documentFor(md.render(edited))!
    expect(again.pieces.filter((p) => p.pending).map((p) => p.line)).toEqual([80])
    expect(again.pieces.filter((p) => !p.pending)).toHaveLength(40)
  })
})

// Sections of about 230 characters: a heading and a paragraph each.
const sections = (n: number, tag = '') => Array.from({ length: n }, (_, i) => `## Part ${i}${tag}\n\n${'word '.repeat(40)}${i}${tag}`).join('\n\n')

describe('the first rendering of a new text', () => {
  const startsOf = (doc: RenderedDocument) => {
    let at = 0
    return doc.pieces.map((p) => ((at += p.chars), at - p.chars))
  }
  const joined = (doc: RenderedDocument) => doc.pieces.map((p) => withLineOffset(p.base, p.line)).join('')
  const settle = () => new Promise((resolve) => setTimeout(resolve, 20))
  const pastScreen = (doc: RenderedDocument) => startsOf(doc).map((at, k) => at >= FIRST_SCREEN_CHARS || doc.pieces[k].line >= FIRST_SCREEN_LINES)

  // Short lines reach the bound of lines first, long ones the bound of characters.
  it.each([
    ['short lines', Array.from({ length: 300 }, (_, i) => `line ${i}`).join('\n\n'), 'lines'],
    ['long lines', Array.from({ length: 60 }, (_, i) => `${'word '.repeat(120)}${i}`).join('\n\n'), 'chars'],
  ])('leaves the pieces past about a screen of %s waiting', (_, src, bound) => {
    const md = firstScreen(`screen-bound-${bound}`)
    const first = segmentedRendererOf(`screen-bound-${bound}`)!.documentFor(md.render(src))!
    expect(first.pieces.map((p) => p.pending)).toEqual(pastScreen(first))
    // The first piece that waits does so for the bound named, the other one not yet reached.
    const k = first.pieces.findIndex((p) => p.pending)
    const byLines = first.pieces[k].line >= FIRST_SCREEN_LINES
    const byChars = startsOf(first)[k] >= FIRST_SCREEN_CHARS
    expect([byLines, byChars]).toEqual(bound === 'lines' ? [true, false] : [false, true])
  })

  it('renders only the pieces of about a screen; a piece asked for renders alone, as inside the whole', async () => {
    const md = firstScreen('screen-test')
    const parses = countParses(md)
    const renderer = segmentedRendererOf('screen-test')!
    const src = sections(60)
    const doc = renderer.documentFor(md.render(src))!
    expect(doc.pieces.map((p) => p.pending)).toEqual(pastScreen(doc))
    expect(doc.pieces.filter((p) => !p.pending).length).toBeGreaterThan(10)
    expect(parses.n).toBe(doc.pieces.filter((p) => !p.pending).length)
    const whole = markdownIt({ wholeBelow: Infinity }).render(src)
    expect(whole.startsWith(doc.pieces.filter((p) => !p.pending).map((p) => withLineOffset(p.base, p.line)).join(''))).toBe(true)

    // A preview that shows pieces as they come into view asks for one far below.
    const unsubscribe = renderer.subscribe(() => {}, false)
    parses.n = 0
    const target = doc.pieces.at(-1)!
    renderer.request(target.line)
    await settle()
    const after = renderer.documentFor(doc.html)!
    expect(parses.n).toBe(1)
    const arrived = after.pieces.find((p) => p.line === target.line)!
    expect(arrived.pending).toBe(false)
    expect(whole.endsWith(withLineOffset(arrived.base, arrived.line))).toBe(true)

    // An edit renders what it changed, wherever it is; what still waits keeps waiting.
    parses.n = 0
    const edited = renderer.documentFor(md.render(src.replace('word 59', 'edited 59').replace('word 40', 'edited 40')))!
    expect(parses.n).toBe(2)
    // The paragraph of the 40th section, on line 4 × 40 + 2.
    expect(edited.pieces.find((p) => p.line === 162)?.pending).toBe(false)
    expect(edited.pieces.filter((p) => p.pending)).toHaveLength(after.pieces.filter((p) => p.pending).length - 1)
    unsubscribe()
  })

  it('completes the text in the background for a preview that shows every piece, and renders it whole when asked', async () => {
    const md = firstScreen('screen-all-test')
    const renderer = segmentedRendererOf('screen-all-test')!
    const src = sections(60)
    expect(renderer.documentFor(md.render(src))!.complete).toBe(false)
    const done = await new Promise<RenderedDocument>((resolve) => renderer.subscribe((doc) => doc.complete && resolve(doc)))
    expect(joined(done)).toBe(whole().render(src))
    // Another text rendered whole at once.
    const other = sections(60, ' b')
    const env = { [WHOLE_RENDER]: true }
    expect(md.render(other, env)).toBe(whole().render(other))
  })

  it('renders a run of raw HTML left open in the first screen to its end', () => {
    const md = firstScreen('screen-run-test')
    const src = `<div align="center">\n\n${sections(60)}\n\n</div>\n\n${sections(30, ' after')}`
    const doc = segmentedRendererOf('screen-run-test')!.documentFor(md.render(src))!
    expect(doc.pieces[0].pending).toBe(false)
    expect(doc.pieces[0].chars).toBeGreaterThan(60 * 200)
    expect(blocks(doc.pieces[0].base)).toBe(blocks(whole().render(src.slice(0, doc.pieces[0].chars))))
    expect(doc.pieces.slice(1).every((p) => p.pending)).toBe(true)
  })
})

describe('the preview body', () => {
  const shown = (el: Element) => el.innerHTML.replace(/<!---->/g, '')

  it('keeps the nodes of unchanged pieces and moves their lines', async () => {
    const md = piecewise(Infinity, 'body-test')
    const src = '# Top\n\nfirst\n\nmiddle\n\nlast'
    const wrapper = mount(PreviewBody, { props: { id: 'body-test-preview', class: 'md-editor-preview', html: md.render(src) } })
    const before = [...wrapper.element.children]
    const edited = src.replace('middle', 'middle changed\n\nand a new paragraph')
    await wrapper.setProps({ html: md.render(edited) })
    const after = [...wrapper.element.children]
    expect(shown(wrapper.element)).toBe(whole().render(edited))
    expect(after[0]).toBe(before[0])
    expect(after[1]).toBe(before[1])
    expect(after[2]).not.toBe(before[2])
    expect(after.at(-1)).toBe(before.at(-1))
    expect(after.at(-1)?.getAttribute('data-line')).toBe('9')
    wrapper.unmount()
  })

  it('shows the pieces rendered in the background and then says it is complete', async () => {
    const md = piecewise(0, 'late-test')
    const src = Array.from({ length: 40 }, (_, i) => `para ${i}`).join('\n\n')
    const wrapper = mount(PreviewBody, {
      props: { id: 'late-test-preview', class: 'md-editor-preview', html: md.render(src) },
      attachTo: document.body,
    })
    expect(wrapper.element.querySelector('.tv-pending')).not.toBeNull()
    await new Promise((resolve) => wrapper.element.addEventListener(PREVIEW_COMPLETE_EVENT, resolve, { once: true }))
    await nextTick()
    expect(wrapper.element.querySelector('.tv-pending')).toBeNull()
    expect(shown(wrapper.element)).toBe(whole().render(src))
    wrapper.unmount()
  })

  it('in view of the user, renders only the pieces that scroll into view', async () => {
    const { observed, seen } = drivenObserver()
    try {
      const md = piecewise(0, 'view-test')
      const parses = countParses(md)
      const src = Array.from({ length: 40 }, (_, i) => `para ${i} ${'words '.repeat(40)}`).join('\n\n')
      const wrapper = mount(PreviewBody, {
        props: { id: 'view-test-preview', class: 'md-editor-preview', html: md.render(src) },
        attachTo: document.body,
      })
      await new Promise((resolve) => setTimeout(resolve, 50))
      // The first piece was rendered at once; nothing else while nothing else is in view.
      expect(parses.n).toBe(1)
      expect(wrapper.element.querySelector('p')?.textContent).toMatch(/^para 0 /)
      const last = [...observed].find((el) => el.getAttribute('data-line') === '79')!
      expect(last.classList.contains('tv-pending')).toBe(true)
      seen(last)
      await new Promise((resolve) => setTimeout(resolve, 50))
      expect(parses.n).toBe(2)
      // Its content arrives as a placeholder in view, which then shows it.
      const arrived = [...observed].find((el) => el.getAttribute('data-line') === '79')
      if (arrived) seen(arrived)
      expect(wrapper.element.querySelector('p[data-line="79"]')?.textContent).toMatch(/^para 39 /)
      expect(wrapper.element.querySelectorAll('p')).toHaveLength(2)
      wrapper.unmount()
    } finally {
      vi.unstubAllGlobals()
    }
  })

  it('in view of the user, shows a short document whole at once, and a keystroke renders only its piece', async () => {
    const { observed } = drivenObserver()
    try {
      // The page's bounds for short documents, with no time budget left at all.
      const md = markdownIt({ wholeBelow: undefined, allAtOnceBelow: undefined, budgetMs: 0 }, 'short-test')
      const parses = countParses(md)
      const src = Array.from({ length: 40 }, (_, i) => `para ${i} ${'words '.repeat(20)}`).join('\n\n')
      const wrapper = mount(PreviewBody, {
        props: { id: 'short-test-preview', class: 'md-editor-preview', html: md.render(src) },
        attachTo: document.body,
      })
      expect(segmentedRendererOf('short-test')?.documentFor(wrapper.props('html'))?.pieces.length).toBe(40)
      expect(wrapper.element.querySelectorAll('p')).toHaveLength(40)
      expect(observed.size).toBe(0)
      const untouched = wrapper.element.querySelector('p[data-line="1"]')
      parses.n = 0
      const typed = src.replace('para 20 ', 'para 20 typed ')
      await wrapper.setProps({ html: md.render(typed) })
      expect(parses.n).toBe(1)
      // The other pieces' elements stay as they were.
      expect(wrapper.element.querySelector('p[data-line="1"]')).toBe(untouched)
      expect(blocks(wrapper.element.innerHTML.replace(/<!---->/g, ''))).toBe(blocks(whole().render(typed)))
      wrapper.unmount()
    } finally {
      vi.unstubAllGlobals()
    }
  })

  it('renders and shows the piece holding an anchor far below when asked for it', async () => {
    drivenObserver()
    try {
      const md = piecewise(Infinity, 'reveal-test')
      const src = `${sections(60)}\n\n<h2 id="far">Far</h2>\n\n${sections(5, ' end')}`
      const wrapper = mount(PreviewBody, {
        props: { id: 'reveal-test-preview', class: 'md-editor-preview', html: md.render(src) },
        attachTo: document.body,
      })
      expect(wrapper.element.querySelector('#far')).toBeNull()
      const far = revealInPreview(wrapper.element, 'far')
      expect(far?.textContent).toBe('Far')
      expect(wrapper.element.contains(far)).toBe(true)
      expect(revealInPreview(wrapper.element, 'nowhere')).toBeNull()
      wrapper.unmount()
    } finally {
      vi.unstubAllGlobals()
    }
  })

  it('still shows a piece asked for when a new rendering comes before it', async () => {
    const { observed, seen } = drivenObserver()
    try {
      const md = piecewise(Infinity, 'asked-test')
      const src = sections(60)
      const wrapper = mount(PreviewBody, {
        props: { id: 'asked-test-preview', class: 'md-editor-preview', html: md.render(src) },
        attachTo: document.body,
      })
      // The last paragraph (line 239) comes into view, and an edit at the top renders before it arrives.
      seen([...observed].find((el) => el.getAttribute('data-line') === '239')!)
      await wrapper.setProps({ html: md.render(src.replace('word 0', 'edited 0')) })
      await new Promise((resolve) => setTimeout(resolve, 50))
      expect(wrapper.element.querySelector('p[data-line="3"]')?.textContent).toMatch(/edited 0$/)
      expect(wrapper.element.querySelector('p[data-line="239"]')?.textContent).toMatch(/word 59$/)
      wrapper.unmount()
    } finally {
      vi.unstubAllGlobals()
    }
  })
})
