// Packing a described Word document in a worker of its own; where the page has no workers (a
// test environment), on the page's thread. The description is sent in pieces, the page given a
// turn whenever `pace` says its slice is used up.
import { modelPieces, packDocument, type DocumentModel } from './docxParts'
import type { Pace } from './pace'

export async function packInWorker(model: DocumentModel, pace: Pace): Promise<Blob> {
  if (typeof Worker !== 'function') return packDocument(model)
  const worker = new Worker(new URL('./docxWorker.ts', import.meta.url), { type: 'module' })
  const answered = new Promise<Blob>((resolve, reject) => {
    worker.onmessage = (e: MessageEvent<{ ok: true; blob: Blob } | { ok: false; message: string }>) => {
      if (e.data.ok) resolve(e.data.blob)
      else reject(new Error(e.data.message))
    }
    worker.onerror = (e) => reject(new Error(e.message || 'docx worker failed'))
  })
  // Marked as handled: a failure while the pieces are still being sent is thrown below.
  answered.catch(() => {})
  try {
    for (const piece of modelPieces(model)) {
      if (pace.due()) await pace.pause()
      worker.postMessage(piece)
    }
    return await answered
  } finally {
    worker.terminate()
  }
}
