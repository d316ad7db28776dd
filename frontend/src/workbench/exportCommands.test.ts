import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { usePetStore } from '@/pet/petStore'
import { createPinia, setActivePinia } from 'pinia'
import { registerEngine } from '@/engineApi/activeEngine'
import type { EngineExport } from '@/engineApi/types'
import { useExportStore } from '@/export/exportStore'
import { showsContent } from '@/export/exportMarkup'
import { useEditorStore } from '@/stores/editor'
import { useFilePickerStore } from '@/stores/filePicker'
import { useTabsStore } from '@/stores/tabs'
import { useToastsStore } from '@/stores/toasts'
import { useWorkspaceStore } from '@/stores/workspace'
import { fakeEngine } from '@/testing/fakeEngine'
import { installFakeHost, serveAssets, type FakeHost } from '@/testing/fakeHost'
import { exportSvgPng, printActive, runExport, type ExportKind } from './exportCommands'

let host: FakeHost
let shown: { mock: { calls: Array<[string, string?, string?]> } }
const PNG = Uint8Array.from([137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82, 0, 0, 0, 3, 0, 0, 0, 2, 8, 6, 0, 0, 0])

beforeEach(() => {
  setActivePinia(createPinia())
  host = installFakeHost({ '/n/a.md': { content: '# A' }, '/n/img/x.png': { binary: true, bytes: PNG } })
  shown = vi.spyOn(useToastsStore(), 'showToast')
})
afterEach(() => {
  registerEngine('md', null)
  registerEngine('qd', null)
  vi.unstubAllGlobals()
})

// Every toast shown, in order (the queue itself merges repeats).
const toasts = () => shown.mock.calls.map(([text, kind]) => [kind ?? 'info', text])
const tick = () => new Promise((r) => setTimeout(r, 0))

// Starts the export and answers its save dialog with `target` (null cancels).
async function exportTo(kind: ExportKind, target: string | null) {
  const done = runExport(kind)
  await tick()
  const picker = useFilePickerStore()
  const request = { ...picker.request }
  const busyDuringDialog = useExportStore().busy
  picker.close(target)
  await done
  return { request, busyDuringDialog }
}

function mdEngine(html: string, extra: Partial<EngineExport> = {}): void {
  registerEngine('md', fakeEngine({ export: { getExportPreviewHtml: async () => html, getContentWidth: () => 700, ...extra } }))
}

async function openMd(): Promise<void> {
  await useTabsStore().openByPath('/n/a.md', 'split')
}

