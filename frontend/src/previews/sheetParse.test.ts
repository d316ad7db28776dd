import { describe, expect, it } from 'vitest'
import { OfficeArchiveError } from '@/lib/officeArchive'
import { bombXlsx, entityXlsx, hostileXlsxFiles, workbook } from '@/testing/sheetFixtures'
import { parseWorkbook } from './sheetParse'
import { cellText, type SheetTable } from './sheetTable'

const grid = (t: SheetTable) => Array.from({ length: t.rows }, (_, r) => Array.from({ length: t.cols }, (_, c) => cellText(t, r, c)))
const ROWS = [['Name', 'Qty'], ['pear', 2]]

describe('parseWorkbook', () => {
  it.each(['xlsx', 'biff8', 'csv'] as const)('reads a %s workbook', async (bookType) => {
    const [table] = await parseWorkbook(workbook({ Fruit: ROWS }, bookType))
    expect(grid(table)).toEqual([['Name', 'Qty'], ['pear', '2']])
  })

  it.each([
    ['a part inflating to over 100 times the file', bombXlsx, 'too-large'],
    ['a sheet declaring nested entities', entityXlsx, 'doctype'],
    ...hostileXlsxFiles(),
  ])('refuses a zipped workbook with %s before the package reads it', async (_name, make, reason) => {
    const error = await parseWorkbook(await make()).catch((e: unknown) => e)
    expect(error).toBeInstanceOf(OfficeArchiveError)
    expect((error as OfficeArchiveError).reason).toBe(reason)
  })
})
