import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h } from 'vue'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import DialogShell from './DialogShell.vue'

const mounted: VueWrapper[] = []
afterEach(() => {
  while (mounted.length) mounted.pop()!.unmount()
  document.body.innerHTML = ''
})

// A dialog box with a field and two buttons, as an owner puts it into the shell.
function shell(props: Record<string, unknown> = {}) {
  const w = mount(DialogShell, {
    props: { visible: false, ...props },
    slots: {
      default: () =>
        h('div', { class: 'box', role: 'dialog', tabindex: -1 }, [
          h('input', { class: 'field' }),
          h('button', { class: 'one' }, 'one'),
          h('button', { class: 'two' }, 'two'),
        ]),
    },
    attachTo: document.body,
  })
  mounted.push(w)
  return w
}

const press = (key: string, init: KeyboardEventInit = {}) => {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init })
  ;(document.activeElement ?? document.body).dispatchEvent(event)
  return event
}

describe('DialogShell', () => {
  it('takes the focus into the box on opening and gives it back on closing', async () => {
    const outside = document.createElement('button')
    document.body.append(outside)
    outside.focus()
    const w = shell()
    await w.setProps({ visible: true })
    await flushPromises()
    expect(document.activeElement?.className).toBe('box')
    expect(w.emitted('opened')?.[0][0]).toBe(document.querySelector('.box'))
    await w.setProps({ visible: false })
    expect(document.activeElement).toBe(outside)
  })

  it('leaves the focus where the owner put it when opened', async () => {
    const Owner = defineComponent(() => () =>
      h(DialogShell, { onOpened: (box: HTMLElement | null) => box?.querySelector<HTMLElement>('.field')?.focus() }, () =>
        h('div', { class: 'box', role: 'dialog', tabindex: -1 }, [h('input', { class: 'field' })]),
      ),
    )
    mounted.push(mount(Owner, { attachTo: document.body }))
    await flushPromises()
    expect(document.activeElement?.className).toBe('field')
  })

  it('closes on Escape but not while composing, confirms on Enter except on a button, cycles Tab in the box', async () => {
    const w = shell({ visible: true, enterConfirms: true })
    await flushPromises()
    const outer: string[] = []
    document.addEventListener('keydown', (e) => outer.push(e.key), true)
    press('Escape', { isComposing: true })
    expect(w.emitted('close')).toBeUndefined()
    expect(press('Escape').defaultPrevented).toBe(true)
    expect(w.emitted('close')).toHaveLength(1)
    expect(outer).toEqual(['Escape'])

    ;(document.querySelector('.field') as HTMLElement).focus()
    press('Enter')
    expect(w.emitted('confirm')).toHaveLength(1)
    ;(document.querySelector('.two') as HTMLElement).focus()
    expect(press('Enter').defaultPrevented).toBe(false)
    expect(w.emitted('confirm')).toHaveLength(1)
    press('Tab')
    expect(document.activeElement?.className).toBe('field')
    press('Tab', { shiftKey: true })
    expect(document.activeElement?.className).toBe('two')
  })

  it('only the newest open dialog hears the keys', async () => {
    const under = shell({ visible: true })
    await flushPromises()
    const over = shell({ visible: true })
    await flushPromises()
    press('Escape')
    expect([under.emitted('close'), over.emitted('close')?.length]).toEqual([undefined, 1])
    await over.setProps({ visible: false })
    press('Escape')
    expect(under.emitted('close')).toHaveLength(1)
  })

  it('closes on a click on the mask only when allowed and when the press began on the mask', async () => {
    const w = shell({ visible: true })
    await flushPromises()
    const mask = w.find('.tv-dialog-mask')
    await mask.trigger('click')
    expect(w.emitted('close')).toBeUndefined()
    await w.setProps({ maskClosable: true })
    await w.find('.box').trigger('click')
    expect(w.emitted('close')).toBeUndefined()
    await w.find('.field').trigger('pointerdown')
    await mask.trigger('click')
    expect(w.emitted('close')).toBeUndefined()
    await mask.trigger('pointerdown')
    await mask.trigger('click')
    expect(w.emitted('close')).toHaveLength(1)
  })
})
