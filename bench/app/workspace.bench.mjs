// Workspace figures of the real window, as medians, each against a baseline measured in the same
// run: opening a workspace of 20,000 entries through the picker until its tree is painted, split
// into the host's part (authorising and listing through the bridge) and the page's work after the
// reply (baseline: a 10-entry workspace), the host's part also against `find -printf` listing the
// same tree (and the reply's size against find's output); expanding all of a tree of 1,000 folders until painted
// (baseline: the same tree's root level), and the frame times while that expanded tree scrolls
// (baseline: a plain list of as many text lines scrolled the same way in the same window).
import { execFileSync } from 'node:child_process'
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { Driver } from '../../e2e/webdriver.mjs'

const bin = process.env.TOVRIN_BENCH_BIN
const runs = Number(process.env.TOVRIN_BENCH_RUNS ?? 7)
const dir = mkdtempSync(join(tmpdir(), 'tovrin-bench-ws-'))
// Each window starts with no settings or session of the last one: a window that reopens the last
// workspace by itself shows rows before the picker's open has replaced them, and that open then
// undoes an expand all clicked in between.
const configFolder = join(process.env.XDG_CONFIG_HOME, 'com.orvanta.tovrin')

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b)
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2
}
const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))]

// `folders` folders of `filesEach` files, spread over two levels under the root.
function makeWorkspace(name, folders, filesEach) {
  const root = join(dir, name)
  const top = Math.ceil(Math.sqrt(folders))
  let made = 0
  for (let i = 0; made < folders; i++) {
    const parent = join(root, `group-${i}`)
    mkdirSync(parent, { recursive: true })
    made++
    for (let j = 0; j < top - 1 && made < folders; j++, made++) {
      const child = join(parent, `part-${j}`)
      mkdirSync(child)
      for (let k = 0; k < filesEach; k++) writeFileSync(join(child, `note-${k}.md`), `# ${i}.${j}.${k}\n`)
    }
    for (let k = 0; k < filesEach; k++) writeFileSync(join(parent, `note-${k}.md`), `# ${i}.${k}\n`)
  }
  return root
}

// 20,000 entries: 1,000 folders of 19 files each. The baseline: two folders, eight files.
const big = makeWorkspace('big', 1000, 19)
const small = makeWorkspace('small', 2, 4)
// 999 folders and the root: the most that expand all takes.
const expandable = makeWorkspace('expand', 999, 5)

// The host's part: the same two calls the open makes (authorise, list), through the bridge,
// answer text only. Then the whole open from the picker's confirm to the first painted frame
// with tree rows; the page's part is the whole less the host's part (the page parses the reply,
// sorts, stores and renders).
const OPEN_AND_PAINT = `
  const [root] = arguments
  const call = (cmd, args) => window.__tvBridge.post(JSON.stringify({ cmd, args }))
  const h0 = performance.now()
  await call('allow_asset_dir', { dir: root })
  const reply = await call('list_workspace_tree', { root })
  const host = performance.now() - h0
  const t0 = performance.now()
  document.querySelector('[data-tv-action="picker-confirm"]').click()
  while (!document.querySelector('.tv-filetree .row')) await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)))
  const whole = performance.now() - t0
  return { host, page: whole - host, replyChars: reply.length }`

// Clicks expand all and waits for the frame after the tree holds every row (the rows in view
// exist, the others take their height).
const EXPAND_ALL = `
  const t0 = performance.now()
  document.querySelector('[data-ft-tool="expand"]').click()
  for (;;) {
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)))
    const height = document.querySelector('.tv-filetree .rows').offsetHeight
    if (height >= arguments[0] * 27) break
    if (performance.now() - t0 > 20000) throw new Error('expand all did not finish: ' + height + ' px of rows')
  }
  return { ms: performance.now() - t0 }`

// Scrolls the tree (or, for the baseline, a plain list of as many text lines laid over it) 60 px
// per frame and records the time between animation frames.
const SCROLL_FRAMES = `
  const [steps, plain] = arguments
  let tree = document.querySelector('.tv-filetree .tree')
  if (plain) {
    const r = tree.getBoundingClientRect()
    const list = document.createElement('div')
    list.style.cssText = 'position:fixed;overflow:auto;z-index:99999;background:var(--tv-panel);font-size:12.5px;' +
      'left:' + r.left + 'px;top:' + r.top + 'px;width:' + r.width + 'px;height:' + r.height + 'px'
    list.innerHTML = Array.from({ length: plain }, (_, i) => '<div style="height:27px;line-height:27px">note-' + i + '.md</div>').join('')
    document.body.appendChild(list)
    tree = list
    await new Promise((r) => requestAnimationFrame(r))
  }
  tree.scrollTop = 0
  const frames = []
  let last = await new Promise((r) => requestAnimationFrame(r))
  for (let i = 0; i < steps; i++) {
    tree.scrollTop += 60
    const now = await new Promise((r) => requestAnimationFrame(r))
    frames.push(now - last)
    last = now
  }
  return frames`

