// Small workbooks for the spreadsheet tests, written with the spreadsheet package so that no
// binary file is committed.
import { utils, write, type BookType } from '@e965/xlsx'
import JSZip from 'jszip'
import { hostileArchives, type HostileArchive } from './docxFixtures.mjs'

// Workbook bytes with one sheet per entry, in the given format.
export function workbook(sheets: Record<string, unknown[][]>, bookType: BookType = 'xlsx'): Uint8Array<ArrayBuffer> {
  const book = utils.book_new()
  for (const [name, rows] of Object.entries(sheets)) utils.book_append_sheet(book, utils.aoa_to_sheet(rows), name)
  return new Uint8Array(write(book, { type: 'array', bookType }) as ArrayBuffer)
}

// A one-cell workbook with a part that inflates to far more than the file (8 MiB of spaces).
export async function bombXlsx(): Promise<Uint8Array<ArrayBuffer>> {
  const zip = await JSZip.loadAsync(workbook({ S: [['x']] }))
  zip.file('xl/padding.xml', ' '.repeat(8 * 1024 * 1024))
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' }) as Promise<Uint8Array<ArrayBuffer>>
}

// A one-cell workbook whose sheet declares nested entities (kept small: the guard must refuse
// the declaration, not survive its expansion).
export async function entityXlsx(): Promise<Uint8Array<ArrayBuffer>> {
  const zip = await JSZip.loadAsync(workbook({ S: [['x']] }))
  const part = 'xl/worksheets/sheet1.xml'
  const xml = (await zip.file(part)!.async('string')).replace(
    /^(<\?xml[^>]*\?>)?/,
    '$1<!DOCTYPE worksheet [<!ENTITY a "lol"><!ENTITY b "&a;&a;&a;"><!ENTITY c "&b;&b;&b;">]>',
  )
  zip.file(part, xml)
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' }) as Promise<Uint8Array<ArrayBuffer>>
}

// The hostile workbooks of the shared table, built from a one-cell workbook.
export function hostileXlsxFiles(): HostileArchive[] {
  return hostileArchives(workbook({ S: [['x']] }), 'xl/workbook.xml')
}
