// Renames a file on disk and lets the open tabs follow the new path.
import { renameEntry } from '@/native'
import { useTabsStore } from '@/stores/tabs'

export async function renameFile(path: string, newName: string): Promise<string> {
  const node = await renameEntry(path, newName)
  await useTabsStore().retabPath(path, node.path)
  return node.path
}
