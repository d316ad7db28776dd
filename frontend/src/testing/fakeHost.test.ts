import { beforeEach, describe, expect, it } from 'vitest'
import { readFile, writeFileAtomic } from '@/native'
import { installFakeHost, type FakeHost } from './fakeHost'
import SAVE_CONFLICT_CASES from './saveConflictCases.json'

let host: FakeHost
beforeEach(() => {
  host = installFakeHost()
})

// The host's write_file_atomic runs the same cases (its file command tests).
describe('the fake host compares a save in place with the file as the host does', () => {
  it.each(SAVE_CONFLICT_CASES.cases)('$name', async ({ seen, onDisk, time, hash, saves }) => {
    const hourAgo = Date.now() - 3_600_000
    host.files.set('/d/doc.md', { content: seen, mtimeMs: hourAgo })
    const read = await readFile('/d/doc.md')
    host.files.set('/d/doc.md', { content: onDisk, mtimeMs: time === 'same' ? hourAgo : hourAgo + 1000 })
    const expected = { size: read.size, mtimeMs: read.mtimeMs, ...(hash ? { hash: read.hash } : {}) }
    const save = writeFileAtomic('/d/doc.md', 'saved', false, null, false, expected)
    if (saves) await expect(save).resolves.toMatchObject({ path: '/d/doc.md' })
    else await expect(save).rejects.toMatchObject({ code: 'CONFLICT' })
    expect(host.files.get('/d/doc.md')?.content).toBe(saves ? 'saved' : onDisk)
  })
})
