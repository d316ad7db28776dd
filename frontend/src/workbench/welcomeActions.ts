// What the main screen does with the welcome screens' requests and the mascot's.
import { activeEngine } from '@/engineApi/activeEngine'
import { usePetStore } from '@/pet/petStore'
import { useSettingsDialogStore } from '@/settings/settingsDialogStore'
import { useEditorStore } from '@/stores/editor'
import { useSettingsStore } from '@/stores/settings'
import { newDocument, openDocument, openInMode } from './openFlow'

export function openRecent(path: string): void {
  void openDocument(path)
}

export function previewRecent(path: string): void {
  void openInMode(path, 'read')
}

export function continueEditing(path: string): void {
  void openInMode(path, 'edit')
}

export function newOfKernel(kind: 'md' | 'qd' | 'code'): void {
  newDocument(kind === 'code' ? 'txt' : kind)
}

export function openPetSettings(): void {
  useSettingsDialogStore().open('actions')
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
