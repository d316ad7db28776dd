import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { useSettingsStore } from '@/stores/settings'
import { vTip } from '@/ui/tip'
import AppDialog from './AppDialog.vue'

let wrapper: VueWrapper | undefined
beforeEach(() => setActivePinia(createPinia()))
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
})

async function open(props: Record<string, unknown> = {}) {
  const opener = document.createElement('button')
  document.body.appendChild(opener)
  opener.focus()
  wrapper = mount(AppDialog, {
    props: { visible: false, title: 'Rename', ...props },
    attachTo: document.body,
    global: { directives: { tip: vTip } },
  })
  await wrapper.setProps({ visible: true })
  await wrapper.vm.$nextTick()
  return { dialog: wrapper, opener }
}

const key = (k: string, target: EventTarget = document.activeElement ?? window) => {
  const event = new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true })
  target.dispatchEvent(event)
  return event
}

describe('AppDialog', () => {
  it('selects the name before its extension and confirms with Enter in the field', async () => {
    const { dialog } = await open({ input: true, inputValue: 'notes.draft.md' })
    const field = dialog.find('input').element as HTMLInputElement
    expect(document.activeElement).toBe(field)
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 'notes.draft'.length])
    await dialog.find('input').setValue('renamed.md')
    key('Enter', field)
    expect(dialog.emitted('confirm')).toEqual([['renamed.md']])
  })

  it('Enter with the focus on the cancel button does not confirm', async () => {
    const { dialog } = await open({ input: true, inputValue: '.env' })
    const field = dialog.find('input').element as HTMLInputElement
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 4])
    const cancel = dialog.findAll('.tv-dialog-buttons button')[0]
    ;(cancel.element as HTMLElement).focus()
    key('Enter', cancel.element)
    expect(dialog.emitted('confirm')).toBeUndefined()
  })

  it('Escape cancels and reaches no other key handler', async () => {
    const { dialog } = await open()
    let reached = false
    const other = () => (reached = true)
    document.addEventListener('keydown', other)
    key('Escape')
    document.removeEventListener('keydown', other)
    expect(dialog.emitted('cancel')).toHaveLength(1)
    expect(reached).toBe(false)
  })

  it('with cancelOnDismiss off, Escape, the × and the mask dismiss; only the cancel button cancels', async () => {
    const { dialog } = await open({ cancelOnDismiss: false })
    useSettingsStore().settings.dialogCloseOnMask = true
    key('Escape')
    await dialog.find('.tv-dialog-x').trigger('click')
    await dialog.find('.tv-dialog-mask').trigger('click')
    expect(dialog.emitted('dismiss')).toHaveLength(3)
    expect(dialog.emitted('cancel')).toBeUndefined()
    await dialog.findAll('.tv-dialog-buttons button')[0].trigger('click')
    expect(dialog.emitted('cancel')).toHaveLength(1)
  })

  it('a mask click cancels only when the setting allows it; clicks inside the box never do', async () => {
    const { dialog } = await open()
    useSettingsStore().settings.dialogCloseOnMask = false
    await dialog.find('.tv-dialog-mask').trigger('click')
    expect(dialog.emitted('cancel')).toBeUndefined()
    useSettingsStore().settings.dialogCloseOnMask = true
    await dialog.find('.tv-dialog').trigger('click')
    expect(dialog.emitted('cancel')).toBeUndefined()
    await dialog.find('.tv-dialog-mask').trigger('click')
    expect(dialog.emitted('cancel')).toHaveLength(1)
  })

  it('Tab cycles among the buttons; hiding gives the focus back and stops listening', async () => {
    const { dialog, opener } = await open()
    const [x, cancel, ok] = dialog.findAll('button').map((b) => b.element as HTMLElement)
    expect(x.getAttribute('data-tip')).toBe('关闭')
    expect(x.getAttribute('aria-label')).toBe('关闭')
    expect([cancel.textContent?.trim(), ok.textContent?.trim()]).toEqual(['取消', '确定'])
    ok.focus()
    key('Tab')
    expect(document.activeElement).toBe(x)
    x.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', shiftKey: true, bubbles: true, cancelable: true }))
    expect(document.activeElement).toBe(ok)
    await dialog.setProps({ visible: false })
    expect(document.activeElement).toBe(opener)
    key('Escape')
    expect(dialog.emitted('cancel')).toBeUndefined()
  })
})
