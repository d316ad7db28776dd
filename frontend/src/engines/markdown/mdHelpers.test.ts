import { beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { installFakeBridge } from '@/testing/testBridge'
import { focusBlock } from '@/engines/sourceEditorAids'
import { elementForLine } from './preview/anchors'
import { classifyLink } from './preview/links'
import { bytesToBase64 } from '@/lib/base64'
import { markdownLinkPath, storePictures } from './source/pictures'
import { markPreview, PREVIEW_MARK_LIMIT } from './preview/previewFind'

beforeEach(() => setActivePinia(createPinia()))

describe('links', () => {
  it.each([
    ['', { kind: 'blocked' }],
    ['  JavaScript:alert(1)', { kind: 'blocked' }],
    ['#', { kind: 'blocked' }],
    ['#%E4%B8%AD', { kind: 'anchor', id: '中' }],
    ['#bad%E4', { kind: 'anchor', id: 'bad%E4' }],
    ['MAILTO:a@b.c', { kind: 'mail', url: 'MAILTO:a@b.c' }],
    ['HTTPS://example.com/x', { kind: 'web', url: 'HTTPS://example.com/x' }],
    ['other.md', { kind: 'doc', target: 'other.md' }],
    ['../notes/a b.md#part', { kind: 'doc', target: '../notes/a b.md#part' }],
    ['C:\\docs\\x.md', { kind: 'doc', target: 'C:\\docs\\x.md' }],
    ['/abs/x.md', { kind: 'doc', target: '/abs/x.md' }],
    ['ftp://host/file', { kind: 'other', href: 'ftp://host/file' }],
    ['file:///etc/passwd', { kind: 'other', href: 'file:///etc/passwd' }],
  ])('%j', (href, action) => {
    expect(classifyLink(href)).toEqual(action)
  })
})

describe('pictures', () => {
  it('encodes large pictures piece by piece like a one-shot encoder', () => {
    const bytes = new Uint8Array(100_003).map((_, i) => (i * 7919) & 0xff)
    expect(bytesToBase64(bytes)).toBe(Buffer.from(bytes).toString('base64'))
  })

  it('escapes what would end a Markdown link target', () => {
    expect(markdownLinkPath('./assets/my pic (1).png')).toBe('./assets/my%20pic%20%281%29.png')
    expect(markdownLinkPath('./assets/img-ab.png')).toBe('./assets/img-ab.png')
  })

  it('stores the files in order; a failing one is reported and the rest go on', async () => {
    const sent = installFakeBridge(async ({ cmd, args }) => {
      if (cmd !== 'save_pasted_image') return { ok: false, error: 'unexpected' }
      if (args.ext === 'tiff') return { ok: false, error: { code: 'UNSUPPORTED', message: '不支持的图片格式: tiff' } }
      return { ok: true, value: { absPath: '/d/assets/img-1.png', relPath: `./assets/img-${sent.length}.${args.ext}`, fileName: 'x' } }
    })
    const files = [
      new File([new Uint8Array([1, 2, 3])], 'one.PNG'),
      new File([new Uint8Array([4])], 'two.tiff'),
      new File([new Uint8Array([5])], 'three.gif'),
    ]
    const result = await storePictures('/d/a.md', files)
    expect(sent.map((r) => r.args)).toEqual([
      { docPath: '/d/a.md', data: 'AQID', ext: 'png' },
      { docPath: '/d/a.md', data: 'BA==', ext: 'tiff' },
      { docPath: '/d/a.md', data: 'BQ==', ext: 'gif' },
    ])
    expect(result.paths).toEqual(['./assets/img-1.png', './assets/img-3.gif'])
    expect(result.failures).toHaveLength(1)
  })
})

describe('find marks in the rendered view', () => {
  it('marks case-insensitively outside code scripts, unwraps old marks, stops at the limit', () => {
    const root = document.createElement('div')
    root.innerHTML = '<p>Alpha beta ALPHA</p><script>alpha</script><p><b>alp</b>ha</p>'
    expect(markPreview(root, 'alpha', false)).toBe(2)
    expect(root.querySelectorAll('mark.tv-pv-find')).toHaveLength(2)
    expect(markPreview(root, 'Alpha', true)).toBe(1)
    expect(markPreview(root, '', false)).toBe(0)
    expect(root.innerHTML).toBe('<p>Alpha beta ALPHA</p><script>alpha</script><p><b>alp</b>ha</p>')
    root.innerHTML = `<p>${'x '.repeat(PREVIEW_MARK_LIMIT + 10)}</p>`
    expect(markPreview(root, 'x', false)).toBe(PREVIEW_MARK_LIMIT)
  })
})

describe('focus block', () => {
  const lines = ['a', 'b', '', 'c', 'd', 'e', '  ']
  const doc = { count: lines.length, text: (n: number) => lines[n - 1] }
  it.each([
    [1, [1, 2]],
    [3, [3, 3]],
    [5, [4, 6]],
    [7, [7, 7]],
  ])('caret on line %i keeps %j', (caret, block) => {
    expect(focusBlock(doc, caret)).toEqual(block)
  })
})

describe('reading anchors', () => {
  it('finds the last rendered element at or before a source line', () => {
    const root = document.createElement('div')
    root.innerHTML = '<h1 data-line="1">t</h1><p data-line="3">p</p><ul data-line="6"><li data-line="6">x</li></ul>'
    const line = (n: number) => elementForLine(root, n)?.outerHTML.slice(0, 3)
    expect([line(0), line(1), line(4), line(9)]).toEqual(['<h1', '<h1', '<p ', '<li'])
  })
})
