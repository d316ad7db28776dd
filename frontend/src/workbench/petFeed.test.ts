import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { defineComponent, h } from 'vue'
import { usePetStore } from '@/pet/petStore'
import { useEditorStore } from '@/stores/editor'
import { useTabsStore, type ViewMode } from '@/stores/tabs'
import { installFakeHost } from '@/testing/fakeHost'
import { usePetFeed } from './petFeed'

// A scroller in the editing area, 1000 px of room, whose height reads are counted.
function scroller() {
  const region = document.createElement('div')
  region.dataset.tvRegion = 'editing'
  const el = document.createElement('div')
  region.append(el)
  document.body.append(region)
  let top = 0
  let reads = 0
  Object.defineProperty(el, 'scrollTop', { get: () => top, set: (v: number) => (top = v) })
  Object.defineProperty(el, 'scrollHeight', { get: () => (reads++, 2000) })
  Object.defineProperty(el, 'clientHeight', { get: () => 1000 })
  const scrollTo = (to: number) => {
    top = to
    el.dispatchEvent(new Event('scroll'))
  }
  return { scrollTo, reads: () => reads }
}

let wrapper: VueWrapper | null = null
function feedIn(mode: ViewMode) {
  wrapper = mount(defineComponent({ setup: () => (usePetFeed(), () => h('div')) }), { attachTo: document.body })
  useTabsStore().newUntitled('# A note', mode)
  useEditorStore().setMode(mode)
  return vi.spyOn(usePetStore(), 'notifyReading')
}

beforeEach(() => {
  vi.useFakeTimers()
  setActivePinia(createPinia())
  installFakeHost({})
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  document.body.innerHTML = ''
  vi.useRealTimers()
})

describe('the mascot feed', () => {
  it('reads the reading position once after the next frame, however many scroll events came before it', () => {
    const reading = feedIn('read')
    const { scrollTo, reads } = scroller()
    for (const top of [100, 200, 300, 400, 500]) scrollTo(top)
    expect(reads()).toBe(0)
    vi.advanceTimersByTime(40)
    expect(reads()).toBe(1)
    expect(reading.mock.calls).toEqual([[0.5]])
    scrollTo(600)
    vi.advanceTimersByTime(40)
    expect(reading.mock.calls).toEqual([[0.5], [0.6]])
  })

  it('reads nothing while the edit view scrolls', () => {
    const reading = feedIn('edit')
    const { scrollTo, reads } = scroller()
    scrollTo(300)
    vi.advanceTimersByTime(40)
    expect([reads(), reading.mock.calls.length]).toEqual([0, 0])
  })
})
