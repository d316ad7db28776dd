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
})
