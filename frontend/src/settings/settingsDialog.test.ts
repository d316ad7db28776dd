import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { installFakeBridge, isWindowOperation, type SentRequest } from '@/testing/testBridge'
import { setLanguage } from '@/i18n'
import { useSettingsStore } from '@/stores/settings'
import { vTip } from '@/ui/tip'
import { clampPanelPosition } from './dialogDrag'
import { placePopup, selectPopupWidth } from '@/ui/popupPlacement'
import SettingsDialog from './SettingsDialog.vue'
import SettingsSelect from './SettingsSelect.vue'

let sent: SentRequest[]
let wrapper: VueWrapper | undefined

// Each test starts in Chinese (the language is the catalogue's own state), and a record a test's
// store still holds back is sent before the next test's bridge listens.
beforeEach(() => {
  setActivePinia(createPinia())
  setLanguage('zh-CN')
  sent = installFakeBridge(async () => ({ ok: true as const, value: null }))
})
afterEach(async () => {
  await useSettingsStore().flushSettings()
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
})

function mountDialog(props: Record<string, unknown> = {}) {
  wrapper = mount(SettingsDialog, { props, attachTo: document.body, global: { directives: { tip: vTip } } })
  return wrapper
}

const row = (w: VueWrapper, field: string) => w.find(`[data-tv-field="${field}"]`)
const popupOptions = () => Array.from(document.querySelectorAll<HTMLElement>('.tv-ss-popup [role="option"]'))
const key = (target: EventTarget, k: string, init: KeyboardEventInit = {}) =>
  target.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...init }))

async function pick(w: VueWrapper, field: string, label: string): Promise<void> {
  await row(w, field).find('.tv-ss-trigger').trigger('click')
  await flushPromises()
  const option = popupOptions().find((o) => o.textContent?.trim() === label)
  expect(option, `${field} offers ${label}`).toBeTruthy()
  option!.click()
  await flushPromises()
}

