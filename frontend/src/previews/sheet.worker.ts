// Reads a workbook off the page's thread: the bytes come in, every sheet's table goes back (its
// text and offsets moved, not copied). Rows past what the pane shows are not parsed; a refused
// archive is answered by its reason, for the pane to word.
import { OfficeArchiveError } from '@/lib/officeArchive'
import { parseWorkbook } from './sheetParse'

const scope = self as unknown as {
  onmessage: ((e: MessageEvent<Uint8Array>) => void) | null
  postMessage(message: unknown, transfer?: Transferable[]): void
}

scope.onmessage = async (e) => {
  try {
    const tables = await parseWorkbook(e.data)
    scope.postMessage({ ok: true, tables }, tables.flatMap((t) => [t.ends.buffer, t.widths.buffer]))
  } catch (err) {
    const refusal = err instanceof OfficeArchiveError ? err.reason : undefined
    scope.postMessage({ ok: false, message: err instanceof Error ? err.message : String(err), refusal })
  }
}