describe('export course', () => {
  it('HTML: asks with the menu title, the document name and folder, then writes relative picture paths', async () => {
    await openMd()
    useEditorStore().previewHtml = '<h1>A</h1><img src="asset://localhost/n/img/x.png">'
    const { request, busyDuringDialog } = await exportTo('html', '/out/a.html')
    expect(request).toMatchObject({ mode: 'save', title: '导出 HTML', defaultName: 'a.html', initialPath: '/n', ext: 'html' })
    expect(busyDuringDialog).toBe(true)
    expect(useExportStore().busy).toBe(false)
    const page = host.files.get('/out/a.html')!.content!
    expect(page).toContain('<img src="img/x.png">')
    expect(page).toContain('<title>a.md</title>')
    expect(toasts()).toEqual([
      ['info', '正在导出，请稍候…'],
      ['success', '已导出：/out/a.html'],
    ])
  })

  it('a finished export tells the mascot its kind; a cancelled one does not', async () => {
    await openMd()
    mdEngine('<h1>A</h1>')
    const told = vi.spyOn(usePetStore(), 'notifyExport')
    await exportTo('pdf', null)
    expect(told).not.toHaveBeenCalled()
    await exportTo('long-image', '/out/a.png')
    await exportTo('pdf', '/out/a.pdf')
    expect(told.mock.calls).toEqual([['PNG'], ['PDF']])
  })

  it('a cancelled dialog ends silently and clears the flag', async () => {
    await openMd()
    await exportTo('pdf', null)
    expect(toasts()).toEqual([])
    expect(useExportStore().busy).toBe(false)
    expect(host.calls('export_pdf')).toEqual([])
  })

  it('a second export while one runs does nothing', async () => {
    await openMd()
    const first = runExport('html')
    await tick()
    const picker = useFilePickerStore()
    const asked = picker.request
    await runExport('pdf')
    expect(picker.request).toBe(asked)
    picker.close(null)
    await first
  })

  // The renderer's wrappers with nothing in them: the empty preview body, blank paragraphs, a
  // code block's bar alone.
  it.each([
    ['a blank answer', '  \n'],
    ['the empty preview body', '<div id="p-preview" class="md-editor-preview default-theme md-editor-scrn"><!----></div>'],
    ['blank paragraphs', '<div class="md-editor-preview"><p>\u200b</p><p> </p></div>'],
    ['a code bar alone', '<details class="md-editor-code"><summary class="md-editor-code-head"><span class="md-editor-copy-button">复制代码</span></summary></details>'],
  ])('an empty document (%s): PDF, long image and Word say so after the dialog; HTML writes an empty body', async (_name, rendered) => {
    useTabsStore().newUntitled('', 'split')
    mdEngine(rendered)
    for (const kind of ['pdf', 'long-image', 'word'] as const) {
      const { request } = await exportTo(kind, `/out/e.${kind}`)
      expect(request.defaultName).toMatch(/^未命名\./)
    }
    expect(toasts().filter(([kind]) => kind === 'error')).toEqual([
      ['error', '没有可导出的内容'],
      ['error', '没有可导出的内容'],
      ['error', '没有可导出的内容'],
    ])
    expect(host.calls('export_pdf').length + host.calls('export_long_image').length + host.calls('export_docx').length).toBe(0)
    await exportTo('html', '/out/e.html')
    const page = new DOMParser().parseFromString(host.files.get('/out/e.html')!.content!, 'text/html')
    expect(showsContent(page.body)).toBe(false)
  })

  it.each([
    ['a picture alone', '<div class="md-editor-preview"><p><img src="data:image/png;base64,iVBORw0KGgo="></p></div>'],
    ['a drawn diagram', '<div class="md-editor-preview"><div class="md-editor-mermaid"><svg viewBox="0 0 1 1"></svg></div></div>'],
  ])('a document showing %s exports', async (_name, rendered) => {
    await openMd()
    mdEngine(rendered)
    await exportTo('pdf', '/out/a.pdf')
    expect(host.calls('export_pdf')).toHaveLength(1)
  })

  it.each([
    ['/a/.md', 'pdf', 'export.pdf'],
    ['/n/report.v2.md', 'word', 'report.v2.docx'],
  ] as const)('the default name of %s for %s is %s', async (path, kind, name) => {
    host.files.set(path, { content: 'x' })
    await useTabsStore().openByPath(path, 'edit')
    mdEngine('<p>x</p>')
    const { request } = await exportTo(kind, null)
    expect(request.defaultName).toBe(name)
  })

  it('an untitled document starts in the workspace folder', async () => {
    await useWorkspaceStore().openWorkspace('/n')
    useTabsStore().newUntitled('x', 'edit')
    const { request } = await exportTo('html', null)
    expect(request).toMatchObject({ defaultName: '未命名.html', initialPath: '/n' })
  })

  it('refuses previews and other kinds with their own messages', async () => {
    const tabs = useTabsStore()
    tabs.openPreviewByPath('/n/p.pdf', 'pdf')
    await runExport('html')
    await runExport('pdf')
    await printActive()
    tabs.newUntitled('x', 'edit', 'code')
    await runExport('html')
    await runExport('long-image')
    await runExport('word')
    await printActive()
    expect(toasts()).toEqual([
      ['info', '预览标签不支持导出 HTML'],
      ['info', '预览标签不支持打印，请切换到 Markdown 文档'],
      ['info', '当前文件不支持导出与打印'],
      ['info', '当前文件不支持导出与打印'],
      ['info', '当前文件不支持导出与打印'],
    ])
    expect(useFilePickerStore().visible).toBe(false)
  })

  it('PDF: local pictures are inlined, failures noted; a host failure shows its own sentence', async () => {
    serveAssets(host)
    await openMd()
    mdEngine('<h1>A</h1><img src="asset://localhost/n/img/x.png"><img src="asset://localhost/n/img/gone.png">')
    await exportTo('pdf', '/out/a.pdf')
    const page = String(host.calls('export_pdf')[0].html)
    expect(page).toContain('src="data:image/png;base64,')
    expect(page).toContain('src="asset://localhost/n/img/gone.png"')
    expect(toasts().at(-1)).toEqual(['info', '已导出：/out/a.pdf（1 张图片抓取失败，已降级为文字占位）'])
    host.failNext.set('export_pdf', { code: 'INTERNAL', message: 'internal error: 未检测到 Chromium 浏览器' })
    await exportTo('pdf', '/out/a.pdf')
    expect(toasts().at(-1)).toEqual(['error', '导出失败：未检测到 Chromium 浏览器'])
    expect(useExportStore().busy).toBe(false)
  })

  it('long image: the engine width clamped, plus the page padding', async () => {
    await openMd()
    mdEngine('<p>x</p>', { getContentWidth: () => 2000 })
    await exportTo('long-image', '/out/a.png')
    expect(host.calls('export_long_image')[0]).toMatchObject({ width: 1664, path: '/out/a.png' })
  })

  it('long image: a document whose settled preview is over the limit at the picture\'s width is refused before the page is built', async () => {
    await openMd()
    mdEngine('<p>x</p>', { getContentWidth: () => 700 })
    // The hidden export preview, 60,000 px tall when laid out at 700 px.
    const frame = document.createElement('div')
    const preview = document.createElement('div')
    preview.id = 'export-pdf-preview'
    frame.append(preview)
    document.body.append(frame)
    const widths: string[] = []
    Object.defineProperty(preview, 'scrollHeight', { get: () => (widths.push(frame.style.width), frame.style.width === '700px' ? 60_000 : 0) })
    try {
      await exportTo('long-image', '/out/a.png')
    } finally {
      frame.remove()
    }
    expect(widths).toEqual(['700px'])
    expect(host.calls('export_long_image')).toHaveLength(0)
    expect(toasts().at(-1)).toEqual(['error', '导出失败：文档过长（约 60064px），单张长图上限 40000px。请拆分为多个文件后分别导出。'])
  })

  it('Word: the rich text takes its display HTML and writes a DOCX file', async () => {
    useTabsStore().newUntitled('', 'edit', 'qd', '<p>stored</p>')
    registerEngine('qd', fakeEngine({ export: { getExportPreviewHtml: async () => '<h1>Shown</h1>' } }))
    await exportTo('word', '/out/q.docx')
    const bytes = host.files.get('/out/q.docx')?.bytes
    expect(bytes && [...bytes.slice(0, 2)]).toEqual([0x50, 0x4b])
    expect(toasts().at(-1)).toEqual(['success', '已导出：/out/q.docx'])
  })
})

