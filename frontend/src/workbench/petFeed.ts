// The main screen feeds the mascot: the active document, the overlays that cover the screen,
// the tab count, page fullscreen, focus mode, edits and the reading position.
import { onBeforeUnmount, onMounted, watch } from 'vue'
import { makeAfterNextFrame } from '@/lib/debounce'
import { usePetStore } from '@/pet/petStore'
import { useConfirmStore } from '@/stores/confirm'
import { useEditorStore } from '@/stores/editor'
import { useFilePickerStore } from '@/stores/filePicker'
import { useSearchStore } from '@/stores/search'
import { useSettingsStore } from '@/stores/settings'
import { isPreviewKind, useTabsStore } from '@/stores/tabs'
import { useSettingsDialogStore } from '@/settings/settingsDialogStore'
import { useWordImportStore } from '@/wordImport/wordImportStore'
import { useCloseFlowStore } from '@/stores/closeFlow'
import { useExternalWatchStore } from '@/stores/externalWatch'
import { pageFullShown } from './pageFull'

const READING_STEP = 0.002

export function usePetFeed(): void {
  const pet = usePetStore()
  const tabs = useTabsStore()
  const editor = useEditorStore()
  const settings = useSettingsStore()

  watch(
    () => {
      const tab = tabs.activeTab
      const heading = editor.outline[editor.activeHeading]?.text ?? ''
      return {
        tabId: tab?.id ?? '',
        hasDoc: !!tab && !isPreviewKind(tab.kind),
        name: tab?.title ?? '',
        path: tab?.path ?? '',
        mode: editor.mode,
        dirty: tab?.isDirty ?? false,
        autoSave: settings.settings.autoSave,
        hasPath: !!tab?.path,
        wordCount: editor.wordCount,
        heading,
      }
    },
    (context) => pet.setContext(context),
    { immediate: true, deep: true },
  )

  const confirm = useConfirmStore()
  const picker = useFilePickerStore()
  const search = useSearchStore()
  const settingsDialog = useSettingsDialogStore()
  const wordImport = useWordImportStore()
  const closeFlow = useCloseFlowStore()
  const watcher = useExternalWatchStore()
  watch(
    () =>
      !!settingsDialog.openAt ||
      search.visible ||
      wordImport.visible ||
      closeFlow.dialog.visible ||
      !!confirm.question ||
      picker.visible ||
      !!watcher.conflict,
    (blocked) => pet.setBlocked(blocked),
    { immediate: true },
  )

  watch(
    () => tabs.tabs.length,
    (count, before) => {
      if (before > 0 && count > before) pet.notifyTabs(count)
    },
  )
  watch(pageFullShown, (on) => on && pet.notifyFullscreen())
  watch(
    () => settings.settings.focusMode,
    // Switched by the user over a document; the settings arriving at start-up say nothing.
    (on) => tabs.activeTab && pet.noteFocusMode(on),
  )
  // An edit is a change of the active tab's text while it stays the active tab.
  watch(
    () => [tabs.activeId, tabs.activeTab?.content] as const,
    ([id, content], [wasId, wasContent]) => {
      if (id && id === wasId && content !== wasContent) pet.notifyInput()
    },
  )

  // Reading position: the scroll share of whatever scrolls in the editing area, outside edit mode.
  // Read once in the task after the next frame, whatever the number of scroll events before it:
  // the frame has laid the page out by then, so reading the heights forces no layout of its own.
  let lastProgress = -1
  const readProgress = makeAfterNextFrame((el: HTMLElement) => {
    const tab = tabs.activeTab
    if (!el.isConnected || !tab || isPreviewKind(tab.kind) || editor.mode === 'edit') return
    const room = el.scrollHeight - el.clientHeight
    if (room <= 0) return
    const progress = Math.min(1, Math.max(0, el.scrollTop / room))
    if (Math.abs(progress - lastProgress) < READING_STEP) return
    lastProgress = progress
    pet.notifyReading(progress)
  })
  const onScroll = (event: Event) => {
    const el = event.target
    if (editor.mode === 'edit' || !(el instanceof HTMLElement) || !el.closest('[data-tv-region="editing"]')) return
    readProgress(el)
  }
  watch(
    () => tabs.activeId,
    () => {
      readProgress.cancel()
      lastProgress = -1
    },
  )
  onMounted(() => document.addEventListener('scroll', onScroll, { capture: true, passive: true }))
  onBeforeUnmount(() => {
    document.removeEventListener('scroll', onScroll, { capture: true })
    readProgress.cancel()
  })
}
