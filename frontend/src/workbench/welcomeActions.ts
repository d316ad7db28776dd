// What the main screen does with the welcome screens' requests and the mascot's.
import { activeEngine } from '@/engineApi/activeEngine'
import { usePetStore } from '@/pet/petStore'
import { useSettingsDialogStore } from '@/settings/settingsDialogStore'
import { useEditorStore } from '@/stores/editor'
import { useSearchStore } from '@/stores/search'
import { useSettingsStore } from '@/stores/settings'
import type { DeskActions } from '@/welcome/deskActions'
import { newFromTemplate } from './newFromTemplate'
import { openFileFromPicker } from './openFile'
import { newDocument, openDocument, openInMode } from './openFlow'
import { createWorkspaceAsk, openWorkspaceAsk, switchWorkspace } from './workspaceActions'

function openPetSettings(): void {
  useSettingsDialogStore().open('actions')
}

// The welcome screens' rows and buttons call these through the table the main screen provides.
export const deskActions: DeskActions = {
  openWorkspace: () => void openWorkspaceAsk(),
  createWorkspace: () => void createWorkspaceAsk(),
  switchWorkspace: (path) => void switchWorkspace(path),
  openFile: () => void openFileFromPicker(),
  newFromTemplate: (template) => {
    newFromTemplate(template)
  },
  newOfKernel: (kind) => {
    newDocument(kind === 'code' ? 'txt' : kind)
  },
  openRecent: (path) => void openDocument(path),
  previewRecent: (path) => void openInMode(path, 'read'),
  continueEditing: (path) => void openInMode(path, 'edit'),
  search: () => {
    useSearchStore().openGlobal()
  },
  openPetSettings,
}

export function toggleFocusMode(): void {
  const settings = useSettingsStore()
  settings.update({ focusMode: !settings.settings.focusMode })
}

export function backToTop(): void {
  activeEngine()?.scrollToTop()
  usePetStore().noteBackTop()
}

// The floating cat's double-click: back to the top while reading, else focus mode.
export function petPrimary(): void {
  if (useEditorStore().mode === 'read') backToTop()
  else toggleFocusMode()
}

export function petAction(action: string): void {
  if (action === 'focus') toggleFocusMode()
  else if (action === 'top') backToTop()
  else openPetSettings()
}
