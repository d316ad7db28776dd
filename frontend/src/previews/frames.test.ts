import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { useSettingsStore } from '@/stores/settings'
import { useToastsStore } from '@/stores/toasts'
import { installFakeHost, type FakeHost } from '@/testing/fakeHost'
import { TEST_FRAME_KEY } from '@/testing/testBridge'
import { vTip } from '@/ui/tip'
import { FRAME_MESSAGES_PER_SECOND } from './framePane'
import HtmlFrame from './HtmlFrame.vue'
import SvgFrame from './SvgFrame.vue'
import PreviewZoomBar from './PreviewZoomBar.vue'
import ZoomControls from './ZoomControls.vue'

let host: FakeHost
let wrapper: VueWrapper | undefined
beforeEach(() => {
  setActivePinia(createPinia())
  host = installFakeHost()
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
})

const global = { directives: { tip: vTip } }
const names = (cmd: string) => host.calls(cmd).map((a) => a.name)

describe('HtmlFrame', () => {
  const mountFrame = () =>
    (wrapper = mount(HtmlFrame, {
      attachTo: document.body,
      global,
      props: { content: '<p>one</p>', dir: '/w', path: '/w/page.html' },
    }))

  it('writes the first build at once, one more 300 ms after quick typing, and removes the files it replaced and the last one', async () => {
    const w = mountFrame()
    await vi.waitFor(() => expect(w.find('iframe').attributes('src')).toBe('asset://localhost/cfg/preview/p-page-1.html'))
    const first = host.calls('write_preview_doc')[0].html as string
    // The document carries no script of the page's: the host runs the frames' script apart.
    expect(first).toContain('<base href="asset://localhost/w/"><p>one</p><style data-tv-scrollbar>')
    expect(first).not.toMatch(/<script|frame-key/)
    expect(w.find('iframe').attributes('sandbox')).toBe('allow-scripts')
    for (const text of ['<p>t</p>', '<p>tw</p>', '<p>two</p>']) {
      await w.setProps({ content: text })
      await new Promise((r) => setTimeout(r, 60))
    }
    expect(names('write_preview_doc')).toEqual(['p-page-1'])
    await vi.waitFor(() => expect(w.find('iframe').attributes('src')).toBe('asset://localhost/cfg/preview/p-page-2.html'))
    expect(names('write_preview_doc')).toEqual(['p-page-1', 'p-page-2'])
    expect(host.calls('write_preview_doc')[1].html).toContain('<p>two</p>')
    await vi.waitFor(() => expect(names('delete_preview_doc')).toEqual(['p-page-1']))
    w.unmount()
    wrapper = undefined
    await vi.waitFor(() => expect(names('delete_preview_doc')).toEqual(['p-page-1', 'p-page-2']))
  })

  it('falls back to the inline document when the write fails', async () => {
    host.failNext.set('write_preview_doc', { code: 'IO_ERROR', message: 'disk full' })
    const w = mountFrame()
    await vi.waitFor(() => expect(w.find('iframe').attributes('srcdoc')).toContain('<p>one</p>'))
    expect(w.find('iframe').attributes('src')).toBeUndefined()
    expect(useToastsStore().items).toEqual([])
  })

  // The test environment loads no frame document: the frame's window is a stand-in. `act`
  // stands for what the page sees of a real press in the frame: the frame takes the focus and
  // the window has a transient user activation.
  async function frameStandIn(w: VueWrapper) {
    await vi.waitFor(() => expect(w.find('iframe').attributes('src')).toBeTruthy())
    const element = w.find('iframe').element
    const frameWindow = { postMessage: vi.fn() }
    Object.defineProperty(element, 'contentWindow', { value: frameWindow })
    const post = (data: object, source: unknown = frameWindow, signed = true) =>
      window.dispatchEvent(new MessageEvent('message', { data: signed ? { ...data, tvKey: TEST_FRAME_KEY } : data, source: source as Window }))
    const activation = { isActive: false }
    Object.defineProperty(navigator, 'userActivation', { value: activation, configurable: true })
    const act = ({ focus = true, active = true } = {}) => {
      if (focus) element.focus()
      else element.blur()
      activation.isActive = active
    }
    return { frameWindow, post, act }
  }

  it('takes messages only from its own frame: steps, links to the web and to other documents', async () => {
    const w = mountFrame()
    const { frameWindow, post, act } = await frameStandIn(w)
    act()
    post({ tvNav: 1 }, window)
    post({ tvOpen: 1, url: 'https://example.test/a' }, window)
    // The document's own scripts do not know the key.
    post({ tvNav: 1 }, frameWindow, false)
    post({ tvOpen: 1, url: 'mailto:a@b.test' }, frameWindow, false)
    post({ tvOpen: 1, url: 'mailto:a@b.test', tvKey: 'guess' }, frameWindow, false)
    await flushPromises()
    expect(w.emitted('siblingStep')).toBeUndefined()
    expect(host.calls('open_url')).toEqual([])

    post({ tvNav: -1 }, frameWindow)
    post({ tvOpen: 1, url: 'HTTPS://example.test/a' }, frameWindow)
    post({ tvOpen: 1, url: 'asset://localhost/w/other.html' }, frameWindow)
    post({ tvCtx: 1, x: 10, y: 20 }, frameWindow)
    post({ tvReady: 1 }, frameWindow)
    await flushPromises()
    expect(w.emitted('siblingStep')).toEqual([[-1]])
    expect(host.calls('open_url')).toEqual([{ url: 'HTTPS://example.test/a' }])
    expect(useToastsStore().items.map((i) => i.text)).toEqual(['预览里不跳转到其他文档，可在文件树中直接打开它'])
    expect(w.emitted('editorContext')?.[0]?.[0]).toMatchObject({ engine: 'frame', frame: 'html', inTable: false })
    expect(frameWindow.postMessage).toHaveBeenCalledWith({ tvZoom: 1 }, '*')
  })

  it.each([
    ['no user activation', { focus: true, active: false }],
    ['the focus elsewhere', { focus: false, active: true }],
  ])('opens nothing and steps nowhere, even signed, with %s', async (_name, seen) => {
    const w = mountFrame()
    const { post, act } = await frameStandIn(w)
    act(seen)
    post({ tvOpen: 1, url: 'mailto:a@b.test' })
    post({ tvNav: 1 })
    post({ tvCtx: 1, x: 1, y: 2 })
    await flushPromises()
    expect(host.calls('open_url')).toEqual([])
    expect(w.emitted('siblingStep')).toBeUndefined()
    expect(w.emitted('editorContext')).toHaveLength(1)
  })

  it('drops messages beyond its budget of the second unread', async () => {
    const w = mountFrame()
    const { post, act } = await frameStandIn(w)
    act()
    const clock = vi.spyOn(performance, 'now').mockReturnValue(10_000)
    for (let i = 0; i < 2000; i++) post({ tvNav: 1 })
    expect(w.emitted('siblingStep')).toHaveLength(FRAME_MESSAGES_PER_SECOND)
    clock.mockReturnValue(11_000)
    post({ tvNav: -1 })
    clock.mockRestore()
    expect(w.emitted('siblingStep')).toHaveLength(FRAME_MESSAGES_PER_SECOND + 1)
  })
})

