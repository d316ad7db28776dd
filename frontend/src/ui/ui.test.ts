import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, nextTick } from 'vue'
import { mount } from '@vue/test-utils'
import { hideDragGhost, moveDragGhost, showDragGhost } from './dragGhost'
import { vTip } from './tip'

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
