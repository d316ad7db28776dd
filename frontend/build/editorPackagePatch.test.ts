// @vitest-environment jsdom
// The build-time edits of the editor packages, run over the packages as installed: they must find
// their expressions (an upgrade that changes them fails here and in the build), the package's own
// rules must still read the source lines through the edited render environment, and the rich-text
// editor must still build the very HTML it built before.
import { readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { mount, type VueWrapper } from '@vue/test-utils'
import { MdPreview } from 'md-editor-v3'
import { createEditor, DomEditor } from '@wangeditor/editor'
import { parseAst } from 'vite'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import {
  EditorPackagePatchError,
  LANGUAGE_MODULE,
  PATCHES,
  PREVIEW_CHUNK,
  RICH_TEXT_MODULE,
  packageOf,
  patchLanguageModule,
  patchPreviewChunk,
  patchRichTextModule,
  writtenFor,
} from './editorPackagePatch'

const require = createRequire(import.meta.url)
const installed = readFileSync(require.resolve(PREVIEW_CHUNK), 'utf8')
// The package's exports name no subpath: its folder is found from its entry.
const language = readFileSync(require.resolve('@codemirror/language').replace(/dist\/index\.c?js$/, 'dist/index.js'), 'utf8')
const richText = readFileSync(require.resolve(RICH_TEXT_MODULE), 'utf8')

describe('patchPreviewChunk', () => {
  it('edits the installed chunk into a module that still parses, with no whole-text split left in it', () => {
    const patched = patchPreviewChunk(installed)
    expect(() => parseAst(patched)).not.toThrow()
    expect(installed).toMatch(/srcLines:\s*e\.modelValue\.split/)
    expect(patched).not.toMatch(/srcLines:\s*e\.modelValue\.split/)
  })

  const render = /\{\s*srcLines:\s*e\.modelValue\.split\(`\n`\)\s*\}/g
  let n = 0
  it.each([
    ['renamed', installed.replace(render, '{ srcLines: e.value.split(`\n`) }'), 0],
    ['only one left', installed.replace(render, (m) => (n++ === 0 ? '{}' : m)), 1],
    ['a third use added', `${installed}\nw.render(e.modelValue, { srcLines: e.modelValue.split(\`\n\`) });`, 3],
  ])('stops with the file and the count when the expression is %s', (_, code, found) => {
    expect(() => patchPreviewChunk(code)).toThrow(EditorPackagePatchError)
    expect(() => patchPreviewChunk(code)).toThrow(new RegExp(`${PREVIEW_CHUNK}.*found it ${found} times`))
  })
})

describe('patchPreviewChunk: the tools of diagrams drawn late', () => {
  it('joins the diagram tools pass once, in a module that still parses', () => {
    const patched = patchPreviewChunk(installed)
    expect(() => parseAst(patched)).not.toThrow()
    // Its declaration and its one use, beside the pass.
    expect(patched.match(/__tvToolsForLateDiagrams\(/g)).toHaveLength(2)
  })

  it.each([
    ['the tools pass renamed', installed.replace('B = ot(H,', 'B = copyTools(H,'), 'diagram tools pass'],
    ['its hooks imported under other names', installed.replace('onMounted as L,', 'onMounted as Lm,'), 'imports'],
  ])('stops naming what is missing when %s', (_, code, what) => {
    expect(() => patchPreviewChunk(code)).toThrow(new RegExp(`${PREVIEW_CHUNK}: expected the ${what}`))
  })
})

describe('patchLanguageModule', () => {
  it('shortens the installed parser\'s parse-ahead in both of its uses, into a module that still parses', () => {
    const patched = patchLanguageModule(language)
    expect(() => parseAst(patched)).not.toThrow()
    expect(language).toMatch(/Work\.MaxParseAhead/)
    expect(patched).not.toMatch(/Work\.MaxParseAhead/)
    // The idle-time parse and its done check use the same distance.
    expect(patched).toMatch(/isDone\(vpTo \+ 10000 \/\* parse-ahead \*\/\)/)
    expect(patched).toMatch(/vpTo \+ \(viewportFirst \? 0 : 10000 \/\* parse-ahead \*\/\)/)
  })

  it.each([
    ['gone', language.replaceAll('100000 /* Work.MaxParseAhead */', '5e5'), 0],
    ['used once more', `${language}\nconst x = 100000 /* Work.MaxParseAhead */;`, 3],
  ])('stops with the file and the count when the constant is %s', (_, code, found) => {
    expect(() => patchLanguageModule(code)).toThrow(new RegExp(`${LANGUAGE_MODULE}.*found it ${found} times`))
  })
})

describe('patchRichTextModule', () => {
  it('puts the quick answer before the parse of the plain-text test and the kept blocks into the view update and the HTML build, in a module that still parses', () => {
    const patched = patchRichTextModule(richText)
    expect(() => parseAst(patched)).not.toThrow()
    expect(patched).toContain('return!/<(?!br>)/.test(e)||0===Mp("<div>"+e+"</div>").children()')
    expect(patched).toContain('s.children=__tvBlockVnodes(l,t,(function(e,n){var r=UT(e,n,t,t);return RT(r),r}))')
    expect(patched).toContain('return __tvBlocksHtml(void 0===e?[]:e,t,JB)')
    expect(patched).toContain('if(!Zl(o)&&zl(o)){if(!e.h.F&&e._<1)return;')
    expect(patched).toContain('case"insert_text":case"remove_text":var{path:t}=e;return Mf.levels(t).slice(1);case"set_node":')
    expect(patched).toContain('Df=e=>Ll(e)&&!Bf.isEditor(e)&&Nf.isNodeList(e.children)')
    expect(patched).toContain('||__tvFrozenByHelper().has(e)||Object.isFrozen(e)}')
    expect(patched).toContain('Array.isArray(e)||Object.freeze(e),__tvFrozenByHelper().add(e),')
  })

  it.each([
    ['the plain-text test is gone', richText.replace('"BR"!==e.tagName', '"BR"!==e.nodeName'), 0],
    ['the plain-text test is there twice', `${richText}\nfunction ZZ(e){return 0===Mp("<div>"+e+"</div>").children().filter((function(e){return"BR"!==e.tagName})).length}`, 2],
    ['the view update\'s block nodes made another way', richText.replace('return RT(r),r}))', 'return r}))'), 0],
    ['the HTML build made another way', richText.replace('t.getHtml=function(){var e=t.children;', 't.getHtml=function(){var e=t.children||[];'), 0],
    ['the dirty paths of a text operation made another way', richText.replace('case"remove_text":case"set_node":var{path:t}=e;', 'case"remove_text":case"set_node":var{path:t}=e;;'), 0],
    ['the element test made another way', richText.replace('Df=e=>Ll(e)&&Nf.isNodeList(e.children)&&!Bf.isEditor(e)', 'Df=e=>Ll(e)&&!Bf.isEditor(e)&&Nf.isNodeList(e.children)'), 0],
    ['the frozen test made another way', richText.replace('||Object.isFrozen(e)}function Jl', '||Object.isFrozen(e)||!1}function Jl'), 0],
    ['the freeze made another way', richText.replace('=Xl),Object.freeze(e),', '=Xl),void Object.freeze(e),'), 0],
    ['the finishing of an item made another way', richText.replace('if(zl(o)&&!Zl(o)){', 'if(zl(o)&&!Zl(o)&&!0){'), 0],
  ])('stops with the file and the count when %s', (_, code, found) => {
    expect(() => patchRichTextModule(code)).toThrow(new RegExp(`${RICH_TEXT_MODULE}.*found it ${found} times`))
  })
})

describe('the versions the edits were written for', () => {
  // The package's own package.json, found from the patched file (the packages' exports name no subpath).
  const installedVersion = (file: string) => {
    const path = require.resolve(file.startsWith('@codemirror/language/') ? '@codemirror/language' : file)
    const root = path.slice(0, path.lastIndexOf(`/node_modules/${packageOf(file)}/`) + `/node_modules/${packageOf(file)}`.length)
    return (JSON.parse(readFileSync(`${root}/package.json`, 'utf8')) as { version: string }).version
  }

  it.each(PATCHES.map((p) => [packageOf(p.file), p.file]))('package.json pins %s to the installed version', (pkg, file) => {
    expect(writtenFor(pkg)).toMatch(/^\d+\.\d+\.\d+$/)
    expect(writtenFor(pkg)).toBe(installedVersion(file))
  })

  it.each([
    [PREVIEW_CHUNK, () => patchPreviewChunk('')],
    [LANGUAGE_MODULE, () => patchLanguageModule('')],
    [RICH_TEXT_MODULE, () => patchRichTextModule('')],
  ])('a failed edit of %s names the version it was written for', (file, patch) => {
    const pkg = packageOf(file)
    expect(patch).toThrow(`written for ${pkg} ${writtenFor(pkg)}:`)
  })
})

describe('the patched package in the page', () => {
  // Every preview is unmounted after its test, so none of its timers fires once the environment is gone.
  const mounted: VueWrapper[] = []
  afterEach(() => {
    for (const wrapper of mounted.splice(0)) wrapper.unmount()
    vi.restoreAllMocks()
    document.body.innerHTML = ''
  })

  async function rendered(text: string): Promise<HTMLElement> {
    const wrapper = mount(MdPreview, { props: { id: 'tv-patch-test', modelValue: text, noEcharts: true }, attachTo: document.body })
    mounted.push(wrapper)
    await vi.waitFor(() => expect(wrapper.element.querySelector('[data-line]')).not.toBeNull())
    await nextTick()
    return wrapper.element as HTMLElement
  }

  it('splits the text only for a rule that reads its lines, and that rule gets them', async () => {
    const split = vi.spyOn(String.prototype, 'split')
    const plain = '# Title\n\nSome text.\n\n```js\nlet a = 1\n```\n'
    const root = await rendered(plain)
    expect(root.querySelector('h1')?.textContent).toContain('Title')
    expect(split.mock.contexts.some((self) => String(self) === plain)).toBe(false)

    // The diagram rule marks a fence closed when its last source line is the closing fence.
    const diagrams = '```mermaid\ngraph TD\n  A-->B\n```\n\ntext\n\n```mermaid\ngraph TD\n  C-->D'
    const marked = await rendered(diagrams)
    const closed = [...marked.querySelectorAll('.md-editor-mermaid')].map((el) => el.getAttribute('data-closed'))
    expect(closed).toEqual(['true', 'false'])
  })
})

describe('the patched rich-text editor', () => {
  // The package's CommonJS build, loaded beside the page's patched ES module, as it was installed.
  const unpatched = require('@wangeditor/editor') as typeof import('@wangeditor/editor')
  const DOCUMENT = [
    '<h1>Title &amp; more</h1>',
    '<p>a &lt;b&gt; c  d&nbsp;&nbsp;e ® © ™ <strong>bold</strong> <em>it</em> <u>u</u> <s>s</s> <code>x &lt; y</code> <sub>2</sub><sup>3</sup></p>',
    '<p style="text-align: center;">centred <span style="color: rgb(255, 0, 0);">red</span> <span style="background-color: rgb(0, 0, 255);"><strong>blue bold</strong></span></p>',
    '<p style="text-indent: 2em;">indented <span style="font-size: 24px;">big</span> <span style="color: rgb(255, 0, 0); font-size: 24px;"><em>both</em></span> <a href="https://x.test/a?b=1&amp;c=2" target="_blank">link</a></p>',
    '<ul><li>one</li><li>two<br>lines</li></ul><ol><li>first</li></ol>',
    '<blockquote>quote &lt;br&gt; here</blockquote>',
    '<pre><code class="language-javascript">let a = 1 &lt; 2\n  b</code></pre>',
    '<table><tbody><tr><th>h</th></tr><tr><td>c <strong>d</strong></td></tr></tbody></table>',
    '<p><br></p>',
  ].join('')
  const htmlOf = (make: typeof createEditor, html: string) => {
    const box = document.createElement('div')
    document.body.append(box)
    return make({ selector: box, html }).getHtml()
  }
  afterEach(() => vi.restoreAllMocks())

  it('builds the same HTML as the package as installed', () => {
    const before = htmlOf(unpatched.createEditor, DOCUMENT)
    expect(before).toContain('&lt;b&gt;')
    expect(htmlOf(createEditor, DOCUMENT)).toBe(before)
  })

  // An editor of each build on `html`, and its editing area's markup without the element ids
  // (numbered per build) and without `data-slate-inline="false"`, which nothing reads: a block made
  // with the editor carries it until it is made again, which the patched view does only for blocks
  // that changed.
  type Made = { editor: ReturnType<typeof createEditor>; markup: () => string }
  const made = (make: typeof createEditor, html: string): Made => {
    const box = document.createElement('div')
    document.body.append(box)
    const editor = make({ selector: box, html })
    const area = () => box.querySelector('[data-slate-editor]')!
    return { editor, markup: () => area().innerHTML.replace(/ id="w-e-[a-z]+-\d+"| data-slate-inline="false"/g, '') }
  }
  const changed = (editor: Made['editor']) => new Promise<void>((resolve) => editor.once('change', () => resolve()))
  const BLOCKS = '<h2>Head</h2><p>first <strong>bold</strong> words</p><blockquote>quoted</blockquote><p>second</p><ul><li>item</li></ul><p>third</p><p>last</p>'

  // Each step, run on both editors; it changes the document, the selection or the read-only state.
  type Step = [string, (e: Made['editor']) => void]
  const at = (path: number[], offset: number) => ({ anchor: { path, offset }, focus: { path, offset } })
  it.each<[string, Step[]]>([
    ['typing in a paragraph', [['select', (e) => e.select(at([3, 0], 6))], ['type', (e) => e.insertText('x')], ['type', (e) => e.insertText('y')]]],
    ['a new block before others', [['select', (e) => e.select(at([1, 0], 3))], ['enter', (e) => e.insertBreak()], ['type', (e) => e.insertText('z')], ['type below', (e) => (e.select(at([7, 0], 4)), e.insertText('q'))]]],
    ['a block removed and undone', [['select', (e) => e.select(at([3, 0], 0))], ['merge', (e) => e.deleteBackward('character')], ['undo', (e) => e.undo?.()], ['redo', (e) => e.redo?.()]]],
    ['a mark and typing over the marked words', [['select', (e) => e.select({ anchor: { path: [5, 0], offset: 0 }, focus: { path: [5, 0], offset: 5 } })], ['bold', (e) => e.addMark('bold', true)], ['type over', (e) => e.insertText('t')]]],
    ['typing in a list item', [['select', (e) => e.select(at([4, 0], 4))], ['type', (e) => e.insertText('s')]]],
  ])('shows the same editing area as the package as installed after %s', async (_, steps) => {
    const patched = made(createEditor, BLOCKS)
    const installed = made(unpatched.createEditor, BLOCKS)
    expect(patched.markup()).toBe(installed.markup())
    for (const [name, step] of steps) {
      const done = Promise.all([changed(patched.editor), changed(installed.editor)])
      step(patched.editor)
      step(installed.editor)
      await done
      expect(patched.markup(), name).toBe(installed.markup())
      expect(patched.editor.getHtml(), name).toBe(installed.editor.getHtml())
      // Each block is found where it is (the editor maps the page's selection to the document by it).
      expect(patched.editor.children.map((node) => DomEditor.findPath(patched.editor, node)), name).toEqual(
        patched.editor.children.map((_, i) => [i]),
      )
    }
  })

  it('shows the same editing area as the package as installed when made read-only and editable again', async () => {
    const patched = made(createEditor, BLOCKS)
    const installed = made(unpatched.createEditor, BLOCKS)
    for (const editor of [patched.editor, installed.editor]) editor.disable()
    expect(patched.markup()).toBe(installed.markup())
    expect(patched.markup()).toMatch(/contenteditable="false"|<p/)
    for (const editor of [patched.editor, installed.editor]) editor.enable()
    expect(patched.markup()).toBe(installed.markup())
  })

  it('makes the view of the changed block alone when a key changes one paragraph of many', async () => {
    const many = Array.from({ length: 30 }, (_, i) => `<p>paragraph ${i}</p>`).join('')
    const views = async (make: typeof createEditor) => {
      const { editor } = made(make, many)
      editor.select(at([10, 0], 3))
      await changed(editor)
      const lookups = vi.spyOn(document, 'getElementById')
      const done = changed(editor)
      editor.insertText('x')
      await done
      await Promise.resolve()
      const count = lookups.mock.calls.length
      lookups.mockRestore()
      return count
    }
    // The installed view looks up the element of every block and every text it made.
    expect(await views(unpatched.createEditor)).toBeGreaterThanOrEqual(60)
    expect(await views(createEditor)).toBeLessThan(10)
  })

  it('builds the HTML of the changed block alone when a key changes one paragraph of many', async () => {
    // Coloured words are the pieces whose HTML the build parses.
    const many = Array.from({ length: 30 }, (_, i) => `<p>paragraph <span style="color: rgb(255, 0, 0);">${i}</span></p>`).join('')
    const parses = async (make: typeof createEditor) => {
      const { editor } = made(make, many)
      editor.getHtml()
      editor.select(at([10, 0], 3))
      const done = changed(editor)
      editor.insertText('x')
      await done
      const parsed = vi.spyOn(Element.prototype, 'innerHTML', 'set')
      const html = editor.getHtml()
      const count = parsed.mock.calls.length
      parsed.mockRestore()
      return { html, count }
    }
    const before = await parses(unpatched.createEditor)
    expect(before.count).toBeGreaterThanOrEqual(30)
    const after = await parses(createEditor)
    expect(after.html).toBe(before.html)
    expect(after.count).toBeLessThan(5)
  })

  // A key in the 11th of 30 paragraphs, on an editor of each build: what `during` counts while the
  // key is taken and its change built (view and HTML).
  type Editor = ReturnType<typeof createEditor>
  const keyCount = async (make: typeof createEditor, during: (editor: Editor) => () => number) => {
    const many = Array.from({ length: 30 }, (_, i) => `<p>paragraph ${i}</p>`).join('')
    const { editor } = made(make, many)
    editor.select(at([10, 0], 3))
    await changed(editor)
    const count = during(editor)
    const done = changed(editor)
    editor.insertText('x')
    await done
    editor.getHtml()
    const n = count()
    vi.restoreAllMocks()
    return n
  }
  // Each with the least count the installed build reaches and the most the patched one may.
  it.each<[string, (editor: Editor) => () => number, number, number]>([
    [
      'normalises the changed paragraph alone, not every block of the document',
      (editor) => {
        const isInline = editor.isInline
        let asked = 0
        editor.isInline = (element) => (asked++, isInline(element))
        return () => asked
      },
      30,
      4,
    ],
    [
      'walks no list of the document\'s blocks to tell the editor from an element',
      (editor) => {
        const every = vi.spyOn(Array.prototype, 'every')
        return () => every.mock.contexts.filter((list) => list === editor.children).length
      },
      1,
      0,
    ],
    [
      'freezes no list of the document\'s blocks',
      () => {
        const freeze = vi.spyOn(Object, 'freeze')
        return () => freeze.mock.calls.filter(([value]) => Array.isArray(value) && value.length === 30).length
      },
      1,
      0,
    ],
  ])('%s when a key changes one paragraph of many', async (_, during, installedAtLeast, patchedAtMost) => {
    expect(await keyCount(unpatched.createEditor, during)).toBeGreaterThanOrEqual(installedAtLeast)
    expect(await keyCount(createEditor, during)).toBeLessThanOrEqual(patchedAtMost)
  })

  // What one key in the 11th paragraph of a document of `paragraphs` costs in `calls` of the
  // patched editor: the key taken, the view updated and the HTML built.
  const callsOfKey = async (paragraphs: number, calls: () => { mock: { calls: unknown[] } }) => {
    const { editor } = made(createEditor, Array.from({ length: paragraphs }, (_, i) => `<p>paragraph ${i}</p>`).join(''))
    editor.getHtml()
    editor.select(at([10, 0], 3))
    await changed(editor)
    const spy = calls()
    const done = changed(editor)
    editor.insertText('x')
    await done
    editor.getHtml()
    const n = spy.mock.calls.length
    vi.restoreAllMocks()
    return n
  }
  it.each<[string, () => { mock: { calls: unknown[] } }]>([
    ['looks up nothing for each block kept by the view and the HTML build', () => vi.spyOn(WeakMap.prototype, 'get')],
    ['asks of no frozen block whether it is a plain object when the edit is finished', () => vi.spyOn(Object, 'getPrototypeOf')],
  ])('%s: a key costs as many calls in a document of 60 paragraphs as in one of 30', async (_, calls) => {
    expect(await callsOfKey(60, calls)).toBe(await callsOfKey(30, calls))
  })

  it('keeps the blocks frozen, and an edit copies the list of them instead of changing it', async () => {
    const { editor } = made(createEditor, BLOCKS)
    editor.select(at([3, 0], 6))
    await changed(editor)
    const before = editor.children
    const done = changed(editor)
    editor.insertText('x')
    await done
    expect(editor.children).not.toBe(before)
    const texts = (list: typeof before) => list.map((node) => DomEditor.getNodeType(node) + ':' + DomEditor.getNodesStr([node]))
    expect(texts(before)).toEqual(['header2:Head', 'paragraph:first bold words', 'blockquote:quoted', 'paragraph:second', 'list-item:item', 'paragraph:third', 'paragraph:last'])
    expect(texts(editor.children)[3]).toBe('paragraph:secondx')
    expect(editor.children.every((node) => Object.isFrozen(node))).toBe(true)
  })

  it('parses no HTML to build the HTML of plain and bold text', () => {
    const box = document.createElement('div')
    document.body.append(box)
    const editor = createEditor({ selector: box, html: '<p>a &lt;b&gt; with <strong>bold</strong> words</p><p>line<br>break</p>' })
    const parses = vi.spyOn(Element.prototype, 'innerHTML', 'set')
    editor.getHtml()
    expect(parses).not.toHaveBeenCalled()
  })
})
