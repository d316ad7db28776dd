// What the welcome screens' rows and buttons do. The main screen provides the implementations (the
// workbench's flows, a layer above this folder); each row injects the table and calls its action.
import { inject, type InjectionKey } from 'vue'
import type { DocTemplate } from './templates'

export interface DeskActions {
  openWorkspace(): void
  createWorkspace(): void
  switchWorkspace(path: string): void
  openFile(): void
  newFromTemplate(template: DocTemplate): void
  newOfKernel(kind: 'md' | 'qd' | 'code'): void
  openRecent(path: string): void
  previewRecent(path: string): void
  continueEditing(path: string): void
  search(): void
  openPetSettings(): void
}

export const DESK_ACTIONS: InjectionKey<DeskActions> = Symbol('deskActions')

export function useDeskActions(): DeskActions {
  const actions = inject(DESK_ACTIONS, null)
  if (!actions) throw new Error('the welcome screen is shown without its actions')
  return actions
}
