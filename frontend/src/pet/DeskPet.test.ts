import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { defineComponent, h, nextTick, ref } from 'vue'
import { useSettingsStore } from '@/stores/settings'
import { installFakeHost } from '@/testing/fakeHost'
import DeskPet from './DeskPet.vue'
import { BREATH_STEPS } from './petMotion'
import { usePetStore } from './petStore'

function setWindowWidth(width: number): void {
  Object.defineProperty(window, 'innerWidth', { configurable: true, value: width })
  window.dispatchEvent(new Event('resize'))
}

// The docked cat's parent box, whose width the test sets.
const parentWidth = ref(1000)
const Host = defineComponent({
  props: { petProps: { type: Object, required: true } },
  setup: (props) => () => h('div', { 'data-w': parentWidth.value }, [h(DeskPet, props.petProps)]),
})
const clientWidth = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'clientWidth')!
Object.defineProperty(HTMLElement.prototype, 'clientWidth', {
  configurable: true,
  get(this: HTMLElement) {
    return this.dataset?.w ? Number(this.dataset.w) : clientWidth.get!.call(this)
  },
})

let wrapper: VueWrapper | null = null
async function mountPet(props: Record<string, unknown>): Promise<VueWrapper> {
  wrapper = mount(Host, { props: { petProps: props }, attachTo: document.body })
  await nextTick()
  // Measuring, the entrance frame, then the 620 ms before the cat reacts.
  for (let i = 0; i < 4; i++) {
    vi.advanceTimersByTime(300)
    await nextTick()
  }
  return wrapper.findComponent(DeskPet) as VueWrapper
}

const hit = () => document.querySelector<HTMLElement>('.pet-hit')
const menuItem = (id: string) => document.querySelector<HTMLElement>(`.pet-menu [data-tv-item="${id}"]`)

beforeEach(() => {
  vi.useFakeTimers()
  // Well clear of the day's reminders (minutes 1 and 31 of each hour), whose bubble and mood
  // would change the pace of the breathing under test.
  vi.setSystemTime(new Date(2026, 11, 16, 9, 10))
  setActivePinia(createPinia())
  installFakeHost({})
  setWindowWidth(1200)
  parentWidth.value = 1000
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  document.body.innerHTML = ''
  vi.useRealTimers()
})

