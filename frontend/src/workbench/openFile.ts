// Open file (file menu, Ctrl+O): the application's picker in file mode, starting in the active
// document's folder, else the workspace, else the last workspace; the chosen file goes through the open flow.
import { useI18n } from '@/i18n'
import { parentPath } from '@/lib/paths'
import { useFilePickerStore } from '@/stores/filePicker'
import { useSettingsStore } from '@/stores/settings'
import { useTabsStore } from '@/stores/tabs'
import { useWorkspaceStore } from '@/stores/workspace'
import { openPickedFile } from './openFlow'

export async function openFileFromPicker(): Promise<void> {
  const { t } = useI18n()
  const tab = useTabsStore().activeTab
  const path = tab?.path ?? tab?.draftPath
  const start = (path && parentPath(path)) || useWorkspaceStore().root || useSettingsStore().settings.lastWorkspace || ''
  const chosen = await useFilePickerStore().open({
    mode: 'file',
    title: t('workbench.folderPicker.openFileTitle'),
    initialPath: start,
  })
  if (chosen) await openPickedFile(chosen)
}
