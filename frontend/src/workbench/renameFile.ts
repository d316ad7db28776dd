// Renames a file on disk and lets the open tabs and the recent files follow the new path.
import { renameEntry } from '@/native'
import { useSettingsStore } from '@/stores/settings'
import { useTabsStore } from '@/stores/tabs'

export async function renameFile(path: string, newName: string): Promise<string> {
  const node = await renameEntry(path, newName)
  await useTabsStore().retabPath(path, node.path)
  useSettingsStore().remapRecentFiles(path, node.path)
  return node.path
}
