import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { registerEngine } from '@/engineApi/activeEngine'
import { useTabsStore } from '@/stores/tabs'
import { useToastsStore } from '@/stores/toasts'
import { fakeEngine } from '@/testing/fakeEngine'
import { runEditorMenuAction } from './editorMenuActions'

const written: { html: string; text: string }[] = []

function rtEngine(html: string) {
  const engine = { getCopyPreviewHtml: vi.fn(async () => html), focusEditor: vi.fn() }
  registerEngine('qd', fakeEngine({ focusEditor: engine.focusEditor, export: { getCopyPreviewHtml: engine.getCopyPreviewHtml } }))
  useTabsStore().newUntitled(html, 'edit', 'qd')
  return engine
}

beforeEach(() => {
  setActivePinia(createPinia())
  written.length = 0
  vi.stubGlobal(
    'ClipboardItem',
    class {
      constructor(readonly data: Record<string, Blob>) {}
    },
  )
  vi.stubGlobal('navigator', {
    ...navigator,
    clipboard: {
      write: async (items: { data: Record<string, Blob> }[]) => {
        written.push({ html: await items[0].data['text/html'].text(), text: await items[0].data['text/plain'].text() })
      },
    },
  })
})

afterEach(() => {
  registerEngine('qd', null)
  vi.unstubAllGlobals()
})

const toasts = () => useToastsStore().items.map((i) => [i.kind, i.text])

describe('copy as', () => {
  it('copies a document whose only content is a local picture and names the skipped picture', async () => {
    const engine = rtEngine('<p><img src="asset://localhost/n/a.png"></p>')
    await runEditorMenuAction({ type: 'copyAs', value: 'zhihu' })
    expect(written.map((w) => w.text)).toEqual(['〔图片〕'])
    expect(toasts()).toEqual([['success', '已复制为知乎格式，去编辑器里粘贴即可（1 张本地图片未复制，需在平台内重新上传）']])
    expect(engine.focusEditor).toHaveBeenCalled()
  })

  it('copies nothing from an empty document', async () => {
    rtEngine('<p><br></p>')
    await runEditorMenuAction({ type: 'copyAs', value: 'wechat' })
    expect([written.length, toasts()]).toEqual([0, [['info', '当前文件没有内容']]])
  })

  it('names the copy shortcut when the clipboard refuses both ways', async () => {
    vi.stubGlobal('navigator', { ...navigator, clipboard: { write: () => Promise.reject(new Error('NotAllowedError')) } })
    document.execCommand = () => false
    const engine = rtEngine('<h1>T</h1>')
    await runEditorMenuAction({ type: 'copyAs', value: 'wechat' })
    expect(toasts()).toEqual([['error', '剪贴板不可用，请用 Ctrl+C 操作']])
    expect(engine.focusEditor).toHaveBeenCalled()
  })
})
