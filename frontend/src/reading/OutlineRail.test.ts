import { mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import type { OutlineItem } from '@/lib/outline'
import { useEditorStore } from '@/stores/editor'
import OutlineRail from './OutlineRail.vue'

describe('the outline rail', () => {
  it('draws only the rows the card can show, the active one among them', async () => {
    setActivePinia(createPinia())
    const editor = useEditorStore()
    const items: OutlineItem[] = Array.from({ length: 5000 }, (_, i) => ({ index: i, text: `H ${i}`, level: 2, line: i * 3 + 1 }))
    const wrapper = mount(OutlineRail, { props: { items }, attachTo: document.body })
    const rows = () => [...document.body.querySelectorAll<HTMLElement>('.tv-rail .rail-row')]
    expect(rows().length).toBeGreaterThan(10)
    expect(rows().length).toBeLessThan(100)
    expect(rows()[0].dataset.idx).toBe('0')
    editor.activeHeading = 4000
    await nextTick()
    await nextTick()
    const active = rows().find((r) => r.dataset.idx === '4000')
    expect(active?.classList.contains('on')).toBe(true)
    expect(rows().length).toBeLessThan(100)
    // The spacers keep the card as tall as all its rows.
    const card = document.body.querySelector<HTMLElement>('.rail-card')!
    const spacers = [card.firstElementChild, card.lastElementChild].map((e) => parseFloat((e as HTMLElement).style.height))
    expect(spacers[0] + spacers[1] + rows().length * 29).toBe(5000 * 29)
    wrapper.unmount()
  })

  it('names each row by its heading while collapsed, and shows the line in the page tooltip', () => {
    setActivePinia(createPinia())
    const items: OutlineItem[] = [
      { index: 0, text: 'Introduction', level: 1, line: 1 },
      { index: 1, text: '安装', level: 2, line: 12 },
    ]
    const wrapper = mount(OutlineRail, { props: { items }, attachTo: document.body })
    const rows = [...document.body.querySelectorAll<HTMLElement>('.tv-rail .rail-row')]
    expect(rows.map((r) => r.getAttribute('aria-label'))).toEqual(['Introduction', '安装'])
    // The page's tooltip stays inside the window; a native title would not.
    expect(rows.map((r) => [r.dataset.tip, r.hasAttribute('title')])).toEqual([
      ['第 1 行', false],
      ['第 12 行', false],
    ])
    wrapper.unmount()
  })
})
