// @vitest-environment jsdom
// The rich-text engine when the editor fails on a document: the document is shown read-only, the
// log gets the error without the document, and the next document gets a working editor.
import { mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, onMounted } from 'vue'
import { engineProps } from '@/testing/engineProps'
import { installFakeHost, type FakeHost } from '@/testing/fakeHost'
import { stubResizeObserver } from '@/testing/layoutObservers'
import WangEditorEngine from './WangEditorEngine.vue'

// The editor component fails while it is made for a document holding "BREAK", the way the
// editor's library fails: its message carries the document's node.
vi.mock('@wangeditor/editor-for-vue', async (original) => {
  const real = await original<typeof import('@wangeditor/editor-for-vue')>()
  const Editor = defineComponent({
    inheritAttrs: false,
    props: { defaultHtml: { type: String, default: '' } },
    setup(props, { attrs }) {
      onMounted(() => {
        if (props.defaultHtml.includes('BREAK'))
          throw new Error(`Unable to find the path for Slate node: ${JSON.stringify({ children: [{ text: props.defaultHtml }] })}`)
      })
      return () => h(real.Editor, { ...attrs, defaultHtml: props.defaultHtml })
    },
  })
  return { ...real, Editor }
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