describe('print and the PNG of an SVG', () => {
  it('print hands over to the engine and reports its failure', async () => {
    await openMd()
    const exportPdf = vi.fn(async () => {
      throw new Error('no printer')
    })
    mdEngine('', { exportPdf })
    await printActive()
    expect(exportPdf).toHaveBeenCalledOnce()
    expect(toasts()).toEqual([['error', '打印失败：no printer']])
  })

  it('print with no engine to print says so', async () => {
    await openMd()
    await printActive()
    expect(toasts()).toEqual([['error', '打印失败：导出预览体未就绪（export-pdf-preview 缺失）']])
  })

  it('asks the frame first: not measured yet says so, else saves the PNG', async () => {
    host.files.set('/n/pic.svg', { content: '<svg/>' })
    await useTabsStore().openByPath('/n/pic.svg', 'read')
    await exportSvgPng({ exportPng: async () => null })
    expect(toasts()).toEqual([['info', '预览还在测量尺寸，稍后再试一次']])
    expect(useFilePickerStore().visible).toBe(false)
    const done = exportSvgPng({ exportPng: async () => PNG })
    await tick()
    expect(useFilePickerStore().request).toMatchObject({ title: '导出为图片', defaultName: 'pic.png', initialPath: '/n' })
    expect(useExportStore().pngBusy).toBe(true)
    useFilePickerStore().close('/out/pic.png')
    await done
    expect(host.calls('export_png')).toHaveLength(1)
    expect(toasts().at(-1)).toEqual(['success', '已导出：/out/pic.png'])
    expect(useExportStore().pngBusy).toBe(false)
  })
})
