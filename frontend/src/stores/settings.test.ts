import { readFileSync } from 'node:fs'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { getSettings, setSettings } from '@/native'
import { DEFAULT_SETTINGS } from '@/lib/appSettings'
import { WINDOW_FONT_STACK } from '@/lib/fonts'
import { useSettingsStore } from './settings'
import { useToastsStore } from './toasts'

vi.mock('@/native', () => ({ getSettings: vi.fn(), setSettings: vi.fn() }))

const root = document.documentElement
const rootVar = (name: string) => root.style.getPropertyValue(name)

// A stand-in for the colour-scheme query whose answer the test can change.
function fakeColourScheme(dark: boolean) {
  const listeners: Array<(e: { matches: boolean }) => void> = []
  const query = {
    matches: dark,
    addEventListener: (_: string, fn: (e: { matches: boolean }) => void) => listeners.push(fn),
  }
  vi.stubGlobal('matchMedia', () => query)
  return (next: boolean) => {
    query.matches = next
    for (const fn of listeners) fn({ matches: next })
  }
}

beforeEach(() => {
  vi.useFakeTimers()
  setActivePinia(createPinia())
  vi.mocked(getSettings).mockReset()
  vi.mocked(setSettings).mockReset().mockResolvedValue(null)
  root.removeAttribute('data-theme')
  root.removeAttribute('data-palette')
  root.removeAttribute('style')
})
afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

describe('load', () => {
  it('migrates a file without themeMode and fills empty palettes, sending nothing back', async () => {
    fakeColourScheme(false)
    vi.mocked(getSettings).mockResolvedValue({
      ...DEFAULT_SETTINGS,
      theme: 'dark',
      themeMode: '',
      themePaletteDark: '',
      fontSize: 15.5,
    })
    const store = useSettingsStore()
    await store.load()
    expect(store.loaded).toBe(true)
    expect(store.settings.themeMode).toBe('dark')
    expect(store.settings.themePaletteDark).toBe('graphite')
    expect(root.getAttribute('data-theme')).toBe('dark')
    expect(root.getAttribute('data-palette')).toBe('graphite')
    expect(rootVar('--tv-font-size')).toBe('15.5px')
    expect(setSettings).not.toHaveBeenCalled()
  })

  it('runs on the defaults when the host fails', async () => {
    vi.mocked(getSettings).mockRejectedValue({ code: 'INTERNAL', message: 'x' })
    const store = useSettingsStore()
    await store.load()
    expect(store.loaded).toBe(true)
    expect(store.settings).toEqual(DEFAULT_SETTINGS)
    expect(root.getAttribute('data-theme')).toBe('light')
    expect(root.getAttribute('data-palette')).toBe('paper')
  })
})

describe('persistence', () => {
  it('sends one set_settings with the last record, 500 ms after the last of three quick updates', () => {
    const store = useSettingsStore()
    store.update({ autoSave: true })
    vi.advanceTimersByTime(300)
    store.update({ fontSize: 14 })
    vi.advanceTimersByTime(300)
    store.update({ language: 'en-US' })
    vi.advanceTimersByTime(499)
    expect(setSettings).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    expect(setSettings).toHaveBeenCalledTimes(1)
    expect(vi.mocked(setSettings).mock.calls[0][0]).toEqual({
      ...DEFAULT_SETTINGS,
      autoSave: true,
      fontSize: 14,
      language: 'en-US',
    })
  })

  it('flushSettings sends a record still waiting at once and resolves when the host has answered it', async () => {
    let answer: (value: null) => void = () => {}
    vi.mocked(setSettings).mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)))
    const store = useSettingsStore()
    store.update({ editorMode: 'read' })
    vi.advanceTimersByTime(100)
    let flushed = false
    const flushing = store.flushSettings().then(() => (flushed = true))
    expect(vi.mocked(setSettings).mock.calls.map(([record]) => (record as { editorMode: string }).editorMode)).toEqual(['read'])
    await Promise.resolve()
    expect(flushed).toBe(false)
    answer(null)
    await flushing
    // Nothing is left for the delay to send, and a flush with nothing waiting sends nothing.
    vi.advanceTimersByTime(1000)
    await store.flushSettings()
    expect(setSettings).toHaveBeenCalledTimes(1)
  })

  it('shows the save-failure toast in the current language and retries with the next change', async () => {
    vi.mocked(setSettings).mockRejectedValueOnce({ code: 'IO_ERROR', message: 'disk full' })
    const store = useSettingsStore()
    store.update({ language: 'en-US', focusMode: true })
    await vi.advanceTimersByTimeAsync(500)
    expect(useToastsStore().items.map((i) => [i.kind, i.text])).toEqual([
      ['error', 'Failed to save settings; these changes may be lost after exiting'],
    ])
    expect(store.settings.focusMode).toBe(true)
    store.update({ showToolbar: false })
    await vi.advanceTimersByTimeAsync(500)
    expect(setSettings).toHaveBeenCalledTimes(2)
    expect(vi.mocked(setSettings).mock.calls[1][0]).toMatchObject({ focusMode: true, showToolbar: false })
  })
})

