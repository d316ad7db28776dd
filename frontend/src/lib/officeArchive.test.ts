import { describe, expect, it } from 'vitest'
import { bombDocx, entityDocx, entityPartDocx, hostileDocxFiles, reportDocx, svgMediaDocx, understatedDocx } from '@/testing/docxFixtures.mjs'
import { checkOfficeArchive, OfficeArchiveError } from './officeArchive'

// Word files that a guard deciding by the directory's names alone let through.
const HOSTILE = await hostileDocxFiles()

const refusal = (bytes: Uint8Array) =>
  checkOfficeArchive(bytes).then(
    () => null,
    (e: unknown) => (e instanceof OfficeArchiveError ? e.reason : `other: ${String(e)}`),
  )

describe('guarded office archive', () => {
  it.each([
    ['an ordinary document with a picture', reportDocx, null],
    ['an SVG picture with a document type (no XML part)', svgMediaDocx, null],
    ['bytes that are no archive (left to the reader)', async () => new TextEncoder().encode('not a zip at all'), null],
    ['a part declaring nested entities', () => entityDocx(), 'doctype'],
    ['the same part in UTF-16', () => entityDocx('utf-16le'), 'doctype'],
    ['XML with entities in a part whose name does not say XML', () => entityPartDocx('word/main.bin'), 'doctype'],
    ['declared sizes over 100 times the file', bombDocx, 'too-large'],
    ['a part inflating past what it declares', understatedDocx, 'too-large'],
    ...HOSTILE,
  ])('%s', async (_name, make, want) => {
    expect(await refusal(await make())).toBe(want)
  })
})
