import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { installFakeBridge, type SentRequest } from '@/testing/testBridge'
import { APP_FONT_STACK, SYSTEM_FONT_STACK, fontStackFor } from '@/lib/fonts'
import { vTip } from '@/ui/tip'
import FontFamilyPicker from './FontFamilyPicker.vue'
import { useSystemFontsStore } from './systemFontsStore'

let sent: SentRequest[]
let fontsAnswer: () => Promise<{ ok: true; value: unknown } | { ok: false; error: unknown }>
let wrapper: VueWrapper | undefined

beforeEach(() => {
  setActivePinia(createPinia())
  fontsAnswer = async () => ({ ok: true, value: ['Fira Sans', 'Noto Serif', '@Vertical', '思源黑体'] })
  sent = installFakeBridge(async ({ cmd }) => (cmd === 'list_system_fonts' ? fontsAnswer() : { ok: true, value: null }))
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
})

async function openPicker(modelValue: string) {
  wrapper = mount(FontFamilyPicker, { props: { modelValue }, attachTo: document.body, global: { directives: { tip: vTip } } })
  await wrapper.find('.tv-ff-trigger').trigger('click')
  await flushPromises()
  return wrapper
}
const entries = () =>
  Array.from(document.querySelectorAll<HTMLElement>('.tv-ff-option')).map((e) => [e.dataset.tvFontEntry, e.textContent?.trim()])
async function type(text: string) {
  const field = document.querySelector<HTMLInputElement>('.tv-ff-search')!
  field.value = text
  field.dispatchEvent(new Event('input'))
  await flushPromises()
}

describe('FontFamilyPicker', () => {
  it('lists the fixed entries, then the families without "@" names', async () => {
    const w = await openPicker('')
    expect(w.find('.tv-pl-value').text()).toBe('应用默认')
    expect(entries()).toEqual([
      ['default', '应用默认'],
      ['system', '系统默认'],
      ['f:Fira Sans', 'Fira Sans'],
      ['f:Noto Serif', 'Noto Serif'],
      ['f:思源黑体', '思源黑体'],
    ])
    expect(document.querySelectorAll('.tv-ff-divider')).toHaveLength(1)
    expect(document.activeElement).toBe(document.querySelector('.tv-ff-search'))
  })

  it('gives the focus to the search field once the popup is shown', async () => {
    // A field inside a hidden popup refuses the focus in the window.
    const shown: string[] = []
    const focus = vi.spyOn(HTMLElement.prototype, 'focus').mockImplementation(function (this: HTMLElement) {
      const popup = this.closest<HTMLElement>('.tv-pl-popup')
      if (popup && this.matches('.tv-ff-search')) shown.push(popup.style.visibility)
    })
    try {
      await openPicker('')
      expect(shown).toEqual(['visible'])
    } finally {
      focus.mockRestore()
    }
  })

  it.each([
    ['a stack of no listed family', "'Old Face', serif", [['current', 'Old Face']], 'Old Face'],
    ['a listed family', fontStackFor('Noto Serif'), [], 'Noto Serif'],
    ['the system stack', SYSTEM_FONT_STACK, [], '系统默认'],
  ])('with %s shows these extra fixed entries', async (_what, value, extra, triggerText) => {
    const w = await openPicker(value)
    expect(w.find('.tv-pl-value').text()).toBe(triggerText)
    const fixed = entries().filter(([k]) => !k!.startsWith('f:'))
    expect(fixed).toEqual([['default', '应用默认'], ['system', '系统默认'], ...extra])
    expect(document.querySelector('.tv-pl-option--hl')?.textContent?.trim()).toBe(triggerText === '系统默认' ? '系统默认' : triggerText)
  })

  it.each([
    ['a family in another letter case', 'noto serif', [['f:Noto Serif', 'Noto Serif']]],
    ['a new name', 'Iosevka', [['typed', '使用自定义字体「Iosevka」']]],
    ['a text with a comma', 'Menlo, monospace', [['typed', '使用自定义字体「Menlo」']]],
    ['part of a name', 'sans', [['f:Fira Sans', 'Fira Sans'], ['typed', '使用自定义字体「sans」']]],
  ])('searching %s offers', async (_what, text, expected) => {
    await openPicker('')
    await type(text)
    expect(entries()).toEqual(expected)
  })

  it('emits the typed value unchanged when it is a stack, and a quoted stack for a bare name', async () => {
    const w = await openPicker('')
    await type('Menlo, monospace')
    document.querySelector<HTMLInputElement>('.tv-ff-search')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }))
    await flushPromises()
    await w.find('.tv-ff-trigger').trigger('click')
    await flushPromises()
    await type('Iosevka')
    document.querySelector<HTMLElement>('[data-tv-font-entry="typed"]')!.click()
    await flushPromises()
    expect(w.emitted('update:modelValue')).toEqual([['Menlo, monospace'], [`'Iosevka', ${APP_FONT_STACK}`]])
  })

  it('chooses with the arrows, wrapping, and emits even an unchanged value', async () => {
    const w = await openPicker('')
    const field = document.querySelector<HTMLInputElement>('.tv-ff-search')!
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowUp' }))
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', isComposing: true }))
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown' }))
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }))
    await flushPromises()
    expect(w.emitted('update:modelValue')).toEqual([['']])
  })
})

