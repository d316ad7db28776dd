// Previous and next file of the same kind in the active file's folder (arrow keys, preview
// frames): the host lists the siblings in natural order, the page keeps the last list and steps
// through it with wrap-around, reusing the active tab. Also keeps the tree showing the active file.
import { nextTick } from 'vue'
import { activeEngine } from '@/engineApi/activeEngine'
import { useI18n } from '@/i18n'
import { lastSegment } from '@/lib/paths'
import { readFile, toIpcError } from '@/native'
import { useDiskStateStore } from '@/stores/diskState'
import { useSettingsStore } from '@/stores/settings'
import { useSiblingNavStore } from '@/stores/siblingNav'
import { type DocumentTab, fieldsOfRead, isPreviewKind, useTabsStore } from '@/stores/tabs'
import { useToastsStore } from '@/stores/toasts'
import { revealInTree } from './workspaceActions'

// Every preview kind steps, and these kinds of text.
const STEPPABLE_TEXT_KINDS: ReadonlySet<string> = new Set(['md', 'qd', 'html', 'svg', 'code', 'text'])

export function canStepSibling(): boolean {
  const tab = useTabsStore().activeTab
  if (!tab?.path || !useSettingsStore().settings.siblingNav) return false
  return isPreviewKind(tab.kind) || STEPPABLE_TEXT_KINDS.has(tab.kind)
}

// The active file's row in the workspace tree: expanded to, selected and scrolled into view.
export function revealActiveInTree(): void {
  revealInTree(useTabsStore().activeTab?.path)
}

// The sibling `step` places away, or null when there is nowhere to go.
async function targetOf(tab: DocumentTab, path: string, step: -1 | 1): Promise<string | null> {
  const nav = useSiblingNavStore()
  let list = await nav.siblingsOf(path, tab.kind, false)
  let index = list.indexOf(path)
  // A stale list (the file was renamed or added since) is fetched again once.
  if (index < 0) {
    list = await nav.siblingsOf(path, tab.kind, true)
    index = list.indexOf(path)
  }
  if (index < 0 || list.length < 2) return null
  const target = list[(index + step + list.length) % list.length]
  return target === path ? null : target
}

async function step(tab: DocumentTab, path: string, stepBy: -1 | 1): Promise<void> {
  const tabs = useTabsStore()
  const target = await targetOf(tab, path, stepBy)
  if (!target) return
  const open = tabs.tabs.find((t) => t.path === target && t.id !== tab.id)
  if (open) {
    tabs.activate(open.id)
    return
  }
  if (isPreviewKind(tab.kind)) {
    tabs.updateTab(tab.id, { path: target, title: lastSegment(target) })
    revealActiveInTree()
    return
  }
  if (tab.isDirty) {
    const { t } = useI18n()
    useToastsStore().showToast(t('workbench.toast.siblingDirty'), 'info')
    return
  }
  const read = await readFile(target)
  // The user went elsewhere while the file was read: the answer is dropped.
  if (tabs.activeId !== tab.id || tab.path !== path) return
  tabs.updateTab(tab.id, {
    ...fieldsOfRead(read),
    path: target,
    title: lastSegment(target),
    isDirty: false,
    cursorLine: 1,
  })
  useDiskStateStore().remember(tab.id, read)
  await nextTick()
  activeEngine()?.scrollToTop()
  revealActiveInTree()
}

export async function stepSibling(stepBy: -1 | 1): Promise<void> {
  const nav = useSiblingNavStore()
  const tab = useTabsStore().activeTab
  if (!tab?.path || nav.busy || !canStepSibling()) return
  nav.busy = true
  try {
    await step(tab, tab.path, stepBy)
  } catch (error) {
    useToastsStore().showToast(toIpcError(error).message, 'error')
  } finally {
    nav.busy = false
  }
}