async function openThroughPicker(session, root) {
  await session.waitFor('return document.readyState === "complete" && !!window.__tvBridge', 20000)
  await session.keys('\uE009', '\uE008', 'O')
  await session.waitFor(`return !!document.querySelector('.fp-path')`, 20000)
  await session.clear('.fp-path')
  await session.type('.fp-path', root + '\uE007')
  await session.waitFor(`return document.querySelector('.fp-current')?.textContent.includes(arguments[0])`, 20000, root)
  return session.execute(OPEN_AND_PAINT, root)
}

// find listing the same tree, as a process writing its lines: its time and output size.
function findPrintf(root) {
  const t0 = performance.now()
  const out = execFileSync('find', [root, '-printf', '%s %T@ %p\\n'], { maxBuffer: 1 << 28 })
  return { ms: performance.now() - t0, bytes: out.length }
}

const env = { ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1' }
const driver = await Driver.start(env)
try {
  const open = { big: [], small: [] }
  const finds = []
  for (let i = 0; i < runs; i++) {
    for (const [key, root] of [['big', big], ['small', small]]) {
      rmSync(configFolder, { recursive: true, force: true })
      const session = await driver.session(bin, [])
      open[key].push(await openThroughPicker(session, root))
      await session.close()
    }
    finds.push(findPrintf(big))
  }
  const expand = []
  const rootLevel = []
  let frames = []
  let plainFrames = []
  for (let i = 0; i < Math.min(runs, 3); i++) {
    rmSync(configFolder, { recursive: true, force: true })
    const session = await driver.session(bin, [])
    const opened = await openThroughPicker(session, expandable)
    rootLevel.push(opened.host + opened.page)
    const r = await session.execute(EXPAND_ALL, 999 + 999 * 5)
    expand.push(r.ms)
    frames = frames.concat(await session.execute(SCROLL_FRAMES, 120, 0))
    plainFrames = plainFrames.concat(await session.execute(SCROLL_FRAMES, 120, 5994))
    await session.close()
  }
  const host = median(open.big.map((r) => r.host))
  const page = median(open.big.map((r) => r.page))
  const baseHost = median(open.small.map((r) => r.host))
  const basePage = median(open.small.map((r) => r.page))
  console.log(`tovrin workspace benchmark, medians (${runs} opens each, ${expand.length} expand-all runs)`)
  console.log(`  20,000-entry workspace, host listing   ${host.toFixed(1)} ms (${(host / baseHost).toFixed(2)} x a 10-entry one, ${baseHost.toFixed(1)} ms)`)
  const find = median(finds.map((f) => f.ms))
  const replyBytes = open.big[0].replyChars // the names are ASCII: characters are bytes
  console.log(`  20,000-entry workspace, host listing   ${(host / find).toFixed(2)} x find -printf on it (${find.toFixed(1)} ms; aim 1.2 x); reply ${(replyBytes / finds[0].bytes).toFixed(2)} x find's output (${replyBytes} / ${finds[0].bytes} bytes; aim 1.1 x)`)
  console.log(`  20,000-entry workspace, page to paint  ${page.toFixed(1)} ms (${(page / 300).toFixed(2)} x the 300 ms aim; ${(page / basePage).toFixed(2)} x a 10-entry one, ${basePage.toFixed(1)} ms)`)
  console.log(`  20,000-entry workspace, whole          ${(host + page).toFixed(1)} ms (${((host + page) / 1000).toFixed(2)} x the 1000 ms aim)`)
  console.log(`  expand all, 1,000 folders (5,994 rows) ${median(expand).toFixed(1)} ms (${(median(expand) / median(rootLevel)).toFixed(2)} x opening its root level, ${median(rootLevel).toFixed(1)} ms)`)
  console.log(
    `  scrolling the expanded tree, frames    median ${median(frames).toFixed(1)} ms, p95 ${quantile(frames, 0.95).toFixed(1)} ms, max ${Math.max(...frames).toFixed(1)} ms (${(quantile(frames, 0.95) / 16).toFixed(2)} x the 16 ms aim at p95)`,
  )
  console.log(
    `  scrolling a plain list of 5,994 lines   median ${median(plainFrames).toFixed(1)} ms, p95 ${quantile(plainFrames, 0.95).toFixed(1)} ms (the tree's p95 is ${(quantile(frames, 0.95) / quantile(plainFrames, 0.95)).toFixed(2)} x this)`,
  )
} finally {
  await driver.stop()
}
