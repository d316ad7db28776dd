// @vitest-environment jsdom
// The rich-text engine when the editor fails on a document (the document is shown read-only, the
// log gets the error without the document, the next document gets a working editor), its names
// for screen readers, and its text while the user types.
import { mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import type { IDomEditor } from '@wangeditor/editor'
import { setLanguage } from '@/i18n'
import { engineProps } from '@/testing/engineProps'
import { installFakeHost, type FakeHost } from '@/testing/fakeHost'
import { stubResizeObserver } from '@/testing/layoutObservers'
import WangEditorEngine from './WangEditorEngine.vue'

// The editor fails while it is made for a document holding "BREAK", the way the editor's library
// fails: its message carries the document's node. The editor last made is kept, its HTML builds
// counted.
const made = vi.hoisted(() => ({ editor: null as IDomEditor | null, htmlBuilds: 0 }))
vi.mock('@wangeditor/editor', async (original) => {
  const real = await original<typeof import('@wangeditor/editor')>()
  const createEditor: typeof real.createEditor = (options) => {
    const html = options?.html ?? ''
    if (html.includes('BREAK')) throw new Error(`Unable to find the path for Slate node: ${JSON.stringify({ children: [{ text: html }] })}`)
    const editor = real.createEditor(options)
    const getHtml = editor.getHtml.bind(editor)
    editor.getHtml = () => (made.htmlBuilds++, getHtml())
    made.editor = editor
    return editor
  }
  return { ...real, createEditor }
})

let host: FakeHost
let wrapper: VueWrapper | null = null
beforeAll(stubResizeObserver)
beforeEach(() => {
  setActivePinia(createPinia())
  host = installFakeHost()
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  setLanguage('zh-CN')
})

describe('the rich-text engine', () => {
  it('shows a document the editor fails on read-only, logs the error alone and recovers for the next one', async () => {
    wrapper = mount(WangEditorEngine, {
      props: engineProps({ modelValue: '<h1>BREAK</h1><p>private words</p>', mode: 'read' }),
      attachTo: document.body,
    })
    const readOnly = await vi.waitFor(() => {
      const el = wrapper!.element.querySelector('[data-tv-qd-read-only]')
      if (!el) throw new Error('not read-only yet')
      return el
    })
    expect(readOnly.textContent).toContain('BREAK\nprivate words')
    expect(wrapper.emitted('toast')).toEqual([['编辑器无法载入这份文档，已以只读方式显示']])
    const logged = host.calls('log_renderer_error') as Array<{ message: string }>
    expect(logged).toHaveLength(1)
    expect(logged[0].message).toBe('Unable to find the path for Slate node: {…}')
    expect(JSON.stringify(logged)).not.toContain('private words')

    await wrapper.setProps({ modelValue: '<p>the next document</p>' })
    await vi.waitFor(() => {
      const area = wrapper!.element.querySelector('[data-slate-editor]')
      if (!area?.textContent?.includes('the next document')) throw new Error('no editor yet')
    })
    expect(wrapper.element.querySelector('[data-tv-qd-read-only]')).toBeNull()
    expect(wrapper.emitted('update:modelValue')).toBeUndefined()
  })
})

describe('the rich-text engine for screen readers', () => {
  // Every toolbar button's name, by menu key, once the toolbar is built.
  async function buttonNames(): Promise<Record<string, string | null>> {
    return vi.waitFor(() => {
      const buttons = Array.from((wrapper!.element as Element).querySelectorAll<HTMLElement>('.wang-toolbar button'))
      if (buttons.length === 0) throw new Error('no toolbar yet')
      return Object.fromEntries(buttons.map((b) => [b.dataset.menuKey ?? b.outerHTML, b.getAttribute('aria-label')]))
    })
  }
  const areaName = (): string | null | undefined =>
    wrapper!.element.querySelector('[data-slate-editor]')?.getAttribute('aria-label')

  it('names every toolbar button and the editing area in the language set, and follows a change of it', async () => {
    wrapper = mount(WangEditorEngine, {
      props: engineProps({ modelValue: '<p>text</p>', docPath: '/home/u/notes/plan.qd' }),
      attachTo: document.body,
    })
    const zh = await buttonNames()
    expect(Object.values(zh).filter((name) => !name?.trim())).toEqual([])
    expect(zh).toMatchObject({ bold: '粗体', 'group-justify': '对齐', undo: '撤销' })
    await vi.waitFor(() => expect(areaName()).toBe('plan.qd — 富文本编辑区'))

    setLanguage('en-US')
    await wrapper.setProps({ language: 'en-US' })
    await vi.waitFor(async () => expect(await buttonNames()).toMatchObject({ bold: 'Bold', 'group-image': 'Image' }))
    const en = await buttonNames()
    expect(Object.keys(en).sort()).toEqual(Object.keys(zh).sort())
    expect(Object.values(en).filter((name) => !name?.trim() || /[\u4e00-\u9fff]/.test(name))).toEqual([])
    await vi.waitFor(() => expect(areaName()).toBe('plan.qd — rich text editor'))

    await wrapper.setProps({ docPath: '/home/u/notes/renamed.qd' })
    expect(areaName()).toBe('renamed.qd — rich text editor')
  })

  it('names the editing area of a document not saved yet', async () => {
    wrapper = mount(WangEditorEngine, { props: engineProps({ modelValue: '<p>text</p>', docPath: null }), attachTo: document.body })
    await vi.waitFor(() => expect(areaName()).toBe('未保存的新文档 — 富文本编辑区'))
  })
})

describe('the rich-text engine while the user types', () => {
  // An engine on a document, its editor made and the user's input marked (a key in the editing
  // area), the caret at the end of the text; what it raises, and a wait for the editor's next
  // change once the engine has taken it.
  async function typing(): Promise<{ editor: IDomEditor; raised: string[]; changed: () => Promise<void> }> {
    const raised: string[] = []
    made.editor = null
    wrapper = mount(WangEditorEngine, {
      props: engineProps({ modelValue: '<p>text</p>', 'onUpdate:modelValue': (html: string) => raised.push(html) } as never),
      attachTo: document.body,
    })
    const editor = await vi.waitFor(() => made.editor ?? Promise.reject(new Error('no editor yet')))
    await vi.waitFor(() => expect(wrapper!.element.querySelector('[data-slate-editor]')).not.toBeNull())
    wrapper.element.querySelector('[data-slate-editor]')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'x', bubbles: true }))
    const changed = () => new Promise<void>((resolve) => editor.once('change', () => resolve()))
    const placed = changed()
    editor.select({ path: [0, 0], offset: 4 })
    await placed
    made.htmlBuilds = 0
    return { editor, raised, changed }
  }

  it('builds the HTML once per edit, none for a move of the caret, and raises each edit with its key', async () => {
    const { editor, raised, changed } = await typing()
    for (const letter of 'abc') {
      const done = changed()
      editor.insertText(letter)
      await done
    }
    expect(made.htmlBuilds).toBe(3)
    expect(raised).toEqual(['<p>texta</p>', '<p>textab</p>', '<p>textabc</p>'])

    const moved = changed()
    editor.select({ path: [0, 0], offset: 1 })
    await moved
    expect(made.htmlBuilds).toBe(3)
    expect(raised).toHaveLength(3)
  })
})
