import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { useToastsStore } from '@/stores/toasts'
import ToastStack from './ToastStack.vue'

vi.mock('@/native', () => ({ getSettings: vi.fn(), setSettings: vi.fn() }))

describe('ToastStack', () => {
  beforeEach(() => {
    vi.useFakeTimers()
    setActivePinia(createPinia())
  })
  afterEach(() => vi.useRealTimers())

  it('shows texts as text with the count mark, and removes a toast on click', async () => {
    const toasts = useToastsStore()
    const wrapper = mount(ToastStack)
    toasts.showToast('<img src=x onerror=alert(1)> a.md', 'error')
    toasts.showToast('<img src=x onerror=alert(1)> a.md', 'error')
    toasts.showToast('saved', 'success')
    await wrapper.vm.$nextTick()

    const items = wrapper.findAll('.tv-toast')
    expect(items.map((i) => i.find('.tv-toast-text').text())).toEqual(['<img src=x onerror=alert(1)> a.md', 'saved'])
    expect(wrapper.find('img').exists()).toBe(false)
    expect(items[0].find('.tv-toast-count').text()).toBe('×2')
    expect(items[1].find('.tv-toast-count').exists()).toBe(false)
    expect(items[0].attributes('data-tip')).toBe('点击关闭')

    await items[0].trigger('click')
    expect(wrapper.findAll('.tv-toast-text').map((i) => i.text())).toEqual(['saved'])
  })

  it('clears the queue and its timers when removed', () => {
    const toasts = useToastsStore()
    const wrapper = mount(ToastStack)
    toasts.showToast('a')
    wrapper.unmount()
    expect(toasts.items).toEqual([])
    expect(vi.getTimerCount()).toBe(0)
  })
})
