// Builds and packs a described Word document off the page's thread: for a long document this is
// seconds of work that would otherwise freeze the window. The description comes in pieces.
import { assembler, packDocument, type ModelPiece } from './docxParts'

const take = assembler()

self.onmessage = async (e: MessageEvent<ModelPiece>) => {
  try {
    const model = take(e.data)
    if (model) self.postMessage({ ok: true, blob: await packDocument(model) })
  } catch (err) {
    self.postMessage({ ok: false, message: err instanceof Error ? err.message : String(err) })
  }
}
