// Builds and packs a described Word document off the page's thread: for a long document this is
// seconds of work that would otherwise freeze the window.
import { packDocument, type DocumentModel } from './docxParts'

self.onmessage = async (e: MessageEvent<DocumentModel>) => {
  try {
    self.postMessage({ ok: true, blob: await packDocument(e.data) })
  } catch (err) {
    self.postMessage({ ok: false, message: err instanceof Error ? err.message : String(err) })
  }
}