describe('PreviewZoomBar', () => {
  const pointer = (type: string, x: number, y: number) =>
    new PointerEvent(type, { clientX: x, clientY: y, button: 0, pointerId: 1, bubbles: true })

  it('steps the zoom, ends fit, and after a drag past 4 px keeps the new place inside the pane', async () => {
    const pane = document.createElement('div')
    pane.className = 'tv-zoom-pane'
    document.body.appendChild(pane)
    Object.defineProperty(pane, 'clientWidth', { value: 800 })
    Object.defineProperty(pane, 'clientHeight', { value: 400 })
    const w = (wrapper = mount(PreviewZoomBar, { attachTo: pane, global, props: { zoom: 100, fit: true, showFit: true } }))
    Object.defineProperty(w.element, 'offsetWidth', { value: 200 })
    Object.defineProperty(w.element, 'offsetHeight', { value: 30 })
    expect(w.find('[data-tv-action="zoom-value"]').text()).toBe('适应窗口')
    await w.find('[data-tv-action="zoom-in"]').trigger('click')
    expect([w.emitted('update:fit'), w.emitted('update:zoom')]).toEqual([[[false]], [[125]]])

    const settings = useSettingsStore()
    const bar = w.element as HTMLElement
    bar.dispatchEvent(pointer('pointerdown', 400, 380))
    bar.dispatchEvent(pointer('pointermove', 403, 377))
    bar.dispatchEvent(pointer('pointerup', 403, 377))
    expect([settings.settings.previewBarX, settings.settings.previewBarBottom]).toEqual([0.5, 8])
    bar.dispatchEvent(pointer('pointerdown', 400, 380))
    bar.dispatchEvent(pointer('pointermove', 2000, 900))
    bar.dispatchEvent(pointer('pointerup', 2000, 900))
    expect([settings.settings.previewBarX, settings.settings.previewBarBottom]).toEqual([0.87, 4])
    await w.trigger('dblclick')
    expect([settings.settings.previewBarX, settings.settings.previewBarBottom]).toEqual([0.5, 8])
  })
})

describe('ZoomControls', () => {
  it('names its actions after the prefix, disables the ends it is told to and reports each button', async () => {
    const icon = { render: () => null }
    const w = (wrapper = mount(ZoomControls, {
      global,
      props: { action: 'pdf-zoom', value: '400%', outIcon: icon, inIcon: icon, iconSize: 14, inDisabled: true },
    }))
    const button = (name: string) => w.find(`[data-tv-action="pdf-zoom-${name}"]`)
    expect([button('value').text(), button('in').attributes('disabled'), button('out').attributes('disabled')]).toEqual([
      '400%',
      '',
      undefined,
    ])
    for (const name of ['out', 'in', 'value', '100']) await button(name).trigger('click')
    expect([w.emitted('step'), w.emitted('reset'), w.emitted('actual')]).toEqual([[[-1]], [[]], [[]]])
  })
})

describe('SvgFrame', () => {
  it('builds its document 300 ms after mounting and again only once typing pauses for 300 ms', async () => {
    vi.useFakeTimers()
    try {
      const w = (wrapper = mount(SvgFrame, { global, props: { content: '<svg id="one"></svg>', dir: '/w' } }))
      const doc = () => w.find('iframe').attributes('srcdoc') ?? ''
      expect(doc()).toBe('')
      vi.advanceTimersByTime(300)
      await w.vm.$nextTick()
      expect(doc()).toContain('id="one"')
      await w.setProps({ content: '<svg id="two"></svg>' })
      vi.advanceTimersByTime(200)
      await w.setProps({ content: '<svg id="three"></svg>' })
      vi.advanceTimersByTime(299)
      await w.vm.$nextTick()
      expect(doc()).toContain('id="one"')
      vi.advanceTimersByTime(1)
      await w.vm.$nextTick()
      expect([doc().includes('id="two"'), doc().includes('id="three"')]).toEqual([false, true])
    } finally {
      vi.useRealTimers()
    }
  })
})