describe('DeskPet', () => {
  it('floating: a window under 640 px hides the cat and detaches; widening brings it back', async () => {
    await mountPet({ placement: 'float' })
    const pet = usePetStore()
    expect(hit()).not.toBeNull()
    expect(pet.hostVisible).toBe(true)
    setWindowWidth(639)
    await nextTick()
    expect(hit()).toBeNull()
    expect(pet.hostVisible).toBe(false)
    setWindowWidth(640)
    await nextTick()
    expect(hit()).not.toBeNull()
    expect(pet.hostVisible).toBe(true)
  })

  it('docked: a desk under 460 px shows no cat', async () => {
    parentWidth.value = 459
    await mountPet({ placement: 'desk' })
    expect(hit()).toBeNull()
    expect(usePetStore().hostVisible).toBe(false)
    parentWidth.value = 700
    await nextTick()
    window.dispatchEvent(new Event('resize'))
    await nextTick()
    expect(hit()).not.toBeNull()
  })

  it('a long press purrs and the click that ends it is not a press', async () => {
    await mountPet({ placement: 'desk' })
    const pet = usePetStore()
    const press = vi.spyOn(pet, 'press')
    hit()!.dispatchEvent(new PointerEvent('pointerdown', { button: 0, bubbles: true }))
    vi.advanceTimersByTime(560)
    expect(pet.bubble).toBe('呼噜呼噜…')
    hit()!.dispatchEvent(new PointerEvent('pointerup', { bubbles: true }))
    hit()!.click()
    expect(press).not.toHaveBeenCalled()
    hit()!.click()
    expect(press).toHaveBeenCalledTimes(1)
  })

  it.each([
    ['float', 'primary'],
    ['desk', 'continue'],
  ])('a double-click in the %s placement asks for %s', async (placement, event) => {
    const w = await mountPet({ placement })
    hit()!.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))
    expect(Object.keys(w.emitted())).toContain(event)
    expect(w.emitted(event === 'primary' ? 'continue' : 'primary')).toBeUndefined()
  })

  it('the menu: focus and top only floating, disabled without a document; hide turns the cat off', async () => {
    await mountPet({ placement: 'float' })
    hit()!.dispatchEvent(new KeyboardEvent('keydown', { key: 'F10', shiftKey: true, bubbles: true }))
    await nextTick()
    await nextTick()
    expect(menuItem('focus')?.getAttribute('aria-disabled') ?? menuItem('focus')?.hasAttribute('disabled')).toBeTruthy()
    expect(menuItem('top')).not.toBeNull()
    usePetStore().setContext({ tabId: 't', hasDoc: true, name: 'a.md' })
    await nextTick()
    expect(menuItem('focus')!.matches('[aria-disabled="true"], :disabled')).toBe(false)
    menuItem('hide')!.click()
    await nextTick()
    expect(useSettingsStore().settings.petEnabled).toBe(false)
    expect(hit()).toBeNull()
    expect(document.querySelector('.pet-menu')).toBeNull()
  })

  it('the menu opens under its title, lists the levels under their heading and skips both headings with the keys', async () => {
    await mountPet({ placement: 'desk' })
    hit()!.dispatchEvent(new MouseEvent('contextmenu', { clientX: 300, clientY: 300, bubbles: true }))
    await nextTick()
    await nextTick()
    const menu = document.querySelector('.pet-menu')!
    const rows = [...menu.querySelectorAll('.tv-menu-heading, [role="menuitem"]')].map((r) =>
      r.classList.contains('tv-menu-heading') ? `# ${r.textContent!.trim()}` : r.getAttribute('data-tv-item'),
    )
    expect(rows).toEqual(['# 阿柚', 'pet', 'quiet', '# 提示频率', 'level-quiet', 'level-normal', 'level-chatty', 'settings', 'hide'])
    expect(menu.querySelector('.tv-menu-heading')!.classList).toContain('pet-menu-title')
    const key = (name: string) => document.body.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true }))
    key('ArrowDown')
    await nextTick()
    expect(menu.querySelector('.tv-menu-item--active')?.getAttribute('data-tv-item')).toBe('pet')
    key('ArrowDown')
    key('ArrowDown')
    await nextTick()
    expect(menu.querySelector('.tv-menu-item--active')?.getAttribute('data-tv-item')).toBe('level-quiet')
    menuItem('level-chatty')!.click()
    await nextTick()
    expect(useSettingsStore().settings.petTipsLevel).toBe('chatty')
  })

  it('the docked menu has neither focus nor top', async () => {
    await mountPet({ placement: 'desk' })
    hit()!.dispatchEvent(new MouseEvent('contextmenu', { clientX: 300, clientY: 300, bubbles: true }))
    await nextTick()
    await nextTick()
    expect(menuItem('settings')).not.toBeNull()
    expect(menuItem('focus')).toBeNull()
    expect(menuItem('top')).toBeNull()
  })

  it('breathes while shown, in held poses, at a slower pace when sleepy', async () => {
    await mountPet({ placement: 'float' })
    const body = () => document.querySelector<HTMLElement>('.dock-body')!
    // The times the body's pose changed over `ms`.
    const changesOver = (ms: number) => {
      const times: number[] = []
      let pose = body().style.transform
      for (let t = 1; t <= ms; t++) {
        vi.advanceTimersByTime(1)
        if (body().style.transform !== pose) times.push(t)
        pose = body().style.transform
      }
      return times
    }
    const awake = changesOver(4600)
    expect(awake.length).toBe(BREATH_STEPS)
    usePetStore().mood = 'sleepy'
    await nextTick()
    const sleepy = changesOver(2 * 7200).slice(1)
    expect(sleepy.slice(1).map((t, i) => t - sleepy[i])).toEqual(Array(sleepy.length - 1).fill(7200 / BREATH_STEPS))
  })
})
