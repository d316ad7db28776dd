// The exports of the real window, as medians, each against a baseline measured in the same run:
// - a 10 MiB export_docx with the page's bytes form (Base64 beside the request, encoded in the
//   page as its bridge does) against a 10 MiB string round trip through the same bridge
//   (bench_echo); the target is on /dev/shm, so the figures are those of the transport; the JSON
//   array form is timed once for comparison;
// - export_pdf of a 1 MB print page against a tiny one, alternating;
// - a soak of exports through the real browser, some failing (a long picture of a page that
//   never names its height, and one PDF of a page whose script never ends, which only the
//   watchdog stops): after it, no private folder and no browser process of the exports is left.
// TOVRIN_EXPORT_SOAK sets the soak's length (default 50).
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { Driver } from '../../e2e/webdriver.mjs'
import { median } from './common.mjs'

const bin = process.env.TOVRIN_BENCH_BIN
const runs = Number(process.env.TOVRIN_BENCH_RUNS ?? 7)
const soakLength = Number(process.env.TOVRIN_EXPORT_SOAK ?? 50)
const MIB10 = 10 << 20

// One timed call of a kind: the string echo, the docx through Base64 beside the text (the page's
// encoding included), or the docx as a JSON array of numbers.
const TIMED = `
  const [kind, path] = arguments
  const bytes = window.__tvBenchBytes
  const post = async (request, strings) => {
    const reply = await window.__tvBridge.post(JSON.stringify(request), strings)
    const envelope = JSON.parse(Array.isArray(reply) ? reply[0] : reply)
    if (!envelope.ok) throw new Error(JSON.stringify(envelope.error))
    return reply
  }
  const base64 = (b) => {
    if (typeof b.toBase64 === 'function') return b.toBase64()
    let binary = ''
    for (let i = 0; i < b.length; i += 32768) binary += String.fromCharCode(...b.subarray(i, i + 32768))
    return btoa(binary)
  }
  const t0 = performance.now()
  if (kind === 'echo') {
    const reply = await post({ cmd: 'bench_echo', args: {}, detached: ['text'] }, [window.__tvBenchText])
    if (reply[1].length !== window.__tvBenchText.length) throw new Error('the echo answered another text')
  } else if (kind === 'base64') {
    await post({ cmd: 'export_docx', args: { path }, detached: ['data'], bytes: ['data'] }, [base64(bytes)])
  } else {
    await post({ cmd: 'export_docx', args: { data: Array.from(bytes), path } }, [])
  }
  return performance.now() - t0
`

const SETUP = `
  const [size] = arguments
  const bytes = new Uint8Array(size)
  let x = 2463534242
  for (let i = 0; i < size; i++) {
    x ^= x << 13; x ^= x >>> 17; x ^= x << 5
    bytes[i] = x & 255
  }
  window.__tvBenchBytes = bytes
  window.__tvBenchText = 'Markdown 段落, a line of text.\\n'.repeat(Math.ceil(size / 30)).slice(0, size)
  return typeof bytes.toBase64 === 'function'
`

// A call whose argument `html` may name one of the pages kept in the page (window.__tvBenchPages):
// a 1 MB argument is better not sent through WebDriver on every call.
const CALL = `
  const [cmd, given] = arguments
  const args = { ...given, html: window.__tvBenchPages?.[given.html] ?? given.html }
  const t0 = performance.now()
  const reply = JSON.parse(await window.__tvBridge.post(JSON.stringify({ cmd, args })))
  return { ms: performance.now() - t0, ok: reply.ok, error: reply.error }
`

// A print page of about `bytes` bytes: headings and paragraphs of mixed text.
function printPage(bytes) {
  const para = '<p>Markdown 段落：编码与回写, a paragraph of mixed text that wraps over a few lines of the page. ' +
    'Lorem ipsum dolor sit amet, consectetur adipiscing elit.</p>\n'
  let body = ''
  for (let i = 0; body.length < bytes; i++) body += (i % 20 === 0 ? `<h2>Section ${i / 20 + 1}</h2>\n` : '') + para
  return `<!doctype html><html><head><meta charset="utf-8"><style>@page{size:A4;margin:16mm} body{font:14px sans-serif}</style></head><body>${body}</body></html>`
}

const TALL_PAGE = `<!doctype html><html><head><meta charset="utf-8"><title>x</title><style>body{margin:0}</style></head>
<body><div style="height:3000px;background:linear-gradient(#fff,#39f)">long picture</div>
<script>document.title = 'TVSHOT:' + document.body.scrollHeight</script></body></html>`
const NO_HEIGHT_PAGE = '<!doctype html><html><body><p>no height here</p></body></html>'
const NEVER_ENDING_PAGE = '<!doctype html><html><body><p>busy</p><script>for (;;) {}</script></body></html>'

const renderingFolders = () => readdirSync(tmpdir()).filter((n) => /^tovrin-(pdf|shot)-/.test(n))
// Live processes started with a profile in one of the exports' private folders.
function browserProcesses() {
  const marker = `--user-data-dir=${tmpdir()}/tovrin-`
  let n = 0
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8')
      if (stat.slice(stat.lastIndexOf(')') + 2)[0] === 'Z') continue
      if (readFileSync(`/proc/${name}/cmdline`, 'utf8').includes(marker)) n++
    } catch {}
  }
  return n
}

