// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { installFakeHost } from '@/testing/fakeHost'
import { vTip } from '@/ui/tip'
import { parseWorkbook, SHEET_LIMITS, type SheetLimits } from './sheetParse'
import PdfPreview from './PdfPreview.vue'
import { bombDocx, entityDocx, hostileDocxFiles } from '@/testing/docxFixtures.mjs'
import { bombXlsx, entityXlsx, workbook } from '@/testing/sheetFixtures'
import DocxPreview from './DocxPreview.vue'
import SheetPreview from './SheetPreview.vue'

// The worker's own parse, run in the test's thread (there are no workers here).
const limits: { now: SheetLimits } = vi.hoisted(() => ({ now: { rows: 0, cols: 0, cells: 0 } }))
vi.mock('./sheetWorker', () => ({
  startSheetReader: () => ({ read: async (bytes: Uint8Array) => parseWorkbook(bytes, limits.now), stop: () => {} }),
}))

// A PDF document of `pages` pages (A5 unless `height` says otherwise, page 3 landscape) as the
// library answers it: each page through the worker's answer (a task later); the pages asked for
// and drawn are recorded, and `onAsk` hears of each page asked for.
const pdf = vi.hoisted(() => ({
  pages: 0,
  height: 595,
  asked: [] as number[],
  drawn: [] as number[],
  onAsk: (() => {}) as (page: number) => void,
}))
vi.mock('./pdfjs', () => ({
  openPdf: async () => ({
    numPages: pdf.pages,
    getPage: (n: number) => {
      pdf.asked.push(n)
      pdf.onAsk(n)
      return new Promise((resolve) =>
        setTimeout(() => {
          const [w, h] = n === 3 ? [595, 420] : [420, pdf.height]
          resolve({
            getViewport: ({ scale }: { scale: number }) => ({ width: w * scale, height: h * scale }),
            render: () => ({ promise: Promise.resolve().then(() => pdf.drawn.push(n)) }),
            cleanup: () => {},
          })
        }, 0),
      )
    },
    destroy: async () => {},
  }),
}))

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
beforeEach(() => {
  setActivePinia(createPinia())
  limits.now = SHEET_LIMITS
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  vi.unstubAllGlobals()
})

