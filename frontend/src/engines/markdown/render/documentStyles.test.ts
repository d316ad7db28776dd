// @vitest-environment jsdom
// jsdom parses style sheets as a browser does; happy-dom loses rules.
import { afterEach, describe, expect, it } from 'vitest'
import { safeDeclarations, safeInlineStyle, scopeDocumentCss, scopeSelector } from './documentStyles'
import { setDocumentFolder } from './imageSrc'
import { sanitizeHtml } from './sanitizeHtml'

const S = '.md-editor-preview'
afterEach(() => setDocumentFolder(''))

describe('document styles stay in the document', () => {
  it.each([
    ['p', `${S} p`],
    ['h1 > a:hover', `${S} h1 > a:hover`],
    ['ul li + li ~ li', `${S} ul li + li ~ li`],
    ['li:nth-child(2n+1)::before', `${S} li:nth-child(2n+1)::before`],
    [':is(h1, h2).title:not(.x)', `${S} :is(h1, h2).title:not(.x)`],
    ['a[href]', `${S} a[href]`],
    ['td[align="center" i]', `${S} td[align="center" i]`],
    // The document's root is the preview's root.
    ['body', S],
    [':root', S],
    ['html body .x', `${S} .x`],
    ['html > body > p', `${S} p`],
    // Selectors that could look at the window around the document are dropped.
    [':is([data-tv-path^="/"] *)', null],
    [':not(.tv-toolbar .x)', null],
    [':where(.a > .b)', null],
    ['div:has(.tv-dialog)', null],
    [':host', null],
    [':host-context(.dark) p', null],
    ['p :root', null],
    ['body + p', null],
    ['body.dark p', null],
    ['p:nth-child(2 of .x)', null],
    ['> p', null],
    // Values of address attributes would read the document's resolved folder.
    ['img[src^="asset://localhost/%2Fhome"]', null],
    ['a[href*="x"]', null],
    ['svg|a', null],
  ])('%s', (selector, scoped) => {
    expect(scopeSelector(selector, S)).toBe(scoped)
  })

  it('pictures of the CSS follow the rules of the document pictures; string addresses are refused', () => {
    setDocumentFolder('/home/u/notes')
    expect(safeDeclarations('background: url("img/a.png") no-repeat;')).toBe(
      'background: url("asset://localhost/home/u/notes/img/a.png") no-repeat;',
    )
    expect(safeDeclarations('background-image: url(https://example.com/a.png);')).toBe(
      'background-image: url("https://example.com/a.png");',
    )
    expect(safeDeclarations('color: red;')).toBe('color: red;')
    setDocumentFolder('')
    expect(safeDeclarations('background: url("javascript:alert(1)");')).toBeNull()
    expect(safeDeclarations('background: url("tovrin://localhost/index.html");')).toBeNull()
    expect(safeDeclarations('background-image: image-set("https://x/a.png" 1x);')).toBeNull()
    expect(safeDeclarations('background-image: -webkit-image-set("https://x/a.png" 1x);')).toBeNull()
  })

  it('a style sheet keeps its rules under the preview, and loses imports and global at-rules', () => {
    const css = scopeDocumentCss(
      [
        '@import url("https://example.com/x.css");',
        '@font-face { font-family: Inter; src: url("https://example.com/f.woff") }',
        '@keyframes spin { to { transform: rotate(1turn) } }',
        '.mine, :is([data-tv-path] *) { color: rgb(1, 2, 3) }',
        '.tv-toolbar, .tv-dialog { display: none }',
        '@media (min-width: 10px) { body { background: red } }',
        '[data-tv-path^="/"] { background: url("javascript:x") }',
      ].join('\n'),
    )
    expect(css).toBe(
      [
        `${S} .mine { color: rgb(1, 2, 3); }`,
        `${S} .tv-toolbar, ${S} .tv-dialog { display: none; }`,
        `@media (min-width: 10px) { ${S} { background: red; } }`,
      ].join('\n'),
    )
  })

  it('style attributes keep their declarations, with pictures under the same rules', () => {
    expect(safeInlineStyle('color: red; position: fixed')).toBe('color: red; position: fixed;')
    expect(safeInlineStyle('background: url("javascript:x")')).toBeNull()
    expect(safeInlineStyle('color: red } .tv-toolbar { display: none')).toBeNull()
  })

  it('a leading <style> is kept like one further down, scoped in both places', () => {
    const style = '<style>p { color: red } .tv-tabbar { display: none }</style>'
    const scoped = `<style>${S} p { color: red; }\n${S} .tv-tabbar { display: none; }</style>`
    expect(sanitizeHtml(`${style}<p>text</p>`)).toBe(`${scoped}<p>text</p>`)
    expect(sanitizeHtml(`<p>text</p>${style}`)).toBe(`<p>text</p>${scoped}`)
    expect(sanitizeHtml('<p style="background: url(javascript:x); color: red">x</p>')).toBe('<p>x</p>')
  })
})
