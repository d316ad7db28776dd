// @vitest-environment jsdom
// (The pipelines' sanitiser fails open under happy-dom.)
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { dispatchEvent } from '@/shell/events'
import { WINDOW_EVENTS } from '@/shell/window'
import { useFilePickerStore } from '@/stores/filePicker'
import { useSettingsStore } from '@/stores/settings'
import { useTabsStore } from '@/stores/tabs'
import { useToastsStore } from '@/stores/toasts'
import { reportDocx, scanDocx, textDocx } from '@/testing/docxFixtures.mjs'
import { setLanguage } from '@/i18n'
import { installFakeHost, serveAssets, type FakeHost } from '@/testing/fakeHost'
import { unnamedControls } from '@/testing/unnamedControls'
import { vTip } from '@/ui/tip'
import { MAX_PREVIEW_BYTES } from '@/native/previewBytes'
import WordConvertDialog from './WordConvertDialog.vue'
import { rebaseAssetRefs, relativeFolder } from './images'
import { openWordImport, useWordImportStore } from './wordImportStore'

let host: FakeHost
let wrapper: VueWrapper | undefined
beforeEach(async () => {
  setActivePinia(createPinia())
  host = installFakeHost({
    '/n/docs/report.docx': { binary: true, bytes: await reportDocx() },
    '/n/docs/scan.docx': { binary: true, bytes: await scanDocx() },
    '/n/docs/long.docx': { binary: true, bytes: await textDocx(2500) },
    '/n/docs/other.docx': { binary: true, bytes: await textDocx(10) },
    '/n/docs/Other.DOCX': { binary: true, bytes: await textDocx(10) },
    '/n/docs/huge.docx': { binary: true, size: MAX_PREVIEW_BYTES + 1 },
  })
  serveAssets(host)
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
  vi.unstubAllGlobals()
})

// Conversions run the real libraries: polled often, for the shared default limit.
const WAIT = { interval: 20 }

const toasts = () => useToastsStore().items.map((t) => `${t.kind}:${t.text}`)

async function open(sourcePath = '', target: 'md' | 'qd' = 'md') {
  wrapper?.unmount()
  wrapper = mount(WordConvertDialog, {
    props: { visible: true, sourcePath, target },
    attachTo: document.body,
    global: { directives: { tip: vTip } },
  })
  await vi.waitFor(async () => {
    await flushPromises()
    expect(wrapper!.find('.tv-wc-busy').exists()).toBe(false)
  }, WAIT)
  return wrapper
}

const drop = (...paths: string[]) => dispatchEvent(WINDOW_EVENTS.dragDrop, { type: 'drop', paths, position: { x: 0, y: 0 } })

async function answerPicker(answer: string | null) {
  const picker = useFilePickerStore()
  await vi.waitFor(() => expect(picker.visible).toBe(true), WAIT)
  const request = { ...picker.request }
  picker.close(answer)
  await flushPromises()
  return request
}

