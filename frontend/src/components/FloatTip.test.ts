import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import FloatTip from './FloatTip.vue'

let wrapper: VueWrapper
const tip = () => document.querySelector<HTMLElement>('.tv-float-tip')!
const shown = () => tip().classList.contains('tv-float-tip--on')

function box(el: HTMLElement, rect: { left: number; top: number; width: number; height: number }) {
  el.getBoundingClientRect = () =>
    ({ ...rect, right: rect.left + rect.width, bottom: rect.top + rect.height, x: rect.left, y: rect.top }) as DOMRect
}

function point(el: Element, type: 'pointerover' | 'pointermove', x: number, y: number) {
  el.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: x, clientY: y }))
}

beforeEach(() => {
  vi.useFakeTimers()
  vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get').mockReturnValue(100)
  vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(20)
  window.innerWidth = 800
  window.innerHeight = 600
  document.body.innerHTML = `
    <div class="tab" data-tip="/d/a.md"><span class="label">a.md</span></div>
    <button class="tool" data-tip="Bold"></button>
    <button class="popup-tool" data-tip="Table" data-tip-side="top"></button>
    <div class="win-btn" data-tip="Close window"></div>`
  wrapper = mount(FloatTip, { attachTo: document.body })
})
afterEach(() => {
  wrapper.unmount()
  vi.restoreAllMocks()
  vi.useRealTimers()
})

describe('FloatTip', () => {
  it('shows only after 450 ms over the element, centred below a button, and hides on scroll', async () => {
    const button = document.querySelector<HTMLElement>('.tool')!
    box(button, { left: 200, top: 40, width: 30, height: 30 })
    point(button, 'pointerover', 210, 50)
    await vi.advanceTimersByTimeAsync(449)
    expect(shown()).toBe(false)
    await vi.advanceTimersByTimeAsync(1)
    expect(shown()).toBe(true)
    expect(tip().textContent).toBe('Bold')
    expect([tip().style.left, tip().style.top]).toEqual(['165px', '76px'])
    expect(tip().classList.contains('tv-float-tip--top')).toBe(true)
    document.dispatchEvent(new Event('scroll'))
    await wrapper.vm.$nextTick()
    expect(shown()).toBe(false)
  })

  it('passing over a button in less than 450 ms never shows it', async () => {
    const button = document.querySelector<HTMLElement>('.tool')!
    point(button, 'pointerover', 210, 50)
    await vi.advanceTimersByTimeAsync(300)
    button.dispatchEvent(new PointerEvent('pointerout', { bubbles: true, relatedTarget: document.body }))
    await vi.advanceTimersByTimeAsync(1000)
    expect(shown()).toBe(false)
  })

  it('a tab tip follows the pointer; a window button tip is right-aligned inside the window', async () => {
    const label = document.querySelector<HTMLElement>('.tab .label')!
    point(label, 'pointerover', 300, 10)
    await vi.advanceTimersByTimeAsync(450)
    expect([tip().style.left, tip().style.top]).toEqual(['314px', '28px'])
    point(label, 'pointermove', 320, 12)
    await wrapper.vm.$nextTick()
    expect(tip().style.left).toBe('334px')

    const winBtn = document.querySelector<HTMLElement>('.win-btn')!
    box(winBtn, { left: 760, top: 0, width: 40, height: 30 })
    point(winBtn, 'pointerover', 780, 10)
    await vi.advanceTimersByTimeAsync(450)
    expect(tip().textContent).toBe('Close window')
    expect(tip().style.left).toBe('692px')
  })

  it('goes above an anchor near the bottom, and follows a changed text while shown', async () => {
    const button = document.querySelector<HTMLElement>('.tool')!
    box(button, { left: 200, top: 560, width: 30, height: 30 })
    point(button, 'pointerover', 210, 570)
    await vi.advanceTimersByTimeAsync(450)
    expect(tip().style.top).toBe('534px')
    expect(tip().classList.contains('tv-float-tip--bottom')).toBe(true)
    button.setAttribute('data-tip', 'Bold (Ctrl+B)')
    await vi.waitFor(() => expect(tip().textContent).toBe('Bold (Ctrl+B)'))
    button.setAttribute('data-tip', '')
    await vi.waitFor(() => expect(shown()).toBe(false))
  })

  it('keeps the tip of a pop-up button above it, unless there is no room above', async () => {
    const button = document.querySelector<HTMLElement>('.popup-tool')!
    box(button, { left: 200, top: 80, width: 30, height: 30 })
    point(button, 'pointerover', 210, 90)
    await vi.advanceTimersByTimeAsync(450)
    expect([tip().style.left, tip().style.top]).toEqual(['165px', '54px'])
    expect(tip().classList.contains('tv-float-tip--bottom')).toBe(true)
    point(document.body, 'pointerover', 0, 0)
    box(button, { left: 200, top: 20, width: 30, height: 30 })
    point(button, 'pointerover', 210, 30)
    await vi.advanceTimersByTimeAsync(450)
    expect(tip().style.top).toBe('56px')
  })
})
