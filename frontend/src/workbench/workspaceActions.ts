// The main screen's workspace actions: open and create through the application's picker, switch
// between recent workspaces, remove them all, and reopen the last one at start-up.
import { useI18n } from '@/i18n'
import { isPathInside, lastSegment, parentPath } from '@/lib/paths'
import { createWorkspace, defaultWorkspaceParent, toIpcError } from '@/native'
import { useConfirmStore } from '@/stores/confirm'
import { useFilePickerStore } from '@/stores/filePicker'
import { useSettingsStore } from '@/stores/settings'
import { useTabsStore } from '@/stores/tabs'
import { useToastsStore } from '@/stores/toasts'
import { useWorkspaceStore } from '@/stores/workspace'
import { useSidebarStore } from '@/stores/sidebar'

function toast(text: string, kind: 'info' | 'success' | 'error'): void {
  useToastsStore().showToast(text, kind)
}

// Opens the folder as the workspace and shows the sidebar; a failure is an error toast.
async function openAndShow(path: string): Promise<boolean> {
  try {
    await useWorkspaceStore().openWorkspace(path)
  } catch (error) {
    toast(toIpcError(error).message, 'error')
    return false
  }
  useSidebarStore().show()
  return true
}

export async function openWorkspaceAsk(): Promise<void> {
  const { t } = useI18n()
  const chosen = await useFilePickerStore().open({
    mode: 'open',
    title: t('workbench.folderPicker.openTitle'),
    initialPath: useWorkspaceStore().root ?? useSettingsStore().settings.lastWorkspace ?? '',
  })
  if (chosen) await openAndShow(chosen)
}

// The picker starts in the folder around the current (else the last) workspace, else where the
// host suggests new workspaces.
async function createStartFolder(): Promise<string> {
  const current = useWorkspaceStore().root ?? useSettingsStore().settings.lastWorkspace
  const around = (current && parentPath(current)) || null
  if (around) return around
  return (await defaultWorkspaceParent().catch(() => null)) ?? ''
}

export async function createWorkspaceAsk(): Promise<void> {
  const { t } = useI18n()
  const made = await useFilePickerStore().open({
    mode: 'create',
    title: t('workbench.wsCreate.title'),
    defaultName: t('workbench.wsCreate.defaultName'),
    initialPath: await createStartFolder(),
    create: async (parent, name) => {
      try {
        return await createWorkspace(parent, name)
      } catch (error) {
        toast(t('workbench.toast.wsCreateFailed', { msg: toIpcError(error).message }), 'error')
        return null
      }
    },
  })
  if (made && (await openAndShow(made))) toast(t('workbench.toast.wsCreated', { name: lastSegment(made) }), 'success')
}

export async function switchWorkspace(path: string): Promise<void> {
  const ws = useWorkspaceStore()
  const tabs = useTabsStore()
  if (path === ws.root) return
  const { t } = useI18n()
  if (tabs.dirtyCount > 0) {
    const yes = await useConfirmStore().ask({
      title: t('workbench.close.wsSwitchTitle'),
      message: t('workbench.close.wsSwitchMsg'),
      confirmText: t('workbench.close.wsSwitchConfirm'),
      cancelText: t('workbench.close.wsSwitchCancel'),
      danger: true,
    })
    if (!yes) return
  }
  tabs.closeAll()
  if (await openAndShow(path)) toast(t('workbench.toast.wsSwitched', { name: lastSegment(path) }), 'success')
}

export async function removeAllWorkspaces(): Promise<void> {
  const { t } = useI18n()
  const tabs = useTabsStore()
  const dirty = tabs.dirtyCount
  const yes = await useConfirmStore().ask({
    title: t('workbench.close.removeAllTitle'),
    message: dirty > 0 ? t('workbench.close.removeAllDirtyMsg', { n: String(dirty) }) : t('workbench.close.removeAllMsg'),
    confirmText: t('workbench.close.removeAllConfirm'),
    cancelText: t('workbench.cancel'),
    danger: true,
  })
  if (!yes) return
  tabs.closeAll()
  useWorkspaceStore().closeWorkspace()
  toast(t('workbench.toast.wsRemovedAll'), 'success')
}

// Start-up: the last workspace comes back with the sidebar still hidden; when it cannot be
// opened the setting stays for a later attempt.
export async function reopenLastWorkspace(): Promise<void> {
  const last = useSettingsStore().settings.lastWorkspace
  if (!last) return
  try {
    await useWorkspaceStore().openWorkspace(last)
  } catch {
    const { t } = useI18n()
    toast(t('workbench.toast.lastWsUnavailable'), 'info')
    return
  }
  revealInTree(useTabsStore().activeTab?.path)
}

// Opens the tree down to a file inside the workspace and selects it (the tree scrolls a new
// selection into view).
export function revealInTree(path: string | null | undefined): void {
  const ws = useWorkspaceStore()
  if (!path || !ws.root || !isPathInside(ws.root, path)) return
  ws.expandTo(path)
  ws.select(path)
}
