// Pictures pasted, dropped or picked in the Markdown editor: stored beside the document by the
// host, referenced by their relative path.
import { bytesToBase64 } from '@/lib/base64'
import { pictureExtension } from '@/lib/pictureExtension'
import { savePastedImage, toIpcError } from '@/native'

// A relative path that still resolves inside a Markdown link: spaces and parentheses escaped.
export function markdownLinkPath(path: string): string {
  return path.replace(/[ ()<>]/g, (c) => '%' + c.charCodeAt(0).toString(16).toUpperCase())
}

export interface StoreResult {
  paths: string[]
  failures: string[]
}

// Stores the files in order; a failure is recorded and the next file goes on.
export async function storePictures(docPath: string, files: File[]): Promise<StoreResult> {
  const paths: string[] = []
  const failures: string[] = []
  for (const file of files) {
    try {
      const bytes = new Uint8Array(await file.arrayBuffer())
      const saved = await savePastedImage(docPath, bytesToBase64(bytes), pictureExtension(file, bytes))
      paths.push(markdownLinkPath(saved.relPath))
    } catch (e) {
      failures.push(toIpcError(e).message)
    }
  }
  return { paths, failures }
}
