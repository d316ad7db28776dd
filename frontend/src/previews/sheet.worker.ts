// Reads a workbook off the page's thread: the bytes come in, every sheet's table goes back (its
// text and offsets moved, not copied). Rows past what the pane shows are not parsed.
import { parseWorkbook } from './sheetParse'

const scope = self as unknown as {
  onmessage: ((e: MessageEvent<Uint8Array>) => void) | null
  postMessage(message: unknown, transfer?: Transferable[]): void
}

scope.onmessage = (e) => {
  try {
    const tables = parseWorkbook(e.data)
    scope.postMessage({ ok: true, tables }, tables.flatMap((t) => [t.ends.buffer, t.widths.buffer]))
  } catch (err) {
    scope.postMessage({ ok: false, message: err instanceof Error ? err.message : String(err) })
  }
}