describe('theme and palette', () => {
  // The page's style sheet, so the tests see the colours the attributes select.
  beforeEach(() => {
    const style = document.createElement('style')
    style.id = 'tv-theme-under-test'
    style.textContent = readFileSync(`${__dirname}/../theme/theme.css`, 'utf8')
    document.head.appendChild(style)
  })
  afterEach(() => document.getElementById('tv-theme-under-test')?.remove())

  const bg = () => getComputedStyle(root).getPropertyValue('--tv-bg').trim()

  it.each([
    // themeMode, OS dark, light palette, dark palette -> data-theme, data-palette, background
    ['light', false, 'paper', 'graphite', 'light', 'paper', '#ffffff'],
    ['light', false, 'sepia', 'graphite', 'light', 'sepia', '#fbf7ee'],
    ['light', false, 'midnight', 'graphite', 'light', 'midnight', '#ffffff'],
    ['light', false, 'no-such', 'graphite', 'light', 'no-such', '#ffffff'],
    ['light', false, '', 'graphite', 'light', 'paper', '#ffffff'],
    ['dark', false, 'fog', 'ember', 'dark', 'ember', '#24221f'],
    ['dark', false, 'fog', 'azure', 'dark', 'azure', '#131416'],
    ['dark', false, 'fog', '', 'dark', 'graphite', '#131416'],
    ['system', true, 'fog', 'nebula', 'dark', 'nebula', '#0a1520'],
    ['system', false, 'fog', 'nebula', 'light', 'fog', '#f4f7fa'],
    ['', true, 'fog', 'midnight', 'dark', 'midnight', '#0f1720'],
  ])('mode %s (OS dark %s), palettes %s/%s', async (mode, os, light, dark, theme, palette, colour) => {
    fakeColourScheme(os)
    const store = useSettingsStore()
    store.initSystemTheme()
    store.update({ themeMode: mode, themePaletteLight: light, themePaletteDark: dark })
    expect(root.getAttribute('data-theme')).toBe(theme)
    expect(root.getAttribute('data-palette')).toBe(palette)
    expect(bg()).toBe(colour)
    expect(store.settings.theme).toBe(theme)
  })

  it('follows the OS only while the choice is "system"', () => {
    const setOsDark = fakeColourScheme(false)
    const store = useSettingsStore()
    store.initSystemTheme()
    store.update({ themeMode: 'system', themePaletteDark: 'midnight' })
    expect(root.getAttribute('data-theme')).toBe('light')
    setOsDark(true)
    expect(root.getAttribute('data-theme')).toBe('dark')
    expect(root.getAttribute('data-palette')).toBe('midnight')
    expect(store.settings.theme).toBe('dark')
    store.update({ themeMode: 'light' })
    setOsDark(false)
    setOsDark(true)
    expect(root.getAttribute('data-theme')).toBe('light')
  })

  it('treats a missing colour-scheme query as light and tries again later', () => {
    vi.stubGlobal('matchMedia', undefined)
    const store = useSettingsStore()
    store.initSystemTheme()
    store.update({ themeMode: 'system' })
    expect(root.getAttribute('data-theme')).toBe('light')
    fakeColourScheme(true)
    store.initSystemTheme()
    expect(store.osDark).toBe(true)
  })
})

describe('font variables', () => {
  it.each([
    ['Consolas', 'Consolas', 'Consolas'],
    ["'My Font', serif", "'My Font', serif", "'My Font', serif"],
    ['   ', WINDOW_FONT_STACK, ''],
    ['', WINDOW_FONT_STACK, ''],
  ])('fontFamily %j', (fontFamily, family, textFamily) => {
    const store = useSettingsStore()
    store.update({ fontFamily: 'Previous' })
    store.update({ fontFamily })
    expect(rootVar('--tv-font-family')).toBe(family)
    expect(rootVar('--tv-text-font-family')).toBe(textFamily)
  })
})
