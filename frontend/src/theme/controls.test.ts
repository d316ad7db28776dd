// @vitest-environment jsdom
// happy-dom's WheelEvent carries no modifier keys, so this file runs under jsdom.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useSettingsStore } from '@/stores/settings'
import { useToastsStore } from '@/stores/toasts'
import { installZoomWheel, resetFontSize, stepFontSize, toggleTheme } from './controls'

vi.mock('@/native', () => ({ getSettings: vi.fn(), setSettings: vi.fn().mockResolvedValue(null) }))

beforeEach(() => {
  vi.useFakeTimers()
  setActivePinia(createPinia())
})
afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

const toastTexts = () => useToastsStore().items.map((i) => `${i.kind}:${i.text}`)

describe('stepFontSize', () => {
  it.each([
    [13, 0.5, 13.5],
    [24, 0.5, 24],
    [12, -0.5, 12],
    [12.3, 0.5, 13],
    [23.9, 0.5, 24],
    [11, 0, 12],
    [30, -0.5, 24],
  ])('%d %+d gives %d', (start, delta, size) => {
    const store = useSettingsStore()
    store.update({ fontSize: start })
    expect(stepFontSize(delta)).toBe(size)
    expect(store.settings.fontSize).toBe(size)
    expect(document.documentElement.style.getPropertyValue('--tv-font-size')).toBe(`${size}px`)
  })
})

describe('toggleTheme', () => {
  it.each([
    ['light', false, 'dark'],
    ['dark', false, 'light'],
    ['system', true, 'light'],
    ['system', false, 'dark'],
  ])('from %s (OS dark %s) chooses %s', (mode, osDark, next) => {
    vi.stubGlobal('matchMedia', () => ({ matches: osDark, addEventListener: () => {} }))
    const store = useSettingsStore()
    store.initSystemTheme()
    store.update({ themeMode: mode })
    toggleTheme()
    expect(store.settings.themeMode).toBe(next)
    expect(document.documentElement.getAttribute('data-theme')).toBe(next)
  })
})

describe('font size toasts', () => {
  it('resetFontSize goes back to 13 with the info toast', () => {
    const store = useSettingsStore()
    store.update({ fontSize: 20, language: 'en-US' })
    resetFontSize()
    expect(store.settings.fontSize).toBe(13)
    expect(toastTexts()).toEqual(['info:Font size 13px'])
  })

  it('Ctrl or Cmd + wheel steps the size instead of zooming; a plain wheel is left alone', () => {
    const add = vi.spyOn(window, 'addEventListener')
    const remove = installZoomWheel()
    expect(add).toHaveBeenCalledWith('wheel', expect.any(Function), { capture: true, passive: false })
    const store = useSettingsStore()
    const wheel = (init: WheelEventInit) => {
      const event = new WheelEvent('wheel', { cancelable: true, ...init })
      window.dispatchEvent(event)
      return event.defaultPrevented
    }

    expect(wheel({ deltaY: -100 })).toBe(false)
    expect(store.settings.fontSize).toBe(13)
    expect(wheel({ deltaY: -100, ctrlKey: true })).toBe(true)
    expect(store.settings.fontSize).toBe(13.5)
    expect(wheel({ deltaY: 100, metaKey: true })).toBe(true)
    expect(wheel({ deltaY: 100, ctrlKey: true })).toBe(true)
    expect(store.settings.fontSize).toBe(12.5)
    // One toast, showing the latest size.
    expect(toastTexts()).toEqual(['info:字号 12.5px'])

    remove()
    expect(wheel({ deltaY: -100, ctrlKey: true })).toBe(false)
    expect(store.settings.fontSize).toBe(12.5)
  })
})