const mountSheet = (path: string) => (wrapper = mount(SheetPreview, { props: { path }, global: { directives: { tip: vTip } } }))
const cells = (w: VueWrapper) => w.findAll('.tv-sheet-table td:not(.tv-sheet-pad)').map((c) => c.text())
const drawnRows = (w: VueWrapper) => w.findAll('.tv-sheet-table tr[data-tv-row]').map((r) => Number(r.attributes('data-tv-row')))
const ROW_PX = 26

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

  it('draws only the rows near the visible area, the first row always, as the sheet scrolls', async () => {
    installFakeHost({ '/w/big.xlsx': { binary: true } })
    const rows: unknown[][] = [['id', 'name']]
    for (let i = 1; i < 5000; i++) rows.push([i, `item ${i}`])
    stubEndpoint({ '/w/big.xlsx': workbook({ Big: rows }) })
    const w = mountSheet('/w/big.xlsx')
    await vi.waitFor(() => expect(drawnRows(w).length).toBeGreaterThan(0))
    const scroller = w.find('.tv-sheet-table').element as HTMLElement
    const pads = () => w.findAll('.tv-sheet-pad').map((p) => Number.parseInt((p.element as HTMLElement).style.height))
    // The drawn rows and the padding above and below always make up the whole sheet's height.
    const heightOk = () => expect(pads().reduce((a, b) => a + b, 0) + drawnRows(w).length * ROW_PX).toBe(4999 * ROW_PX)

    expect(drawnRows(w)[0]).toBe(1)
    expect(drawnRows(w).length).toBeLessThan(100)
    heightOk()
    Object.defineProperty(scroller, 'clientHeight', { configurable: true, value: 520 })
    scroller.scrollTop = 2000 * ROW_PX
    await w.find('.tv-sheet-table').trigger('scroll')
    const drawn = drawnRows(w)
    expect(drawn).toContain(2000)
    expect(drawn).toContain(2019)
    expect(drawn.length).toBeLessThan(100)
    expect(drawn).toEqual(Array.from({ length: drawn.length }, (_, i) => drawn[0] + i))
    heightOk()
    expect(w.find('thead').text()).toBe('idname')
    expect(w.find('[data-tv-row="2000"]').text()).toBe('2000item 2000')
    expect(w.find('.tv-sheet-note').exists()).toBe(false)
  })

  it('says how much of a sheet beyond its limits it shows', async () => {
    limits.now = { rows: 20, cols: 3, cells: 1000 }
    installFakeHost({ '/w/wide.xlsx': { binary: true } })
    const rows = Array.from({ length: 50 }, (_, r) => Array.from({ length: 8 }, (_, c) => `r${r}c${c}`))
    stubEndpoint({ '/w/wide.xlsx': workbook({ Wide: rows, Small: [['s']] }) })
    const w = mountSheet('/w/wide.xlsx')
    await vi.waitFor(() => expect(w.find('.tv-sheet-note').exists()).toBe(true))
    expect(w.find('.tv-sheet-note').text()).toBe('此表共 50 行、8 列，预览只显示前 20 行、3 列；完整内容请用系统默认程序打开')
    expect(w.find('thead').text()).toBe('r0c0r0c1r0c2')
    expect(Math.max(...drawnRows(w))).toBe(19)
    await w.findAll('.tv-sheet-tab')[1].trigger('click')
    expect(w.find('.tv-sheet-note').exists()).toBe(false)
    expect(cells(w)).toEqual(['s'])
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

  it.each([
    ['entities.xlsx', entityXlsx, '预览失败：该表格文件含有文档类型或实体声明（DTD），为安全起见不予预览'],
    ['bomb.xlsx', bombXlsx, '预览失败：该表格文件解压后过大（超过文件本身的 100 倍或 256 MB），为安全起见不予预览'],
  ])('refuses %s before the package reads it, with the pane\'s text and hint', async (name, make, text) => {
    installFakeHost({ [`/w/${name}`]: { binary: true } })
    stubEndpoint({ [`/w/${name}`]: await make() })
    const w = mountSheet(`/w/${name}`)
    await vi.waitFor(() => expect(w.find('.tv-preview-status-msg').text()).toBe(text))
    expect(w.text()).toContain('可在文件树中右键用系统默认程序打开')
  })
})

