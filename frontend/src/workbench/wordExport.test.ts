// @vitest-environment jsdom
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { registerEngine } from '@/engineApi/activeEngine'
import { useFilePickerStore } from '@/stores/filePicker'
import { useSettingsStore } from '@/stores/settings'
import { useTabsStore } from '@/stores/tabs'
import { useToastsStore } from '@/stores/toasts'
import { fakeEngine } from '@/testing/fakeEngine'
import { installFakeHost, type FakeHost } from '@/testing/fakeHost'
import { runExport } from './exportCommands'

// The builders themselves are tested on their own; here only which one runs, with what, and
// what its result adds to the toast.
const ZIP = Uint8Array.from([0x50, 0x4b, 3, 4])
const built = (extra: object) => ({ blob: { arrayBuffer: async () => ZIP.buffer }, failedImages: 0, degradedFormulas: 0, ...extra })
const builders = vi.hoisted(() => ({ htmlToDocx: vi.fn(), mdToDocxCommunity: vi.fn() }))
vi.mock('@/export/docx/load', () => builders)
vi.mock('./communityDocxServices', () => ({ communityDocxServices: { name: 'services' } }))

let host: FakeHost
let shown: { mock: { calls: Array<[string, string?, string?]> } }

beforeEach(() => {
  setActivePinia(createPinia())
  host = installFakeHost({ '/n/a.md': { content: '# A\n\n![p](img/p.png)' } })
  shown = vi.spyOn(useToastsStore(), 'showToast')
  builders.htmlToDocx.mockResolvedValue(built({}))
  builders.mdToDocxCommunity.mockResolvedValue(built({ warnings: [] }))
  // The rendering of the active tab's text: the preview's empty body for a blank one.
  registerEngine(
    'md',
    fakeEngine({
      export: {
        getExportPreviewHtml: async () =>
          useTabsStore().activeTab?.content.trim() ? '<h1>A</h1>' : '<div class="md-editor-preview default-theme"><!----></div>',
      },
    }),
  )
  registerEngine('qd', fakeEngine({ export: { getExportPreviewHtml: async () => '<h1>Q</h1>' } }))
})
afterEach(() => {
  registerEngine('md', null)
  registerEngine('qd', null)
  vi.clearAllMocks()
})

async function exportWord(target: string) {
  const done = runExport('word')
  await new Promise((r) => setTimeout(r, 0))
  useFilePickerStore().close(target)
  await done
}

const lastToast = () => shown.mock.calls.at(-1)!.slice(0, 2)

describe('Word export builder choice', () => {
  it.each([
    ['md', 'community', 'community'],
    ['md', 'builtin', 'builtin'],
    ['qd', 'community', 'builtin'],
  ])('a %s document with the %s setting uses the %s builder', async (kind, setting, want) => {
    useSettingsStore().update({ wordExportEngine: setting })
    if (kind === 'md') await useTabsStore().openByPath('/n/a.md', 'split')
    else useTabsStore().newUntitled('', 'edit', 'qd', '<p>q</p>')
    await exportWord('/out/a.docx')
    expect(builders.mdToDocxCommunity).toHaveBeenCalledTimes(want === 'community' ? 1 : 0)
    expect(builders.htmlToDocx).toHaveBeenCalledTimes(want === 'builtin' ? 1 : 0)
    if (want === 'community') {
      const [source, options, folder, services] = builders.mdToDocxCommunity.mock.calls[0]
      expect([source, folder, services]).toEqual(['# A\n\n![p](img/p.png)', '/n', { name: 'services' }])
      expect(options).toMatchObject({ fontZh: '等线', fontEn: 'Calibri', fontSize: 11 })
    } else {
      expect(builders.htmlToDocx.mock.calls[0][0]).toBe(kind === 'md' ? '<h1>A</h1>' : '<h1>Q</h1>')
    }
    expect([...host.files.get('/out/a.docx')!.bytes!]).toEqual([...ZIP])
  })

  it('an untitled Markdown document passes no folder; an empty one is refused before the builder', async () => {
    useSettingsStore().update({ wordExportEngine: 'community' })
    useTabsStore().newUntitled('x', 'split', 'md', '')
    await exportWord('/out/u.docx')
    expect(builders.mdToDocxCommunity.mock.calls[0][2]).toBeNull()
    useTabsStore().newUntitled(' \n', 'split', 'md', '')
    await exportWord('/out/e.docx')
    expect(builders.mdToDocxCommunity).toHaveBeenCalledTimes(1)
    expect(lastToast()).toEqual(['没有可导出的内容', 'error'])
  })

  it('adds the community notes to the success toast, as info when pictures failed', async () => {
    useSettingsStore().update({ wordExportEngine: 'community' })
    await useTabsStore().openByPath('/n/a.md', 'split')
    builders.mdToDocxCommunity.mockResolvedValue(built({ warnings: ['a', 'b', 'c'], failedImages: 2, degradedFormulas: 1 }))
    await exportWord('/out/a.docx')
    expect(lastToast()).toEqual([
      '已导出：/out/a.docx（1 个公式已降级为源码文本；2 张图片抓取失败，已降级为文字占位；社区引擎报告 3 项降级（图片/公式/图表），详见文档）',
      'info',
    ])
    builders.mdToDocxCommunity.mockResolvedValue(built({ warnings: ['diagram'] }))
    await exportWord('/out/b.docx')
    expect(lastToast()).toEqual(['已导出：/out/b.docx（社区引擎报告 1 项降级（图片/公式/图表），详见文档）', 'success'])
  })
})