describe('SettingsDialog controls', () => {
  it('writes the palette of the mode in effect and lists that mode’s palettes', async () => {
    const store = useSettingsStore()
    store.update({ themeMode: 'dark', themePaletteLight: 'sepia' })
    const w = mountDialog()
    await pick(w, 'palette', '暖褐')
    expect(store.settings.themePaletteDark).toBe('ember')
    expect(store.settings.themePaletteLight).toBe('sepia')
    expect(document.documentElement.dataset.palette).toBe('ember')

    await pick(w, 'themeMode', '亮色')
    expect(store.settings.themeMode).toBe('light')
    expect(row(w, 'palette').find('.tv-pl-value').text()).toBe('米黄')
    await row(w, 'palette').find('.tv-ss-trigger').trigger('click')
    await flushPromises()
    expect(popupOptions().map((o) => o.textContent?.trim())).toEqual(['素白', '冷灰', '米黄', '晴蓝'])
  })

  it('writes switches at once and sliders only when let go, and shows conditional rows', async () => {
    const store = useSettingsStore()
    const w = mountDialog({ section: 'editor' })
    expect(row(w, 'autoSaveDelayMs').exists()).toBe(false)
    await row(w, 'autoSave').find('[role="switch"]').trigger('click')
    expect(store.settings.autoSave).toBe(true)

    const slider = row(w, 'autoSaveDelayMs').find('input')
    ;(slider.element as HTMLInputElement).value = '1500'
    await slider.trigger('input')
    expect(store.settings.autoSaveDelayMs).toBe(800)
    expect(row(w, 'autoSaveDelayMs').text()).toContain('1500ms')
    await slider.trigger('change')
    expect(store.settings.autoSaveDelayMs).toBe(1500)
    expect(typeof store.settings.autoSaveDelayMs).toBe('number')
  })

  it('follows the language at once and persists the whole record once', async () => {
    const store = useSettingsStore()
    const w = mountDialog()
    await pick(w, 'language', 'English')
    expect(store.settings.language).toBe('en-US')
    expect(w.find('.tv-settings-title').text()).toBe('Settings')
    await new Promise((r) => setTimeout(r, 550))
    // Earlier tests' stores may still send their own last record into this bridge.
    const writes = sent.filter((r) => r.cmd === 'set_settings' && (r.args.settings as { language: string }).language === 'en-US')
    expect(writes).toHaveLength(1)
  })

  it('opens one hint at a time and closes it with the section', async () => {
    const w = mountDialog()
    const icons = () => w.findAll('.tv-hint-icon')
    await icons()[0].trigger('click')
    expect(w.findAll('.tv-settings-hint')).toHaveLength(1)
    expect(w.find('#hint-theme-palette').exists()).toBe(true)
    expect(icons()[0].attributes('aria-expanded')).toBe('true')
    await icons()[1].trigger('click')
    expect(w.findAll('.tv-settings-hint').map((h) => h.attributes('id'))).toEqual(['hint-preview-theme'])
    await icons()[1].trigger('click')
    expect(w.findAll('.tv-settings-hint')).toHaveLength(0)

    await icons()[1].trigger('click')
    await w.find('[data-tv-section="editor"]').trigger('click')
    expect(w.findAll('.tv-settings-hint')).toHaveLength(0)
  })

  it('names each hint button after what it explains, in both languages', async () => {
    const w = mountDialog()
    const labels = () => w.findAll('.tv-hint-icon').map((b) => b.attributes('aria-label'))
    expect(labels()).toEqual([
      '查看说明：配色',
      '查看说明：预览主题',
      '查看说明：内容版式（编辑 / 阅读）',
      '查看说明：字体',
      '查看说明：字号（13px）',
      '查看说明：大纲',
      '查看说明：欢迎页',
      '查看说明：文件树显示修改时间',
      '查看说明：文件树显示文件大小',
    ])
    await w.findAll('.tv-hint-icon')[0].trigger('click')
    expect(labels()[0]).toBe('收起说明：配色')
    useSettingsStore().update({ language: 'en-US' })
    await flushPromises()
    expect(labels().slice(0, 2)).toEqual(['Hide details: Palette', 'Show details: Preview theme'])
    await w.find('[data-tv-section="export"]').trigger('click')
    expect(labels()).toEqual(['Show details: Export', 'Show details: Word export engine', 'Show details: Word to Quiltdoc', 'Show details: Image export'])
  })

  it('shows the shortcut card with the platform labels', () => {
    const w = mountDialog({ section: 'actions' })
    const combos = w.findAll('.tv-sc-row kbd').map((k) => k.text())
    expect(combos).toContain('Ctrl + Shift + N')
    expect(combos).toContain('Alt + E')
    expect(combos).toContain('Ctrl + = / -')
    expect(combos).toHaveLength(28)
  })

  it('opens the About links in the browser and ignores a failure', async () => {
    sent = installFakeBridge(async () => ({ ok: false as const, error: { code: 'IO_ERROR', message: 'no browser' } }))
    const w = mountDialog({ section: 'about' })
    const links = w.findAll('.tv-about-link')
    expect(links).toHaveLength(3)
    await links[1].trigger('click')
    await flushPromises()
    expect(sent.filter((r) => r.cmd === 'open_url').map((r) => r.args.url)).toEqual([links[1].text()])
  })
})

