// The host's exports through the real bridge and the real headless browser: what lands on disk,
// and that the browser's temporary folders go away.
import assert from 'node:assert/strict'
import { readdirSync, readFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { describe, it } from 'node:test'
import { CALL, withApp, work } from './harness.mjs'

const call = (s, cmd, args) => s.execute(CALL, 'command', cmd, args)

// A byte array as the page's bridge sends a Uint8Array: Base64 beside the request text.
const BYTES_CALL = `
  const [cmd, path, base64] = arguments
  const text = JSON.stringify({ cmd, args: { path }, detached: ['data'], bytes: ['data'] })
  return window.__tvBridge.post(text, [base64]).then((reply) => JSON.parse(Array.isArray(reply) ? reply[0] : reply))
`

// The program's temporary folder is the journeys' own (e2e/run.sh sets TMPDIR), so only its folders are seen.
const renderingFolders = () => readdirSync(tmpdir()).filter((n) => /^tovrin-(pdf|shot)-/.test(n))

// Width and height of a PNG, from its IHDR chunk.
function pngSize(bytes) {
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG')
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) }
}

// A page whose script writes its height behind the marker the measuring pass looks for.
const TALL_PAGE = `<!doctype html><html><head><meta charset="utf-8"><title>x</title>
<style>html,body{margin:0} div{height:700px;background:#3a6}</style></head>
<body><div>长图 long picture</div>
<script>document.title = 'TVSHOT:' + document.body.scrollHeight</script></body></html>`

describe('exports on the host', () => {
  it('renders a PDF and a long picture with the browser and writes bytes as sent', async () => {
    const before = renderingFolders()
    await withApp([], async (s) => {
      await s.driver.request('POST', `/session/${s.id}/timeouts`, { script: 180000 })
      const dir = join(work, 'exports')

      const pdf = await call(s, 'export_pdf', { html: '<p>Grüße, 你好</p>', path: join(dir, 'report') })
      assert.deepEqual(pdf, { ok: true, value: join(dir, 'report.pdf') })
      assert.equal(readFileSync(join(dir, 'report.pdf')).subarray(0, 4).toString('latin1'), '%PDF')

      const shot = await call(s, 'export_long_image', { html: TALL_PAGE, width: 420, path: join(dir, 'tall') })
      assert.deepEqual(shot, { ok: true, value: join(dir, 'tall.png') })
      // 700 px tall: a window of 702 px at scale 2.
      assert.deepEqual(pngSize(readFileSync(join(dir, 'tall.png'))), { width: 840, height: 1404 })

      // The folder of an export is authorised afterwards: the page can read the file back.
      const meta = await call(s, 'get_file_meta', { path: join(dir, 'report.pdf') })
      assert.equal(meta.ok, true, JSON.stringify(meta))

      // The same bytes as a JSON array and as Base64 beside the text give the same file.
      const bytes = Buffer.from(Array.from({ length: 70000 }, (_, i) => (i * 7) % 256))
      const asArray = await call(s, 'export_docx', { data: [...bytes], path: join(dir, 'array') })
      assert.deepEqual(asArray, { ok: true, value: join(dir, 'array.docx') })
      const beside = await s.execute(BYTES_CALL, 'export_docx', join(dir, 'beside'), bytes.toString('base64'))
      assert.deepEqual(beside, { ok: true, value: join(dir, 'beside.docx') })
      assert.deepEqual(readFileSync(join(dir, 'array.docx')), bytes)
      assert.deepEqual(readFileSync(join(dir, 'beside.docx')), bytes)

      const refused = await call(s, 'export_png', { data: [1, 256], path: join(dir, 'bad') })
      assert.deepEqual(refused, {
        ok: false,
        error: 'invalid args `data` for command `export_png`: invalid value: integer `256`, expected u8',
      })
    })
    assert.deepEqual(renderingFolders(), before)
  })
})