describe('PdfPreview', () => {
  afterEach(() => (pdf.onAsk = () => {}))
  const boxes = (w: VueWrapper) => w.findAll('.tv-pdf-page').map((b) => Number(b.attributes('data-tv-page')))

  const open = async (pages: number, height: number) => {
    pdf.pages = pages
    pdf.height = height
    pdf.asked = []
    pdf.drawn = []
    installFakeHost({ '/w/long.pdf': { binary: true } })
    stubEndpoint({ '/w/long.pdf': new Uint8Array(8) })
    wrapper = mount(PdfPreview, { props: { path: '/w/long.pdf' }, global: { directives: { tip: vTip } } })
    const w = wrapper
    await vi.waitFor(() => expect(w.find('.tv-pdf-total').text()).toBe(`/ ${pages}`))
    return w
  }
  // Types `page` into the page field and goes there; answers where the scroll area was sent.
  const goTo = async (w: VueWrapper, page: number) => {
    const scroller = w.find('.tv-pdf-scroll').element as HTMLElement
    let target = -1
    scroller.scrollTo = ((o: ScrollToOptions) => (target = o.top ?? -1)) as typeof scroller.scrollTo
    await w.find('[data-tv-pdf-page]').setValue(String(page))
    await w.find('[data-tv-pdf-page]').trigger('keydown', { key: 'Enter' })
    expect(target).toBeGreaterThan(0)
    scroller.scrollTop = target
    await w.find('.tv-pdf-scroll').trigger('scroll')
    await vi.waitFor(() => expect(pdf.drawn).toContain(page))
    return target
  }

  it('shows a long document at once, measures its pages a batch per task, and keeps only the pages near the view', async () => {
    // A task queued among the measured pages (when page 60 is asked for) runs long before they all
    // are, with the whole document already shown.
    let seenByTask: { asked: number; total: string } | null = null
    pdf.onAsk = (page) => {
      if (page === 60 && !seenByTask)
        setTimeout(() => (seenByTask = { asked: new Set(pdf.asked).size, total: wrapper!.find('.tv-pdf-total').text() }), 0)
    }
    const w = await open(400, 595)
    await vi.waitFor(() => expect(seenByTask).not.toBeNull())
    expect(seenByTask!.total).toBe('/ 400')
    expect(seenByTask!.asked).toBeLessThan(200)
    await vi.waitFor(() => expect(pdf.drawn).toContain(1))
    expect(boxes(w)[0]).toBe(1)
    expect(boxes(w).length).toBeLessThan(10)

    // Every page measured: the landscape page 3 is wider than it is high; the column holds them all.
    await vi.waitFor(() => expect(new Set(pdf.asked).size).toBe(400))
    const box3 = w.find('[data-tv-page="3"]').element as HTMLElement
    expect(Number.parseInt(box3.style.width)).toBeGreaterThan(Number.parseInt(box3.style.height))

    // Going to page 300 scrolls its box to the top; there it is drawn, and the first page is gone.
    const target = await goTo(w, 300)
    expect(boxes(w)).toContain(300)
    expect(boxes(w)).not.toContain(1)
    expect(boxes(w).length).toBeLessThan(10)
    expect(Number.parseFloat((w.find('[data-tv-page="300"]').element as HTMLElement).style.top)).toBeCloseTo(target, 3)
    expect((w.find('[data-tv-pdf-page]').element as HTMLInputElement).value).toBe('300')
    expect(w.findAll('canvas').length).toBeLessThan(10)
  })

  it('squeezes the scroll range of a column taller than a web view lays out, and its end still shows the last page', async () => {
    // 300 pages 100,000 pt high: at the smallest fit each is 30,000 px, the column over 8 million.
    const w = await open(300, 100_000)
    await vi.waitFor(() => expect(new Set(pdf.asked).size).toBe(300))
    const column = Number.parseInt((w.find('.tv-pdf-pages').element as HTMLElement).style.height)
    expect(column).toBeLessThanOrEqual(8_000_000)

    // A page gone to is at the top of the view, though the scroll range is squeezed.
    const target = await goTo(w, 200)
    expect(Number.parseFloat((w.find('[data-tv-page="200"]').element as HTMLElement).style.top)).toBeCloseTo(target, 3)

    const scroller = w.find('.tv-pdf-scroll').element as HTMLElement
    scroller.scrollTop = column - window.innerHeight
    await w.find('.tv-pdf-scroll').trigger('scroll')
    await vi.waitFor(() => expect(pdf.drawn).toContain(300))
    expect(boxes(w)).toContain(300)
  })
})

const PREVIEW_REFUSALS = {
  doctype: '该 Word 文件含有文档类型或实体声明（DTD），为安全起见不予预览',
  mismatch: '该 Word 文件的目录与其中的内容不符，为安全起见不予预览',
}
const HOSTILE = await hostileDocxFiles()

describe('DocxPreview', () => {
  it.each<[string, () => Promise<Uint8Array>, string]>([
    ['entities.docx', () => entityDocx(), '预览失败：该 Word 文件含有文档类型或实体声明（DTD），为安全起见不予预览'],
    ['bomb.docx', bombDocx, '预览失败：该 Word 文件解压后过大（超过文件本身的 100 倍或 256 MB），为安全起见不予预览'],
    ...HOSTILE.map(([name, make, refusal]): [string, () => Promise<Uint8Array>, string] => [name, make, `预览失败：${PREVIEW_REFUSALS[refusal]}`]),
  ])('refuses %s before the library reads it, with the preview text', async (name, make, text) => {
    installFakeHost({ [`/w/${name}`]: { binary: true } })
    stubEndpoint({ [`/w/${name}`]: new Uint8Array(await make()) })
    wrapper = mount(DocxPreview, { props: { path: `/w/${name}` }, global: { directives: { tip: vTip } } })
    await vi.waitFor(() => expect(wrapper!.find('.tv-preview-status-msg').text()).toBe(text))
  })
})
