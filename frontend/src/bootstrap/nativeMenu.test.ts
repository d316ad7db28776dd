import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { installNativeMenuFilter } from './nativeMenu'

let remove: () => void
beforeEach(() => {
  document.body.innerHTML = `
    <div class="empty"><span class="inner">text</span></div>
    <input class="field" /><textarea class="area"></textarea>
    <div contenteditable="true"><p class="editable">x</p></div>
    <div contenteditable="false"><p class="locked">x</p></div>
    <a href="https://example.test/"><span class="link">l</span></a><a class="bare">no address</a>
    <img class="pic" />
    <section data-native-ctx><b class="marked">m</b></section>`
  remove = installNativeMenuFilter()
})
afterEach(() => {
  remove()
  document.body.innerHTML = ''
})

describe('the native context-menu filter', () => {
  it.each([
    ['.inner', false],
    ['.empty', false],
    ['.field', true],
    ['.area', true],
    ['.editable', true],
    ['.locked', false],
    ['.link', true],
    ['.bare', false],
    ['.pic', true],
    ['.marked', true],
  ])('over %s the web view menu shows: %s', (selector, shows) => {
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true })
    document.querySelector(selector)!.dispatchEvent(event)
    expect(!event.defaultPrevented).toBe(shows)
  })
})