describe('SettingsDialog update row', () => {
  type Reply = { ok: true; value: unknown } | { ok: false; error: unknown }
  let replies: Record<string, Reply>
  let heldCheck: Promise<void> | null
  let releaseCheck = () => {}
  beforeEach(() => {
    heldCheck = null
    replies = {
      check_update: { ok: true, value: { latest: 'v9.0.0', url: 'https://rel/v9.0.0', downloadUrl: 'https://dl/app.AppImage' } },
      download_update: { ok: true, value: '/tmp/up/app.AppImage' },
    }
    sent = installFakeBridge(async (req) => {
      if (isWindowOperation(req.cmd)) return { ok: true, value: '0.7.7' }
      if (req.cmd === 'check_update' && heldCheck) await heldCheck
      return replies[req.cmd] ?? { ok: true, value: null }
    })
  })
  const button = (w: VueWrapper, which: string) => w.find(`[data-tv-update="${which}"]`)

  it('checks on opening, downloads, then saves the session before installing', async () => {
    const w = mountDialog({ section: 'about' })
    await flushPromises()
    expect(sent.filter((r) => r.cmd === 'check_update')).toHaveLength(1)
    expect(w.find('.tv-update-status').text()).toBe('发现新版本 v9.0.0')
    expect(w.find('.tv-update-status').classes()).toContain('tv-update-status--ok')
    expect(button(w, 'download').text()).toBe('下载更新')
    await button(w, 'download').trigger('click')
    await flushPromises()
    expect(sent.filter((r) => r.cmd === 'download_update').map((r) => r.args.downloadUrl)).toEqual(['https://dl/app.AppImage'])
    expect(button(w, 'download').text()).toBe('重启安装')
    await button(w, 'download').trigger('click')
    await flushPromises()
    const order = sent.map((r) => r.cmd).filter((c) => c === 'set_session' || c === 'apply_update')
    expect(order).toEqual(['set_session', 'apply_update'])
  })

  it('after a failed check offers the release page, and the check button forces a new check once at a time', async () => {
    replies.check_update = { ok: false, error: { code: 'NETWORK', message: 'offline' } }
    const w = mountDialog({ section: 'about' })
    await flushPromises()
    expect(w.find('.tv-update-status').text()).toBe('检查失败（网络原因），可前往发布页手动查看')
    expect(button(w, 'download').exists()).toBe(false)
    await button(w, 'release').trigger('click')
    await flushPromises()
    expect(sent.filter((r) => r.cmd === 'open_url')).toHaveLength(1)

    replies.check_update = { ok: true, value: { latest: '0.7.7', url: '', downloadUrl: null } }
    heldCheck = new Promise<void>((r) => (releaseCheck = r))
    await button(w, 'check').trigger('click')
    await flushPromises()
    expect(button(w, 'check').text()).toBe('检查中…')
    expect(button(w, 'check').attributes('disabled')).toBeDefined()
    await button(w, 'check').trigger('click')
    releaseCheck()
    await flushPromises()
    expect(sent.filter((r) => r.cmd === 'check_update')).toHaveLength(2)
    expect(w.find('.tv-update-status').text()).toBe('已是最新版本 v0.7.7')
    expect(button(w, 'check').text()).toBe('检查更新')
    expect(button(w, 'release').exists()).toBe(false)
  })
})

describe('SettingsDialog closing', () => {
  it.each([
    [false, false],
    [true, true],
  ])('a backdrop click with dialogCloseOnMask %s closes: %s', async (maskCloses, closes) => {
    useSettingsStore().update({ dialogCloseOnMask: maskCloses })
    const w = mountDialog()
    const mask = w.find('.tv-settings-mask')
    await mask.trigger('pointerdown')
    await mask.trigger('click')
    // A press inside the panel that ends on the backdrop never closes.
    await w.find('.tv-settings-head').trigger('pointerdown')
    await mask.trigger('click')
    expect(w.emitted('close')?.length ?? 0).toBe(closes ? 1 : 0)
  })

  it('closes on Escape unless a popup takes it first', async () => {
    const w = mountDialog()
    await row(w, 'themeMode').find('.tv-ss-trigger').trigger('click')
    await flushPromises()
    expect(popupOptions()).toHaveLength(3)
    key(document.querySelector('.tv-ss-popup')!, 'Escape')
    await flushPromises()
    expect(popupOptions()).toHaveLength(0)
    expect(w.emitted('close')).toBeUndefined()
    key(document.body, 'Escape')
    expect(w.emitted('close')).toHaveLength(1)
  })
})

describe('dragging limits', () => {
  const view = { panelWidth: 620, viewWidth: 1280, viewHeight: 820 }
  it.each([
    ['far left keeps 120 px inside', -2000, 100, { left: -500, top: 100 }],
    ['far right keeps 120 px inside', 5000, 100, { left: 1160, top: 100 }],
    ['up stops at the top edge', 100, -300, { left: 100, top: 0 }],
    ['down keeps the head reachable', 100, 5000, { left: 100, top: 772 }],
    ['inside stays put', 300, 200, { left: 300, top: 200 }],
  ])('%s', (_what, left, top, expected) => {
    expect(clampPanelPosition(left, top, view)).toEqual(expected)
  })
})

