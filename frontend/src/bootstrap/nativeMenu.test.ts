import { describe, expect, it } from 'vitest'
import { suppressNativeMenu } from './nativeMenu'

function rightClick(target: Element, handledBelow = false): boolean {
  const handler = (e: Event) => e.preventDefault()
  if (handledBelow) target.addEventListener('contextmenu', handler)
  const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true })
  target.dispatchEvent(event)
  target.removeEventListener('contextmenu', handler)
  return event.defaultPrevented
}

describe('the native menu filter', () => {
  it('suppresses the menu on plain content and lets it through where it serves, once installed', () => {
    document.body.innerHTML = `
      <p id="plain">text <span id="inner">inner</span></p>
      <input id="field"><textarea id="area"></textarea>
      <div contenteditable="true"><b id="editable">x</b></div>
      <div contenteditable="false" id="notEditable">x</div>
      <a href="https://example.test/" id="link"><span id="inLink">l</span></a><a id="bare">no address</a>
      <img id="pic" alt=""><div data-native-ctx><span id="marked">m</span></div>`
    suppressNativeMenu()
    suppressNativeMenu()
    const byId = (id: string) => document.getElementById(id)!
    for (const id of ['plain', 'inner', 'notEditable', 'bare']) expect(rightClick(byId(id)), id).toBe(true)
    for (const id of ['field', 'area', 'editable', 'inLink', 'pic', 'marked']) expect(rightClick(byId(id)), id).toBe(false)
    // A menu of the page's own was opened below: the event stays as its handler left it.
    expect(rightClick(byId('field'), true)).toBe(true)
  })
})
