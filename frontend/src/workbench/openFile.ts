// Open file (file menu, Ctrl+O): the application's picker in file mode, starting in the active
// document's folder; the chosen file goes through the open flow.
import { useI18n } from '@/i18n'
import { parentPath } from '@/lib/paths'
import { useFilePickerStore } from '@/stores/filePicker'
import { useTabsStore } from '@/stores/tabs'
import { openPickedFile } from './openFlow'

export async function openFileFromPicker(): Promise<void> {
  const { t } = useI18n()
  const path = useTabsStore().activeTab?.path
  const chosen = await useFilePickerStore().open({
    mode: 'file',
    title: t('workbench.folderPicker.openFileTitle'),
    initialPath: path ? parentPath(path) : '',
  })
  if (chosen) await openPickedFile(chosen)
}
