// Writing and removing the live preview documents of the HTML frames. A frame shown again starts
// its names from 1, so a write waits for a removal of the same name still on its way.
import { deletePreviewDoc, writePreviewDoc } from '@/native'

const removing = new Map<string, Promise<unknown>>()

export async function writePreview(name: string, html: string): Promise<string> {
  await removing.get(name)
  return writePreviewDoc(name, html)
}

export function removePreview(name: string): void {
  const done = deletePreviewDoc(name)
    .catch(() => undefined)
    .finally(() => {
      if (removing.get(name) === done) removing.delete(name)
    })
  removing.set(name, done)
}
