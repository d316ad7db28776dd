import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, nextTick, ref } from 'vue'
import { mount } from '@vue/test-utils'
import { hideDragGhost, moveDragGhost, showDragGhost } from './dragGhost'
import { listTarget } from './listKeys'
import { useOpenClose } from './useOpenClose'
import { vTip } from './tip'
import { printOnPaper } from './paperPrint'

afterEach(() => {
  vi.restoreAllMocks()
  document.body.innerHTML = ''
})

describe('tip directive', () => {
  it('writes data-tip, labels only elements without text or label, and removes an empty tip', async () => {
    const Host = defineComponent({
      props: { text: { type: String, default: '' } },
      directives: { tip: vTip },
      template: `<div>
        <button class="icon" v-tip="text"></button>
        <button class="named" v-tip="text">Save</button>
        <button class="labelled" aria-label="Own" v-tip="text"></button>
      </div>`,
    })
    const wrapper = mount(Host, { props: { text: 'Save file' } })
    const attrs = (cls: string) => {
      const el = wrapper.find(`.${cls}`).element
      return [el.getAttribute('data-tip'), el.getAttribute('aria-label')]
    }
    expect(attrs('icon')).toEqual(['Save file', 'Save file'])
    expect(attrs('named')).toEqual(['Save file', null])
    expect(attrs('labelled')).toEqual(['Save file', 'Own'])
    await wrapper.setProps({ text: 'Save as' })
    expect(attrs('icon')).toEqual(['Save as', 'Save as'])
    await wrapper.setProps({ text: '' })
    await nextTick()
    expect(attrs('icon')[0]).toBeNull()
  })
})

describe('drag ghost', () => {
  it('is one element in the body, 12 px right of and below the pointer', () => {
    showDragGhost('a.md', 100, 50)
    moveDragGhost(110, 60)
    showDragGhost('b.md', 10, 10)
    const ghosts = document.querySelectorAll<HTMLElement>('.tv-drag-ghost')
    expect(ghosts).toHaveLength(1)
    expect([ghosts[0].textContent, ghosts[0].style.left, ghosts[0].style.top]).toEqual(['b.md', '22px', '22px'])
    hideDragGhost()
    expect(ghosts[0].style.display).toBe('none')
  })
})

describe('list keys', () => {
  // Rows 1 and 3 of five are unusable (separators, disabled entries).
  const usable = (i: number) => i !== 1 && i !== 3
  it.each([
    ['ArrowDown', 0, 2],
    ['ArrowDown', 4, 0],
    ['ArrowDown', -1, 0],
    ['ArrowUp', 2, 0],
    ['ArrowUp', 0, 4],
    ['ArrowUp', -1, 4],
    ['Home', 4, 0],
    ['End', 0, 4],
  ])('%s from row %i goes to row %i, passing over unusable rows and wrapping', (key, at, to) => {
    expect(listTarget(key, at, 5, usable)).toBe(to)
  })

  it('gives -1 when no row is usable and null for keys that do not move', () => {
    expect(listTarget('ArrowDown', -1, 3, () => false)).toBe(-1)
    expect(listTarget('End', -1, 0)).toBe(-1)
    expect(listTarget('Enter', 0, 3)).toBeNull()
    expect(listTarget('ArrowRight', 0, 3)).toBeNull()
  })

  it('walks every row when all are usable', () => {
    expect([0, 1, 2].map((at) => listTarget('ArrowDown', at, 3))).toEqual([1, 2, 0])
    expect([0, 1, 2].map((at) => listTarget('ArrowUp', at, 3))).toEqual([2, 0, 1])
  })
})

describe('open/close watch', () => {
  it('opens at once when shown from the start, closes only after an opening, and on unmount while open', async () => {
    const log: string[] = []
    const shown = ref(true)
    const Host = defineComponent({
      setup() {
        useOpenClose(
          () => shown.value,
          () => log.push('open'),
          () => log.push('close'),
        )
        return () => null
      },
    })
    const first = mount(Host)
    expect(log).toEqual(['open'])
    shown.value = false
    await nextTick()
    shown.value = true
    await nextTick()
    first.unmount()
    expect(log).toEqual(['open', 'close', 'open', 'close'])

    log.length = 0
    shown.value = false
    const second = mount(Host)
    shown.value = true
    await nextTick()
    shown.value = false
    await nextTick()
    second.unmount()
    // Hidden from the start: no close before the first opening, none again at unmount.
    expect(log).toEqual(['open', 'close'])
  })
})

describe('printing on paper', () => {
  it('puts the paper look in force for the print only, once however often it prints', () => {
    const seen: string[] = []
    vi.spyOn(window, 'print').mockImplementation(() => {
      const sheets = [...document.querySelectorAll('style[media="print"]')]
      seen.push(`${sheets.length} ${sheets[0]?.textContent?.includes('.tv-export-host th, .tv-export-host td { border: 1px solid') ?? false}`)
    })
    printOnPaper('.tv-export-host')
    printOnPaper('.tv-export-host')
    expect(seen).toEqual(['1 true', '1 true'])
    window.dispatchEvent(new Event('afterprint'))
    expect(document.querySelectorAll('style[media="print"]')).toHaveLength(0)
  })
})
