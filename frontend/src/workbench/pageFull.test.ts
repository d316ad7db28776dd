import { beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, nextTick } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import { registerEngine } from '@/engineApi/activeEngine'
import { useEditorStore } from '@/stores/editor'
import { useTabsStore } from '@/stores/tabs'
import { fakeEngine } from '@/testing/fakeEngine'
import { pageFullShown, reportEnginePageFull, togglePageFullscreen, usePageFullRule } from './pageFull'

beforeEach(() => {
  setActivePinia(createPinia())
  reportEnginePageFull('md', false)
  registerEngine('md', null)
})

describe('page fullscreen of the editing area', () => {
  it('fills the window for a PDF preview and ends when a Markdown tab becomes active', async () => {
    const tabs = useTabsStore()
    const editor = useEditorStore()
    const scope = effectScope()
    scope.run(() => usePageFullRule())
    const md = tabs.newUntitled('x', 'edit', 'md')
    tabs.openPreviewByPath('/d/x.pdf', 'pdf')
    await nextTick()
    togglePageFullscreen()
    expect([editor.pageFull, pageFullShown()]).toEqual([true, true])
    tabs.activate(md.id)
    await nextTick()
    expect([editor.pageFull, pageFullShown()]).toEqual([false, false])
    scope.stop()
  })

  it("a Markdown tab toggles its engine's own fullscreen and shows what the engine reports", () => {
    const togglePageFullscreenOfEngine = vi.fn()
    registerEngine('md', fakeEngine({ pageFullscreen: { togglePageFullscreen: togglePageFullscreenOfEngine } }))
    const editor = useEditorStore()
    useTabsStore().newUntitled('x', 'read', 'md')
    togglePageFullscreen()
    expect(togglePageFullscreenOfEngine).toHaveBeenCalledOnce()
    // The store's flag is for the other kinds; it stays off.
    expect(editor.pageFull).toBe(false)
    expect(pageFullShown()).toBe(false)
    reportEnginePageFull('md', true)
    expect(pageFullShown()).toBe(true)
  })

  it('does nothing without an active tab', () => {
    togglePageFullscreen()
    expect(useEditorStore().pageFull).toBe(false)
  })
})