describe('popup placement', () => {
  const view = { width: 1000, height: 800 }
  it.each([
    ['below, right-aligned', { top: 100, bottom: 128, right: 600 }, 200, 150, { left: 400, top: 132 }],
    ['above when the bottom is near', { top: 700, bottom: 728, right: 600 }, 200, 150, { left: 400, top: 546 }],
    ['below when there is no room above either', { top: 100, bottom: 128, right: 600 }, 200, 700, { left: 400, top: 132 }],
    ['kept 8 px from the left edge', { top: 100, bottom: 128, right: 100 }, 200, 50, { left: 8, top: 132 }],
    ['kept 8 px from the right edge', { top: 100, bottom: 128, right: 1200 }, 200, 50, { left: 792, top: 132 }],
  ])('%s', (_what, trigger, width, height, expected) => {
    expect(placePopup(trigger, width, height, view)).toEqual(expected)
  })

  it.each([
    [200, 100, 200],
    [200, 180, 244],
    [200, 400, 320],
  ])('a select popup for a %i px trigger and a %i px label is %i px wide', (trigger, label, width) => {
    expect(selectPopupWidth(trigger, label)).toBe(width)
  })
})

describe('SettingsSelect', () => {
  const options = [
    { value: 'a', label: 'Alpha' },
    { value: 'b', label: 'Beta' },
    { value: 'c', label: 'Gamma' },
  ]
  function mountSelect(modelValue: string) {
    wrapper = mount(SettingsSelect, {
      props: { modelValue, options, ariaLabel: 'x' },
      attachTo: document.body,
      global: { directives: { tip: vTip } },
    })
    return wrapper
  }
  const list = () => document.querySelector<HTMLElement>('.tv-ss-popup')!
  const highlighted = () => document.querySelector('.tv-pl-option--hl')?.textContent?.trim()

  it('gives the focus to the list once the list is shown, by click and by arrow key', async () => {
    // A hidden element refuses the focus in the window, so the list must be visible when it gets it.
    const focused: Array<[string, string]> = []
    const focus = vi.spyOn(HTMLElement.prototype, 'focus').mockImplementation(function (this: HTMLElement) {
      const popup = this.closest<HTMLElement>('.tv-pl-popup')
      if (popup) focused.push([this.className, popup.style.visibility])
    })
    try {
      const w = mountSelect('b')
      await w.find('.tv-ss-trigger').trigger('click')
      await flushPromises()
      popupOptions()[0].click()
      await flushPromises()
      await w.find('.tv-ss-trigger').trigger('keydown', { key: 'ArrowUp' })
      await flushPromises()
      expect(focused).toEqual([
        ['tv-pl-popup tv-popup-surface tv-ss-popup', 'visible'],
        ['tv-pl-popup tv-popup-surface tv-ss-popup', 'visible'],
      ])
    } finally {
      focus.mockRestore()
    }
  })

  it('shows a value that matches no option as it is', () => {
    const w = mountSelect('hand-edited')
    expect(w.find('.tv-pl-value').text()).toBe('hand-edited')
    expect(w.find('.tv-ss-trigger').attributes('data-tip')).toBe('hand-edited')
  })

  it('moves with wrap-around, ignores composition and chooses with Enter', async () => {
    const w = mountSelect('c')
    await w.find('.tv-ss-trigger').trigger('keydown', { key: 'ArrowDown' })
    await flushPromises()
    expect(document.activeElement).toBe(list())
    expect(highlighted()).toBe('Gamma')
    key(list(), 'ArrowDown')
    await flushPromises()
    expect(highlighted()).toBe('Alpha')
    key(list(), 'ArrowDown', { isComposing: true })
    key(list(), 'End')
    key(list(), 'Home')
    key(list(), 'ArrowUp')
    await flushPromises()
    expect(highlighted()).toBe('Gamma')
    key(list(), 'ArrowDown')
    key(list(), 'ArrowDown')
    key(list(), 'Enter')
    await flushPromises()
    expect(w.emitted('update:modelValue')).toEqual([['b']])
    expect(document.querySelector('.tv-ss-popup')).toBeNull()
    expect(document.activeElement).toBe(w.find('.tv-ss-trigger').element)
  })

  it('emits nothing for the current value and closes on an outside press without taking the focus back', async () => {
    const w = mountSelect('a')
    await w.find('.tv-ss-trigger').trigger('click')
    await flushPromises()
    popupOptions()[0].click()
    await flushPromises()
    expect(w.emitted('update:modelValue')).toBeUndefined()

    await w.find('.tv-ss-trigger').trigger('click')
    await flushPromises()
    document.body.dispatchEvent(new Event('pointerdown', { bubbles: true }))
    await flushPromises()
    expect(document.querySelector('.tv-ss-popup')).toBeNull()
    expect(document.activeElement).not.toBe(w.find('.tv-ss-trigger').element)
  })
})