const out = mkdtempSync('/dev/shm/tovrin-bench-export-')
const env = { ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1' }
const driver = await Driver.start(env)
try {
  const session = await driver.session(bin, [])
  await driver.request('POST', `/session/${session.id}/timeouts`, { script: 600000 })
  await session.waitFor('return document.readyState === "complete" && !!window.__tvBridge', 30000)
  const foldersBefore = renderingFolders()
  const processesBefore = browserProcesses()

  // 10 MiB: alternating echo and Base64 batches (one warm-up call each), then the JSON array form.
  const native = await session.execute(SETUP, MIB10)
  const transport = { echo: [], base64: [] }
  for (let i = 0; i <= runs; i++) {
    for (const kind of i % 2 ? ['echo', 'base64'] : ['base64', 'echo']) {
      const ms = await session.execute(TIMED, kind, join(out, 'bytes.docx'))
      if (i > 0) transport[kind].push(ms)
    }
  }
  const arrayMs = await session.execute(TIMED, 'array', join(out, 'array.docx'))
  const [echo, b64] = [median(transport.echo), median(transport.base64)]
  console.log(`tovrin export benchmark, medians of ${runs} runs`)
  console.log(
    `  export_docx 10 MiB, bytes as Base64 beside the text: ${b64.toFixed(1)} ms (${(b64 / echo).toFixed(2)} x the 10 MiB string ` +
      `round trip of ${echo.toFixed(1)} ms; aim 1.3 x; ${(b64 / 300).toFixed(2)} x the 300 ms aim; page encoder ${native ? 'native toBase64' : 'btoa'})`,
  )
  console.log(`  export_docx 10 MiB as a JSON array of numbers (one run): ${arrayMs.toFixed(0)} ms (${(arrayMs / echo).toFixed(1)} x the string round trip)`)

  // PDF: tiny and 1 MB pages, alternating after one warm-up run of each.
  await session.execute('window.__tvBenchPages = { tiny: arguments[0] }; return true', printPage(200))
  await session.execute('window.__tvBenchPages.big = arguments[0]; return true', printPage(1 << 20))
  const [tiny, big] = ['tiny', 'big']
  // A run the watchdog ended (a machine too busy to print in time) is counted, not timed.
  const pdf = { tiny: [], big: [], failed: [] }
  for (let i = 0; i <= runs; i++) {
    for (const [kind, html] of i % 2 ? [['tiny', tiny], ['big', big]] : [['big', big], ['tiny', tiny]]) {
      const r = await session.execute(CALL, 'export_pdf', { html, path: join(out, `${kind}.pdf`) })
      if (!r.ok) pdf.failed.push(`${kind} after ${(r.ms / 1000).toFixed(1)} s: ${r.error?.message}`)
      else if (i > 0) pdf[kind].push(r.ms)
    }
  }

  const [pdfTiny, pdfBig] = [median(pdf.tiny), median(pdf.big)]
  console.log(
    `  export_pdf of a 1 MB print page: ${pdfBig.toFixed(0)} ms (${(pdfBig / pdfTiny).toFixed(2)} x the tiny page's ${pdfTiny.toFixed(0)} ms; aim 5 x)` +
      `, over ${pdf.big.length} and ${pdf.tiny.length} runs`,
  )
  for (const f of pdf.failed) console.log(`    failed: ${f}`)

  // The soak: in turn a PDF, a long picture, and a long picture that fails its measuring; one PDF
  // of a page that never ends, stopped by the watchdog.
  const soak = { ok: 0, failed: 0, driver: 0, watchdog: null }
  // A call that WebDriver itself gives up on (it has happened on a machine under heavy load) is
  // counted apart; the folders and processes are counted all the same.
  const soakCall = (cmd, args) => session.execute(CALL, cmd, args).catch((e) => ({ ok: false, driver: String(e.message) }))
  for (let i = 0; i < soakLength; i++) {
    let r
    if (i === Math.floor(soakLength / 2)) {
      r = await soakCall('export_pdf', { html: NEVER_ENDING_PAGE, path: join(out, 'never.pdf') })
      soak.watchdog = r
    } else if (i % 3 === 0) r = await soakCall('export_pdf', { html: tiny, path: join(out, 'soak.pdf') })
    else if (i % 3 === 1) r = await soakCall('export_long_image', { html: TALL_PAGE, width: 600, path: join(out, 'soak.png') })
    else r = await soakCall('export_long_image', { html: NO_HEIGHT_PAGE, width: 600, path: join(out, 'soak-none.png') })
    if (r.driver) soak.driver++
    else r.ok ? soak.ok++ : soak.failed++
  }
  await session.close()
  const leftFolders = renderingFolders().filter((n) => !foldersBefore.includes(n))
  const leftProcesses = browserProcesses() - processesBefore

  const w = soak.watchdog
  console.log(
    `  soak of ${soakLength} exports: ${soak.ok} succeeded, ${soak.failed} failed, ${soak.driver} lost by WebDriver; the never-ending page ` +
      `${w ? `${w.ok ? 'succeeded' : 'failed'} after ${(w.ms / 1000).toFixed(1)} s (${JSON.stringify(w.error ?? null)})` : 'was not run'}; ` +
      `left afterwards: ${leftFolders.length} private folders, ${leftProcesses} browser processes`,
  )
} finally {
  await driver.stop()
  rmSync(out, { recursive: true, force: true })
}
