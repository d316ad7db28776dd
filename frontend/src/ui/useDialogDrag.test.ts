// @vitest-environment jsdom
import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { defineComponent, h, ref } from 'vue'
import { useDialogDrag } from './useDialogDrag'

// A 200×100 box at (100, 50) in jsdom's 1024×768 window, with a button in its head.
function mountDialog() {
  let drag!: ReturnType<typeof useDialogDrag>
  const Dialog = defineComponent(() => {
    const box = ref<HTMLElement | null>(null)
    drag = useDialogDrag(box)
    return () => h('div', { ref: box }, [h('div', { class: 'head', onMousedown: drag.startDrag }, [h('button', 'x')])])
  })
  const w = mount(Dialog, { attachTo: document.body })
  w.element.getBoundingClientRect = () => ({ left: 100, top: 50, right: 300, bottom: 150, width: 200, height: 100 }) as DOMRect
  const press = (target: Element, x: number, y: number) =>
    target.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, clientX: x, clientY: y }))
  const move = (x: number, y: number) => window.dispatchEvent(new MouseEvent('mousemove', { clientX: x, clientY: y }))
  return { w, drag, press, move, head: w.find('.head').element, button: w.find('button').element }
}

describe('dragging a dialog by its head', () => {
  it('moves past 2 px, stays 8 px inside the window, and ends on release', () => {
    const { w, drag, press, move, head } = mountDialog()
    press(head, 150, 60)
    move(152, 62)
    expect([drag.dragging.value, drag.offset.value]).toEqual([false, { x: 0, y: 0 }])
    move(190, 90)
    expect([drag.dragging.value, drag.offset.value]).toEqual([true, { x: 40, y: 30 }])
    move(-500, -500)
    expect(drag.offset.value).toEqual({ x: -92, y: -42 })
    move(5000, 5000)
    expect(drag.offset.value).toEqual({ x: 1024 - 8 - 300, y: 768 - 8 - 150 })
    window.dispatchEvent(new MouseEvent('mouseup'))
    move(150, 60)
    expect([drag.dragging.value, drag.offset.value]).toEqual([false, { x: 716, y: 610 }])
    drag.reset()
    expect(drag.offset.value).toEqual({ x: 0, y: 0 })
    w.unmount()
  })

  it('does not start on a button of the head or with another mouse button', () => {
    const { w, drag, press, move, head, button } = mountDialog()
    press(button, 150, 60)
    move(190, 90)
    head.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 2, clientX: 150, clientY: 60 }))
    move(190, 90)
    expect([drag.dragging.value, drag.offset.value]).toEqual([false, { x: 0, y: 0 }])
    w.unmount()
  })
})
