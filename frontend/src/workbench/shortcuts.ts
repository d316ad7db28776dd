// The actions behind the main screen's keyboard shortcuts. Keys whose feature the page does not
// have yet get no handler and pass on unchanged.
import { useSettingsDialogStore } from '@/settings/settingsDialogStore'
import { useTabsStore } from '@/stores/tabs'
import { resetFontSize, showFontSizeToast, stepFontSize } from '@/theme/controls'
import { reloadPage, useCloseFlow } from './closeFlow'
import { beautifyActive, formatCommand } from './engineCommands'
import { installKeyListener, type KeyHandlers } from './keyListener'
import { setViewMode } from './modeSync'
import { newFromTemplate } from './newFromTemplate'
import { openFileFromPicker } from './openFile'
import { togglePageFullscreen } from './pageFull'
import { saveActive } from './saving'
import { useSearchStore } from '@/stores/search'
import { canStepSibling, stepSibling } from './siblingNav'
import { useSidebarStore } from '@/stores/sidebar'
import { createWorkspaceAsk, openWorkspaceAsk } from './workspaceActions'

export interface ShortcutTargets {
  // The tab bar's rename dialog for the active tab (F2 while the file tree takes no rename).
  renameActive(): void
  // The file tree's rename of its selected entry; false when the tree does not take it.
  renameInTree(): boolean
  // The file tree's name filter, with the sidebar shown first.
  openTreeFilter(): void
  // Page fullscreen closes the editor context menu first.
  closeEditorMenu(): void
  // The Word import dialog for a Markdown or rich-text result.
  importWord(kind: 'md' | 'qd'): void
}

export function shortcutHandlers(targets: ShortcutTargets): KeyHandlers {
  return {
    sibling: ({ step }) => void stepSibling(step),
    mode: ({ mode }) => setViewMode(mode),
    reloadPage: () => void reloadPage(),
    settings: () => useSettingsDialogStore().toggle(),
    rename: () => {
      if (!targets.renameInTree()) targets.renameActive()
    },
    toggleSidebar: () => useSidebarStore().toggle(),
    treeFilter: () => targets.openTreeFilter(),
    newWorkspace: () => void createWorkspaceAsk(),
    openWorkspace: () => void openWorkspaceAsk(),
    pageFullscreen: () => {
      targets.closeEditorMenu()
      togglePageFullscreen()
    },
    // The format gate (no tab or a preview: nothing; read mode: a toast) is formatCommand's own.
    format: ({ id }) => formatCommand(id, false),
    beautify: () => void beautifyActive(),
    save: () => void saveActive(),
    closeTab: () => {
      const id = useTabsStore().activeId
      if (id) void useCloseFlow().closeTabAsk(id)
    },
    closeAll: () => {
      const ids = useTabsStore().tabs.map((t) => t.id)
      if (ids.length > 0) void useCloseFlow().closeTabsAsk(ids)
    },
    openFile: () => void openFileFromPicker(),
    newDocument: () => void newFromTemplate(),
    importWord: ({ kind }) => targets.importWord(kind),
    find: () => void useSearchStore().openFind(),
    searchAll: () => void useSearchStore().openGlobal(),
    fontSize: ({ step }) => {
      if (step === 0) resetFontSize()
      else showFontSizeToast(stepFontSize(step))
    },
  }
}

// Returns the removal.
export function installShortcuts(targets: ShortcutTargets): () => void {
  return installKeyListener({ handlers: shortcutHandlers(targets), siblingPossible: canStepSibling })
}
