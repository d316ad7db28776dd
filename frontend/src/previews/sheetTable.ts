// A sheet as the spreadsheet pane draws it: every shown cell's text packed into one string with
// the end of each cell, so that a sheet of many thousand rows crosses from the parsing worker as a
// few values and the pane slices out only the rows in view.

export interface SheetTable {
  name: string
  rows: number
  cols: number
  // The sheet's size as the file declares it (at least what is shown).
  totalRows: number
  totalCols: number
  text: string
  // ends[r * cols + c] is where cell (r, c)'s text ends in `text`; it starts where the previous ends.
  ends: Uint32Array
  // Per column: its widest shown text in character cells (wide East Asian characters count two).
  widths: Uint16Array
}

export function cellText(table: SheetTable, row: number, col: number): string {
  const i = row * table.cols + col
  return table.text.slice(i === 0 ? 0 : table.ends[i - 1], table.ends[i])
}

export const isCut = (t: SheetTable) => t.rows < t.totalRows || t.cols < t.totalCols
