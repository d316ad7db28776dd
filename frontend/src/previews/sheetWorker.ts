// The spreadsheet pane's parse: the workbook is read in a worker of its own, so that a large
// sheet never holds up the window. The worker is started before the file's bytes are in, so that
// it loads its code while they are read; stopping it ends any read at once.
import { OfficeArchiveError, type OfficeArchiveRefusal } from '@/lib/officeArchive'
import type { SheetTable } from './sheetTable'

type Answer = { ok: true; tables: SheetTable[] } | { ok: false; message: string; refusal?: OfficeArchiveRefusal }

export interface SheetReader {
  read(bytes: Uint8Array): Promise<SheetTable[]>
  stop(): void
}

export function startSheetReader(): SheetReader {
  const worker = new Worker(new URL('./sheet.worker.ts', import.meta.url), { type: 'module' })
  let fail: ((e: Error) => void) | null = null
  return {
    read(bytes) {
      return new Promise((resolve, reject) => {
        fail = reject
        worker.onmessage = (e: MessageEvent<Answer>) => {
          worker.terminate()
          if (e.data.ok) resolve(e.data.tables)
          else reject(e.data.refusal ? new OfficeArchiveError(e.data.refusal) : new Error(e.data.message))
        }
        worker.onerror = (e) => {
          worker.terminate()
          reject(new Error(e.message || 'worker failed'))
        }
        worker.postMessage(bytes, [bytes.buffer])
      })
    },
    stop() {
      worker.terminate()
      fail?.(new DOMException('stopped', 'AbortError'))
    },
  }
}
