import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { installFakeHost } from '@/testing/fakeHost'
import { vTip } from '@/ui/tip'
import Workbench from './Workbench.vue'

let wrapper: VueWrapper | undefined
beforeEach(() => {
  setActivePinia(createPinia())
  installFakeHost()
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
})

const mountWorkbench = () => (wrapper = mount(Workbench, { attachTo: document.body, global: { directives: { tip: vTip } } }))

describe('settings dialog on the main screen', () => {
  it('opens from the toolbar and F1, and F1 closes it again', async () => {
    const w = mountWorkbench()
    await flushPromises()
    const f1 = () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'F1', code: 'F1', cancelable: true }))
    const open = () => w.find('[data-tv-settings]').exists()
    f1()
    await flushPromises()
    expect(open()).toBe(true)
    expect(w.find('.tv-settings-body').attributes('data-tv-body')).toBe('appearance')
    f1()
    await flushPromises()
    expect(open()).toBe(false)
    await w.find('[data-tv-action="settings"]').trigger('click')
    await flushPromises()
    expect(open()).toBe(true)
    await w.find('.tv-settings-x').trigger('click')
    await flushPromises()
    expect(open()).toBe(false)
  })
})
