import { beforeEach, describe, expect, it } from 'vitest'
import { effectScope, nextTick } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import { useEditorStore } from '@/stores/editor'
import { useTabsStore } from '@/stores/tabs'
import { toggleStorePageFull, usePageFullRule } from './pageFull'

beforeEach(() => setActivePinia(createPinia()))

describe('page fullscreen of the editing area', () => {
  it('fills the window for a PDF preview, ends when a Markdown tab becomes active, and leaves md to its engine', async () => {
    const tabs = useTabsStore()
    const editor = useEditorStore()
    const scope = effectScope()
    scope.run(() => usePageFullRule())
    const md = tabs.newUntitled('x', 'edit', 'md')
    tabs.openPreviewByPath('/d/x.pdf', 'pdf')
    await nextTick()
    toggleStorePageFull()
    expect(editor.pageFull).toBe(true)
    tabs.activate(md.id)
    await nextTick()
    expect(editor.pageFull).toBe(false)
    toggleStorePageFull()
    expect(editor.pageFull).toBe(false)
    scope.stop()
  })
})
