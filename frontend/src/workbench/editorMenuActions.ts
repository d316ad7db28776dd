// What the main screen does for the entries of the editor context menu.
import { useSettingsStore } from '@/stores/settings'
import { isViewMode } from '@/stores/tabs'
import type { EditorMenuAction } from '@/ui/editorMenu'
import { copyAs, copyPreviewImage } from './copyActions'
import {
  beautifyActive,
  copyAll,
  copyScope,
  formatCommand,
  pasteText,
  tableCommand,
  toggleCodeLineWrap,
  toggleFocusMode,
  toggleLineNumbers,
} from './engineCommands'
import { exportSvgPng, type PngSource } from './exportCommands'
import { setViewMode } from './modeSync'
import { togglePageFullscreen } from './pageFull'
import { useSearchStore } from '@/stores/search'

// The SVG frame on screen, for its PNG export.
export interface MenuFrames {
  svg: () => PngSource | null
}

export async function runEditorMenuAction(action: EditorMenuAction, frames?: MenuFrames): Promise<void> {
  const settings = useSettingsStore()
  switch (action.type) {
    case 'fullscreen':
      togglePageFullscreen()
      return
    case 'barMode':
      settings.update({ previewBarMode: action.value })
      return
    case 'barReset':
      settings.update({ previewBarX: 0.5, previewBarBottom: 8 })
      return
    case 'toggleFocus':
      toggleFocusMode()
      return
    case 'toggleLineNumbers':
      toggleLineNumbers()
      return
    case 'toggleWrap':
      toggleCodeLineWrap()
      return
    case 'format':
      formatCommand(action.id, true)
      return
    case 'op':
      tableCommand(action.id)
      return
    case 'copyAll':
      await copyAll()
      return
    case 'copyCode':
      await copyScope()
      return
    case 'pasteCode':
      await pasteText()
      return
    case 'copyAs':
      await copyAs(action.value)
      return
    case 'copyImage':
      await copyPreviewImage()
      return
    case 'exportPng':
      await exportSvgPng(frames?.svg() ?? null)
      return
    case 'formatMarkup':
      await beautifyActive()
      return
    case 'previewTheme':
      settings.update({ previewTheme: action.value })
      return
    case 'layout':
      settings.update({ readLayout: action.value })
      return
    case 'mode':
      if (isViewMode(action.value)) setViewMode(action.value)
      return
    case 'search':
      useSearchStore().openFind()
      return
    default:
      return
  }
}
