// @vitest-environment jsdom
import { mount } from '@vue/test-utils'
import { MdEditor } from 'md-editor-v3'
import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'
import { offlineEditorProps } from './markdown/render/mdRendererConfig'
import { useToolbarPopups } from './toolbarPopups'

const language = ref('en-US')

// The package's editor with its heading menu, bold and table grid, and the hook around it.
const Host = defineComponent({
  setup() {
    const root = ref<HTMLElement>()
    useToolbarPopups(root)
    return () =>
      h('div', { ref: root }, [
        h(MdEditor, { modelValue: '', id: 'tv-popups', language: language.value, toolbars: ['title', 'bold', 'table'], ...offlineEditorProps }),
      ])
  },
})

let wrapper: ReturnType<typeof mount> | null = null
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  language.value = 'en-US'
})

const tips = () =>
  [...document.querySelectorAll<HTMLElement>('.md-editor-toolbar-item')].map((b) => [b.getAttribute('title'), b.dataset.tip, b.dataset.tipSide])

describe('toolbar pop-ups', () => {
  it('gives pop-up buttons the page tip above them, leaves plain buttons alone, and keeps it after a language change', async () => {
    wrapper = mount(Host, { attachTo: document.body })
    await nextTick()
    expect(tips()).toEqual([
      [null, 'Heading Ctrl+1~6', 'top'],
      ['Bold Ctrl+B', undefined, undefined],
      [null, 'Table Ctrl+Alt+Shift+T', 'top'],
    ])
    language.value = 'zh-CN'
    await nextTick()
    await nextTick()
    expect(tips().map(([title]) => title === null)).toEqual([true, false, true])
    expect(tips()[2][1]).not.toBe('Table Ctrl+Alt+Shift+T')
  })
})
