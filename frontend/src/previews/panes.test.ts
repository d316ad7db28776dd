// @vitest-environment jsdom
// The sheet's table is sanitised; DOMPurify is reliable under jsdom only.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { utils, write } from '@e965/xlsx'
import { installFakeHost } from '@/testing/fakeHost'
import { vTip } from '@/ui/tip'
import { bombDocx, entityDocx } from '@/testing/docxFixtures'
import DocxPreview from './DocxPreview.vue'
import SheetPreview from './SheetPreview.vue'

// Workbook bytes with one sheet per entry.
function workbook(sheets: Record<string, unknown[][]>): Uint8Array<ArrayBuffer> {
  const book = utils.book_new()
  for (const [name, rows] of Object.entries(sheets)) utils.book_append_sheet(book, utils.aoa_to_sheet(rows), name)
  return new Uint8Array(write(book, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer)
}

// The endpoint: bytes by address, a status for the others; a held answer waits for its release.
function stubEndpoint(files: Record<string, Uint8Array<ArrayBuffer> | number>) {
  const held = new Map<string, () => void>()
  const fetchMock = vi.fn(async (url: string) => {
    const path = decodeURIComponent(url.replace('asset://localhost', ''))
    if (held.has(path)) await new Promise<void>((r) => held.set(path, r))
    const body = files[path]
    return typeof body === 'number' || body === undefined ? new Response(null, { status: body ?? 404 }) : new Response(body)
  })
  vi.stubGlobal('fetch', fetchMock)
  return { fetchMock, hold: (path: string) => held.set(path, () => {}), release: (path: string) => held.get(path)?.() }
}

let wrapper: VueWrapper | undefined
beforeEach(() => setActivePinia(createPinia()))
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  vi.unstubAllGlobals()
})

const mountSheet = (path: string) => (wrapper = mount(SheetPreview, { props: { path }, global: { directives: { tip: vTip } } }))
const cells = (w: VueWrapper) => w.findAll('.tv-sheet-table td').map((c) => c.text())

describe('SheetPreview', () => {
  it('shows a one-sheet workbook without tabs, and switches the sheets of a two-sheet one', async () => {
    installFakeHost({ '/w/one.xlsx': { binary: true }, '/w/two.xlsx': { binary: true } })
    stubEndpoint({
      '/w/one.xlsx': workbook({ Only: [['a', 1]] }),
      '/w/two.xlsx': workbook({ Fruit: [['Name', 'Qty'], ['<b>pear</b>', 2]], Veg: [['leek']] }),
    })
    const w = mountSheet('/w/one.xlsx')
    expect(w.text()).toContain('正在解析表格…')
    await vi.waitFor(() => expect(cells(w)).toEqual(['a', '1']))
    expect(w.find('.tv-sheet-tabs').exists()).toBe(false)
    expect(w.find('.tv-open-system').exists()).toBe(true)

    await w.setProps({ path: '/w/two.xlsx' })
    await vi.waitFor(() => expect(cells(w)).toEqual(['Name', 'Qty', '<b>pear</b>', '2']))
    expect(w.find('.tv-sheet-table b').exists()).toBe(false)
    expect(w.findAll('.tv-sheet-tab').map((t) => [t.text(), t.attributes('aria-selected')])).toEqual([
      ['Fruit', 'true'],
      ['Veg', 'false'],
    ])
    await w.findAll('.tv-sheet-tab')[1].trigger('click')
    expect(cells(w)).toEqual(['leek'])
    expect(w.find('[contenteditable]').exists()).toBe(false)
  })

  it('shows only the newer file when the path changes while the first read is still on its way', async () => {
    installFakeHost({ '/w/slow.xlsx': { binary: true }, '/w/fast.xlsx': { binary: true } })
    const endpoint = stubEndpoint({ '/w/slow.xlsx': workbook({ S: [['slow']] }), '/w/fast.xlsx': workbook({ F: [['fast']] }) })
    endpoint.hold('/w/slow.xlsx')
    const w = mountSheet('/w/slow.xlsx')
    await vi.waitFor(() => expect(endpoint.fetchMock).toHaveBeenCalledTimes(1))
    await w.setProps({ path: '/w/fast.xlsx' })
    await vi.waitFor(() => expect(cells(w)).toEqual(['fast']))
    endpoint.release('/w/slow.xlsx')
    await new Promise((r) => setTimeout(r, 50))
    expect(cells(w)).toEqual(['fast'])
  })

  it.each([
    ['a refused read', { binary: true }, 403, '预览失败：读取失败（HTTP 403）', 1],
    ['a file over 32 MiB', { binary: true, size: 32 * 1024 * 1024 + 1 }, 200, '预览失败：文件过大（超过 32MB），无法预览', 0],
  ] as const)('shows the failure of %s with the hint, and the number of endpoint reads', async (_, file, answer, text, reads) => {
    installFakeHost({ '/w/x.xlsx': file })
    const endpoint = stubEndpoint({ '/w/x.xlsx': answer === 200 ? new Uint8Array(1) : answer })
    const w = mountSheet('/w/x.xlsx')
    await vi.waitFor(() => expect(w.find('.tv-preview-status--error').exists()).toBe(true))
    expect(w.find('.tv-preview-status-msg').text()).toContain(text)
    expect(w.text()).toContain('可在文件树中右键用系统默认程序打开')
    expect(endpoint.fetchMock).toHaveBeenCalledTimes(reads)
  })
})

describe('DocxPreview', () => {
  it.each([
    ['entities.docx', entityDocx, '预览失败：该 Word 文件含有文档类型或实体声明（DTD），为安全起见不予预览'],
    ['bomb.docx', bombDocx, '预览失败：该 Word 文件解压后过大（超过文件本身的 100 倍或 256 MB），为安全起见不予预览'],
  ])('refuses %s before the library reads it, with the preview text', async (name, make, text) => {
    installFakeHost({ [`/w/${name}`]: { binary: true } })
    stubEndpoint({ [`/w/${name}`]: new Uint8Array(await make()) })
    wrapper = mount(DocxPreview, { props: { path: `/w/${name}` }, global: { directives: { tip: vTip } } })
    await vi.waitFor(() => expect(wrapper!.find('.tv-preview-status-msg').text()).toBe(text), { timeout: 15000 })
  })
})