describe('WordConvertDialog', () => {
  it('converts the previewed Word file at once and shows the counts and the text', async () => {
    const dialog = await open('/n/docs/report.docx')
    expect(dialog.find('.tv-wc-name').text()).toBe('report.docx')
    expect(dialog.find('.tv-wc-x').attributes('aria-label')).toBe('关闭')
    expect(dialog.find('.tv-wc-stats').text()).toMatch(/字符数：\d+\s*图片：落盘 1 · 内联 0\s*耗时：\d+ms/)
    expect(dialog.find('.tv-wc-preview').text()).toContain('# Report')
    expect(dialog.find('.tv-wc-zero').exists()).toBe(false)
    expect(host.calls('allow_asset_dir')).toEqual([{ dir: '/n/docs' }])
  })

  it('takes the first .docx of a drop and refuses a drop without one', async () => {
    const dialog = await open()
    expect(dialog.find('.tv-wc-drop').exists()).toBe(true)
    drop('/n/docs/old.doc')
    await flushPromises()
    expect(toasts()).toEqual(['error:所选文件不是 Word 文档（.docx）'])
    drop('/n/notes.md', '/n/docs/Other.DOCX', '/n/docs/report.docx')
    await vi.waitFor(async () => {
      await flushPromises()
      expect(dialog.find('.tv-wc-preview').exists()).toBe(true)
    }, WAIT)
    expect(dialog.find('.tv-wc-name').text()).toBe('Other.DOCX')
  })

  it('shows the first 2000 characters with the note, and the bar for a document without text', async () => {
    const long = await open('/n/docs/long.docx')
    expect(long.find('.tv-wc-preview').text()).toBe('x'.repeat(2000))
    expect(long.find('.tv-wc-label').text()).toContain('（前 2000 字符）')
    const scan = await open('/n/docs/scan.docx')
    expect(scan.find('.tv-wc-zero').text()).toContain('未提取到内容')
    expect(scan.find('.tv-wc-label').text()).not.toContain('前 2000')
  })

  it('shows a file over 32 MiB as a failed conversion', async () => {
    const dialog = await open('/n/docs/huge.docx')
    expect(dialog.find('.tv-wc-error-text').text()).toBe('转换失败：docx too large')
    expect(dialog.findAll('.tv-wc-buttons button').map((b) => b.text())).toEqual(['重新选择文件', '关闭'])
  })

  it('saves into the Word file’s folder under its name, and keeps pictures reachable from another folder', async () => {
    const dialog = await open('/n/docs/report.docx')
    await dialog.find('.tv-btn--primary').trigger('click')
    const request = await answerPicker('/n/docs/report.md')
    expect(request).toMatchObject({ mode: 'save', initialPath: '/n/docs', defaultName: 'report.md', ext: 'md' })
    const saved = host.files.get('/n/docs/report.md')!.content!
    const ref = /!\[\]\((\.\/assets\/img-\d+\.png)\)/.exec(saved)![1]
    expect(toasts()).toEqual(['success:已导出：/n/docs/report.md'])
    expect(dialog.emitted('close')).toHaveLength(1)

    const again = await open('/n/docs/report.docx')
    await again.find('.tv-btn--primary').trigger('click')
    await answerPicker('/n/out/my notes/report.md')
    const elsewhere = host.files.get('/n/out/my notes/report.md')!.content!
    const moved = /!\[\]\(([^)]+)\)/.exec(elsewhere)![1]
    expect(moved).toMatch(/^\.\.\/\.\.\/docs\/assets\/img-\d+\.png$/)
    // Resolved from the saved file's folder, the reference names the stored picture.
    expect(host.files.has(new URL(moved, 'file:///n/out/my%20notes/').pathname)).toBe(true)
    expect(ref).not.toBe(moved)
  })

  it('opens the result as a draft beside the Word file, with the hint where the pictures went', async () => {
    const dialog = await open('/n/docs/report.docx', 'qd')
    await dialog.findAll('.tv-wc-buttons button')[2].trigger('click')
    const tab = useTabsStore().activeTab!
    expect(tab).toMatchObject({ kind: 'qd', mode: 'read', title: 'report.docx → qd', draftPath: '/n/docs/report.qd', path: null })
    expect(tab.content).toContain('<h1>Report</h1>')
    expect(toasts()).toEqual(['success:图片已保存到 /n/docs/assets，建议保持同目录保存'])
    expect(dialog.emitted('close')).toHaveLength(1)
  })

  it('picks a file in the application’s picker, and closes on Escape only while the picker is shut', async () => {
    const dialog = await open()
    await dialog.find('.tv-wc-choose').trigger('click')
    const request = await answerPicker('/n/docs/other.docx')
    expect(request).toMatchObject({ mode: 'file', exts: ['docx'] })
    await vi.waitFor(async () => {
      await flushPromises()
      expect(dialog.find('.tv-wc-preview').text()).toBe('xxxxxxxxxx')
    }, WAIT)
    await dialog.find('.tv-wc-left').trigger('click')
    expect(dialog.find('.tv-wc-drop').exists()).toBe(true)
    void useFilePickerStore().open({ mode: 'file', title: '' })
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    expect(dialog.emitted('close')).toBeUndefined()
    useFilePickerStore().close(null)
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    expect(dialog.emitted('close')).toHaveLength(1)
  })
})

describe('rebaseAssetRefs', () => {
  const pic = './assets/img-0123456789abcdef0123456789abcdef.png'
  it.each([
    ['/n/docs', '/n/docs', ''],
    ['/n/docs/sub', '/n/docs', '..'],
    ['/n/docs', '/n/docs/sub', 'sub'],
    ['/n/a b', '/n/docs', '../docs'],
    ['/', '/n/docs', 'n/docs'],
  ])('from %s to %s', (target, word, rel) => {
    expect(relativeFolder(target, word)).toBe(rel)
  })
  it('rewrites stored picture references only', () => {
    const text = `![](${pic}) <img src="${pic}"> ./assets/other.png`
    expect(rebaseAssetRefs(text, '/n/my docs', '/n/out')).toBe(
      `![](../my%20docs/assets/img-0123456789abcdef0123456789abcdef.png) <img src="../my%20docs/assets/img-0123456789abcdef0123456789abcdef.png"> ./assets/other.png`,
    )
    expect(rebaseAssetRefs(text, '/n/docs', '/n/docs')).toBe(text)
  })
})

describe('openWordImport', () => {
  it('opens the dialog for a target, and refuses a second one while it is open', () => {
    openWordImport('qd')
    expect(useWordImportStore()).toMatchObject({ visible: true, target: 'qd' })
    openWordImport('md')
    expect(useWordImportStore().target).toBe('qd')
    expect(toasts()).toEqual(['info:正在转换中，请稍候'])
  })

  it("gives the dialog's props: the Word file of the active tab as its source, nothing for another tab", () => {
    const store = useWordImportStore()
    openWordImport('md')
    const tabs = useTabsStore()
    tabs.openPreviewByPath('/n/docs/report.docx', 'docx')
    expect(store.dialogProps).toEqual({ visible: true, sourcePath: '/n/docs/report.docx', target: 'md' })
    tabs.openPreviewByPath('/n/docs/a.png', 'image')
    expect(store.dialogProps.sourcePath).toBe('')
    store.close()
    expect(store.dialogProps.visible).toBe(false)
  })
})

describe('WordConvertDialog for screen readers', () => {
  afterEach(() => setLanguage('zh-CN'))

  // The drop zone holds a button of its own: its name is its own label, not the text of all it holds.
  it.each([
    ['zh-CN', '选择或拖入 Word 文件'],
    ['en-US', 'Choose or drop a Word file'],
  ])('names the drop zone and every button in %s', async (language, dropName) => {
    useSettingsStore().update({ language })
    const w = await open()
    expect(w.find('.tv-wc-drop[role="button"]').attributes('aria-label')).toBe(dropName)
    expect(unnamedControls(document.body)).toEqual([])
  })
})
