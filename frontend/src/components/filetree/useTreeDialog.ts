// The tree's create, rename and delete dialogs: which one is open, its texts, and what its
// confirmation does (a new file opens for editing; a host error stays in the dialog).
import { computed, ref } from 'vue'
import { useI18n } from '@/i18n'
import type { EntryKind, TreeNode } from '@/lib/hostTypes'
import { newFileExtension } from '@/lib/treeView'
import { hostSentence } from '@/native'
import { useTabsStore } from '@/stores/tabs'
import { useWorkspaceStore } from '@/stores/workspace'
import { openTreeFile } from '@/workbench/openFlow'

export type TreeDialog =
  | { type: 'create'; kind: EntryKind; folder: string; name: string }
  | { type: 'rename'; node: TreeNode }
  | { type: 'delete'; node: TreeNode }

export function useTreeDialog() {
  const { t } = useI18n()
  const ws = useWorkspaceStore()
  const tabs = useTabsStore()
  const isRoot = (node: TreeNode | null) => !!node && node.path === ws.root
  const dialog = ref<TreeDialog | null>(null)
  const dialogError = ref('')
  const dialogBusy = ref(false)

  function openDialog(next: TreeDialog): void {
    dialogError.value = ''
    dialog.value = next
  }
  function closeDialog(): void {
    dialog.value = null
    dialogError.value = ''
  }

  function askCreate(folder: string, kind: EntryKind): void {
    const name = kind === 'file' ? t('filetree.newFileStem') + newFileExtension(tabs.activeTab ?? null) : t('filetree.defaultDirName')
    openDialog({ type: 'create', kind, folder, name })
  }
  function askRename(node: TreeNode): void {
    if (!isRoot(node)) openDialog({ type: 'rename', node })
  }
  function askDelete(node: TreeNode): void {
    if (!isRoot(node)) openDialog({ type: 'delete', node })
  }

  const NO_DIALOG = { title: '', input: false, value: '', placeholder: '', message: '', confirm: '', danger: false }
  const dialogTexts = computed(() => {
    const d = dialog.value
    if (!d) return NO_DIALOG
    if (d.type === 'delete') {
      const message = t('filetree.deleteMsg', { name: d.node.name })
      return { ...NO_DIALOG, title: t('filetree.deleteTitle'), message, confirm: t('filetree.deleteConfirm'), danger: true }
    }
    const create = d.type === 'create'
    return {
      ...NO_DIALOG,
      title: t(create ? (d.kind === 'file' ? 'filetree.newFile' : 'filetree.newDir') : 'filetree.renameTitle'),
      input: true,
      value: create ? d.name : d.node.name,
      placeholder: t(create ? 'filetree.namePlaceholder' : 'filetree.newNamePlaceholder'),
    }
  })

  async function confirmDialog(value: string): Promise<void> {
    const d = dialog.value
    if (!d || dialogBusy.value) return
    const name = value.trim()
    if (d.type !== 'delete' && !name) return
    if (d.type === 'create' && !d.folder) return
    dialogBusy.value = true
    try {
      if (d.type === 'create') {
        const node = await ws.createEntry(d.folder, name, d.kind)
        closeDialog()
        if (d.kind === 'file') void openTreeFile(node.path, 'edit')
      } else if (d.type === 'rename') {
        await ws.renameEntry(d.node.path, name)
        closeDialog()
      } else {
        await ws.deleteEntry(d.node.path)
        closeDialog()
      }
    } catch (error) {
      dialogError.value = hostSentence(error)
    } finally {
      dialogBusy.value = false
    }
  }

  return { dialog, dialogError, dialogTexts, askCreate, askRename, askDelete, closeDialog, confirmDialog }
}
