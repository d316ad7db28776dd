// Hooks into parts of the page that other stores provide: the workspace tree, the session
// snapshot and the Word import. Each stays a no-op until its store installs itself here.
import type { DocumentTab } from '@/stores/tabs'

export interface WorkbenchSeams {
  // Expands the file tree down to `path` and selects it.
  expandTreeTo(path: string): void
  // Opens a folder as the workspace; null while there is no workspace store.
  openWorkspace: ((path: string) => Promise<void>) | null
  // Scrolls the engine of a restored tab to its caret line.
  scrollRestoredTab(tab: DocumentTab): void
  // Selects the active tab's file in the tree.
  revealActiveInTree(): void
  // True while the Word import dialog takes drops itself.
  isWordImportOpen(): boolean
}

const defaults = (): WorkbenchSeams => ({
  expandTreeTo: () => {},
  openWorkspace: null,
  scrollRestoredTab: () => {},
  revealActiveInTree: () => {},
  isWordImportOpen: () => false,
})

export const seams: WorkbenchSeams = defaults()

export function installSeams(part: Partial<WorkbenchSeams>): void {
  Object.assign(seams, part)
}

// Back to the no-op hooks (tests).
export function resetSeams(): void {
  Object.assign(seams, defaults())
}
