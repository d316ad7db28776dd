// A workbook read into the tables the spreadsheet pane draws (run in the parsing worker). The pane
// shows at most `rows` rows and `cols` columns of a sheet (fewer rows when the cells would pass
// `cells`); rows beyond are not even parsed. The sheet's own size is kept so that the pane can say
// what it leaves out. A zipped workbook passes the office archive guard before the package reads it.
import { read, utils, type CellObject, type WorkSheet } from '@e965/xlsx'
import { checkOfficeArchive } from '@/lib/officeArchive'
import type { SheetTable } from './sheetTable'

export interface SheetLimits {
  rows: number
  cols: number
  cells: number
}
export const SHEET_LIMITS: SheetLimits = { rows: 100_000, cols: 200, cells: 2_000_000 }
// The widest a column is made, in character cells; longer texts are cut with an ellipsis.
const MAX_COLUMN_CHARS = 60
const MIN_COLUMN_CHARS = 4

// East Asian wide and full-width characters take two character cells.
const WIDE = /[\u1100-\u115f\u2e80-\ua4cf\uac00-\ud7a3\uf900-\ufaff\ufe30-\ufe4f\uff00-\uff60\uffe0-\uffe6\u{20000}-\u{3fffd}]/u

function charCells(text: string): number {
  let n = 0
  for (const ch of text) {
    n += WIDE.test(ch) ? 2 : 1
    if (n >= MAX_COLUMN_CHARS) return MAX_COLUMN_CHARS
  }
  return n
}

// The sheet is read in dense mode: its cells are rows of arrays.
function sheetTable(name: string, sheet: WorkSheet, limits: SheetLimits): SheetTable {
  const data = (sheet['!data'] ?? []) as Array<Array<CellObject | undefined> | undefined>
  const ref = sheet['!ref']
  const range = ref ? utils.decode_range(ref) : null
  const full = utils.decode_range((sheet['!fullref'] as string | undefined) ?? ref ?? 'A1')
  const totalRows = range ? Math.max(full.e.r - range.s.r + 1, range.e.r - range.s.r + 1) : 0
  const totalCols = range ? Math.max(full.e.c - range.s.c + 1, range.e.c - range.s.c + 1) : 0
  const cols = Math.min(totalCols, limits.cols)
  const rows = range ? Math.min(range.e.r - range.s.r + 1, limits.rows, Math.floor(limits.cells / Math.max(1, cols))) : 0
  const ends = new Uint32Array(rows * cols)
  const widths = new Uint16Array(cols).fill(MIN_COLUMN_CHARS)
  const parts: string[] = []
  let end = 0
  for (let r = 0; r < rows; r++) {
    for (let c = 0; c < cols; c++) {
      const cell = data[range!.s.r + r]?.[range!.s.c + c]
      const text = cell ? utils.format_cell(cell) : ''
      if (text) {
        parts.push(text)
        end += text.length
        const w = charCells(text)
        if (w > widths[c]) widths[c] = w
      }
      ends[r * cols + c] = end
    }
  }
  return { name, rows, cols, totalRows, totalCols, text: parts.join(''), ends, widths }
}

// The package reads bytes that begin with "PK" as a zipped workbook (.xlsx, .xlsm, .xlsb, .ods);
// a binary .xls or a text file is no archive and is read as it is.
const isZipped = (bytes: Uint8Array) => bytes[0] === 0x50 && bytes[1] === 0x4b

// Refuses a hostile zipped workbook with OfficeArchiveError.
export async function parseWorkbook(bytes: Uint8Array, limits: SheetLimits = SHEET_LIMITS): Promise<SheetTable[]> {
  if (isZipped(bytes)) await checkOfficeArchive(bytes)
  const book = read(bytes, { type: 'array', dense: true, sheetRows: limits.rows })
  return book.SheetNames.map((name) => sheetTable(name, book.Sheets[name], limits))
}
