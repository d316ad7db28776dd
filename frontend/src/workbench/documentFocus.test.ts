import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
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

describe('focusDocument for a new document', () => {
  it('keys typed before the engine has loaded go to its editor once it is there', async () => {
    const inserted: string[] = []
    const tab = useTabsStore().newUntitled('', 'edit')
    const focused = focusDocument(tab.id, { holdKeys: true })
    // The keys of the first frames land in the stand-in, which holds the focus meanwhile.
    const standIn = document.activeElement as HTMLTextAreaElement
    expect(standIn.tagName).toBe('TEXTAREA')
    standIn.value = 'ty'
    await frame()
    registerEngine('md', fakeEngine({ insert: (text) => inserted.push(text), focusEditor: () => focusOn('.editor') }))
    document.querySelector('.tv-engine-host')!.insertAdjacentHTML('beforeend', '<div class="editor" tabindex="0"></div>')
    expect(await focused).toBe(true)
    expect([inserted, focusedClass(), document.querySelector('textarea')]).toEqual([['ty'], 'editor', null])
  })

  it('the held keys reach the editor before a key typed once it has the focus', async () => {
    const log: string[] = []
    const tab = useTabsStore().newUntitled('', 'edit')
    const focused = focusDocument(tab.id, { holdKeys: true })
    ;(document.activeElement as HTMLTextAreaElement).value = 't'
    document.querySelector('.tv-engine-host')!.insertAdjacentHTML('beforeend', '<div class="editor" tabindex="0"></div>')
    // The next key comes as soon as the editor has the focus, before the next frame.
    document.querySelector('.editor')!.addEventListener('focus', () => setTimeout(() => log.push('typed y'), 0))
    registerEngine('md', fakeEngine({ insert: (text) => log.push(`held ${text}`), focusEditor: () => focusOn('.editor') }))
    expect(await focused).toBe(true)
    await vi.waitFor(() => expect(log).toHaveLength(2))
    expect(log).toEqual(['held t', 'typed y'])
  })

  it('the held keys are dropped when the user puts the focus elsewhere', async () => {
    const inserted: string[] = []
    registerEngine('md', fakeEngine({ insert: (text) => inserted.push(text) }))
    const tab = useTabsStore().newUntitled('', 'edit')
    const gaveUp = focusDocument(tab.id, { holdKeys: true })
    ;(document.activeElement as HTMLTextAreaElement).value = 'x'
    focusOn('.tree')
    expect(await gaveUp).toBe(false)
    expect([inserted, focusedClass(), document.querySelector('textarea')]).toEqual([[], 'tree', null])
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
