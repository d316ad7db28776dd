// Packing a described Word document in a worker of its own; where the page has no workers (a
// test environment), on the page's thread.
import { packDocument, type DocumentModel } from './docxParts'

export function packInWorker(model: DocumentModel): Promise<Blob> {
  if (typeof Worker !== 'function') return packDocument(model)
  const worker = new Worker(new URL('./docxWorker.ts', import.meta.url), { type: 'module' })
  return new Promise<Blob>((resolve, reject) => {
    worker.onmessage = (e: MessageEvent<{ ok: true; blob: Blob } | { ok: false; message: string }>) => {
      if (e.data.ok) resolve(e.data.blob)
      else reject(new Error(e.data.message))
    }
    worker.onerror = (e) => reject(new Error(e.message || 'docx worker failed'))
    worker.postMessage(model)
  }).finally(() => worker.terminate())
}