describe('FontFamilyPicker with a symbol font', () => {
  it('draws the name of a family that cannot draw it in the interface font, on its entry and on the trigger', async () => {
    installFakeBridge(async ({ cmd }) => {
      if (cmd === 'list_system_fonts') return { ok: true, value: ['D050000L', 'Fira Sans'] }
      if (cmd === 'list_symbol_fonts') return { ok: true, value: ['D050000L'] }
      return { ok: true, value: null }
    })
    // The style reads back with its quotes changed.
    const bare = (font: string) => font.replace(/['"]/g, '')
    // The trigger before the popup ever opened.
    wrapper = mount(FontFamilyPicker, { props: { modelValue: fontStackFor('D050000L') }, global: { directives: { tip: vTip } } })
    await flushPromises()
    expect(bare((wrapper.find('.tv-ff-trigger').element as HTMLElement).style.fontFamily)).toBe(bare(APP_FONT_STACK))
    wrapper.unmount()
    const w = await openPicker(fontStackFor('D050000L'))
    const fontOf = (key: string) => bare(document.querySelector<HTMLElement>(`[data-tv-font-entry="${key}"]`)!.style.fontFamily)
    expect(fontOf('f:D050000L')).toBe(bare(APP_FONT_STACK))
    expect(fontOf('f:Fira Sans')).toBe(bare(fontStackFor('Fira Sans')))
    expect(bare((w.find('.tv-ff-trigger').element as HTMLElement).style.fontFamily)).toBe(bare(APP_FONT_STACK))
    await type('d050000l')
    expect(fontOf('f:D050000L')).toBe(bare(APP_FONT_STACK))
  })
})

describe('FontFamilyPicker with many families', () => {
  it('draws only the entries in view and follows the highlight to the end of the list', async () => {
    const names = Array.from({ length: 1000 }, (_, i) => `Family ${String(i).padStart(4, '0')}`)
    fontsAnswer = async () => ({ ok: true, value: names })
    await openPicker('')
    const drawn = () => entries().map(([k]) => k)
    expect(drawn().length).toBeGreaterThan(8)
    expect(drawn().length).toBeLessThan(30)
    expect(drawn().slice(0, 3)).toEqual(['default', 'system', 'f:Family 0000'])
    const field = document.querySelector<HTMLInputElement>('.tv-ff-search')!
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowUp' }))
    await flushPromises()
    expect(document.querySelector('.tv-pl-option--hl')?.textContent?.trim()).toBe('Family 0999')
    expect(drawn()).not.toContain('default')
  })
})

describe('loadSystemFonts', () => {
  it('shares one call and keeps a failure as an empty list until the page reloads', async () => {
    let release = () => {}
    fontsAnswer = () => new Promise((resolve) => (release = () => resolve({ ok: false, error: 'fontconfig: broken' })))
    const fonts = useSystemFontsStore()
    const first = fonts.loadSystemFonts()
    const second = fonts.loadSystemFonts()
    release()
    expect(await first).toEqual([])
    expect(await second).toEqual([])
    fontsAnswer = async () => ({ ok: true, value: ['Late Font'] })
    expect(await fonts.loadSystemFonts()).toEqual([])
    expect(sent.filter((r) => r.cmd === 'list_system_fonts')).toHaveLength(1)
  })

  it('shows the loading text until the answer, then the list', async () => {
    let release = () => {}
    fontsAnswer = () => new Promise((resolve) => (release = () => resolve({ ok: true, value: ['Fira Sans'] })))
    await openPicker('')
    expect(document.querySelector('.tv-ff-loading')?.textContent).toBe('正在加载字体…')
    release()
    await flushPromises()
    expect(document.querySelector('.tv-ff-loading')).toBeNull()
    expect(entries().map(([k]) => k)).toEqual(['default', 'system', 'f:Fira Sans'])
  })

  it('without families after a failure, still offers the fixed and typed entries', async () => {
    fontsAnswer = async () => ({ ok: false, error: 'fontconfig: broken' })
    await openPicker('')
    expect(entries().map(([k]) => k)).toEqual(['default', 'system'])
    await type('Iosevka')
    expect(entries().map(([k]) => k)).toEqual(['typed'])
  })
})
