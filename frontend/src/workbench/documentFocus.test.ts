import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { registerEngine } from '@/engineApi/activeEngine'
import { useTabsStore } from '@/stores/tabs'
import { fakeEngine } from '@/testing/fakeEngine'
import { focusDocument } from './documentFocus'
import { setViewMode } from './modeSync'

const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()))
const focusOn = (selector: string) => document.querySelector<HTMLElement>(selector)!.focus()
const focusedClass = () => document.activeElement?.className

// An engine whose editor exists only after a few frames, as a lazily loaded one.
function slowEngine(frames: number) {
  let calls = 0
  registerEngine(
    'md',
    fakeEngine({
      focusEditor() {
        calls += 1
        if (calls < frames) return
        let editor = document.querySelector<HTMLElement>('.editor')
        if (!editor) {
          document.querySelector('.tv-engine-host')!.insertAdjacentHTML('beforeend', '<div class="editor" tabindex="0"></div>')
          editor = document.querySelector<HTMLElement>('.editor')!
        }
        editor.focus()
      },
    }),
  )
}

beforeEach(() => {
  setActivePinia(createPinia())
  document.body.innerHTML = `
    <div class="tree" tabindex="0"></div>
    <div class="tv-engine-host"><div class="old" style="display: none;" tabindex="0"></div></div>
    <div class="tv-preview-host" tabindex="-1"></div>`
})
afterEach(() => {
  registerEngine('md', null)
  document.body.innerHTML = ''
})

describe('focusDocument', () => {
  it('gives the new document’s editor the focus once the engine has built it', async () => {
    slowEngine(3)
    document.querySelector<HTMLElement>('.tree')!.focus()
    const tab = useTabsStore().newUntitled('', 'edit')
    expect(await focusDocument(tab.id)).toBe(true)
    expect(document.activeElement?.className).toBe('editor')
  })

  it('focuses a preview’s pane, and an editor hidden with another kind does not count', async () => {
    document.querySelector<HTMLElement>('.old')!.focus()
    const tab = useTabsStore().openPreviewByPath('/d/a.png', 'image')
    expect(await focusDocument(tab.id)).toBe(true)
    expect(document.activeElement?.className).toBe('tv-preview-host')
  })

  it('gives up when the user moves the focus elsewhere or another tab becomes active', async () => {
    slowEngine(1000)
    const tabs = useTabsStore()
    const first = tabs.newUntitled('', 'edit')
    const moved = focusDocument(first.id)
    document.querySelector<HTMLElement>('.tree')!.focus()
    expect(await moved).toBe(false)
    expect(document.activeElement?.className).toBe('tree')

    const second = tabs.newUntitled('', 'edit')
    const switched = focusDocument(second.id)
    tabs.activate(first.id)
    expect(await switched).toBe(false)
  })
})

describe('the keys through a view change', () => {
  beforeEach(() => {
    registerEngine('md', fakeEngine({ focusEditor: () => focusOn('.shown') }))
    document.querySelector('.tv-engine-host')!.insertAdjacentHTML(
      'beforeend',
      '<div class="hidden-by-change" tabindex="0"></div><div class="stays" tabindex="0"></div><div class="shown" tabindex="0"></div>',
    )
    useTabsStore().newUntitled('', 'read')
  })

  // What held the keys before the change, how the change treats it, and who has them after it.
  it.each([
    ['hidden-by-change', 'removed', 'shown'],
    ['hidden-by-change', 'display: none', 'shown'],
    ['stays', 'left shown', 'stays'],
    ['tree', 'left shown', 'tree'],
    [null, 'left shown', ''],
  ])('the keys on %s, %s: %s has them', async (holder, change, after) => {
    if (holder) focusOn(`.${holder}`)
    setViewMode('edit')
    const target = document.querySelector<HTMLElement>('.hidden-by-change')!
    if (change === 'removed') target.remove()
    if (change === 'display: none') target.style.display = 'none'
    await frame()
    await frame()
    expect(focusedClass()).toBe(after)
  })

  it('a click elsewhere before the change has shown leaves the keys there', async () => {
    focusOn('.hidden-by-change')
    setViewMode('edit')
    focusOn('.tree')
    document.querySelector('.hidden-by-change')!.remove()
    await frame()
    await frame()
    expect(focusedClass()).toBe('tree')
  })
})
