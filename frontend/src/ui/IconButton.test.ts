import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { Search } from '@lucide/vue'
import IconButton from './IconButton.vue'

describe('IconButton', () => {
  it('names itself by its label, shows the label or its own tip, and clicks only when enabled', async () => {
    const button = mount(IconButton, { props: { icon: Search, label: 'Find' } })
    expect([button.attributes('aria-label'), button.attributes('data-tip'), button.attributes('type')]).toEqual(['Find', 'Find', 'button'])
    expect(button.find('svg').attributes('width')).toBe('16')
    await button.trigger('click')
    expect(button.emitted('click')).toHaveLength(1)

    await button.setProps({ tip: 'Find (Ctrl+F)', size: 'sm' })
    expect([button.attributes('aria-label'), button.attributes('data-tip')]).toEqual(['Find', 'Find (Ctrl+F)'])
    expect(button.find('svg').attributes('width')).toBe('14')
    await button.setProps({ tip: '', disabled: true })
    expect(button.attributes('data-tip')).toBeUndefined()
    await button.trigger('click')
    expect(button.emitted('click')).toHaveLength(1)
  })

  it('tells a toggle its pressed state and draws an active one lit', async () => {
    const button = mount(IconButton, { props: { icon: Search, label: 'Filter' } })
    expect(button.attributes('aria-pressed')).toBeUndefined()
    await button.setProps({ pressed: true, active: true })
    expect(button.attributes('aria-pressed')).toBe('true')
    expect(button.classes()).toContain('on')
    await button.setProps({ pressed: false, active: false })
    expect(button.attributes('aria-pressed')).toBe('false')
    expect(button.classes()).not.toContain('on')
  })
})
