// One export through the File menu of the real window, as the export benchmarks time it.

// Records the longest gap between timer ticks (how long the page did not run) and every gap over
// 50 ms, clears the stage measures and marks the toasts already shown (removing them would leave
// the toast list's transition unable to show the next one).
const WATCH = `
  window.__tvBenchGap = 0
  window.__tvBenchGaps = []
  let last = performance.now()
  clearInterval(window.__tvBenchWatch)
  window.__tvBenchWatch = setInterval(() => {
    const now = performance.now()
    window.__tvBenchGap = Math.max(window.__tvBenchGap, now - last)
    if (now - last > 50) window.__tvBenchGaps.push([last, now])
    last = now
  }, 10)
  performance.clearMeasures()
  document.querySelectorAll('.tv-toasts > *').forEach((e) => { e.dataset.benchSeen = '1' })
  return true`
// The longest gap, and the page's stage measures ("tv-export:<stage>") summed by stage; under
// \`gaps\`, each gap over 50 ms with the stages it fell in (a profile, not a figure).
const STAGES = `
  clearInterval(window.__tvBenchWatch)
  const out = { frozen: window.__tvBenchGap }
  const measures = performance.getEntriesByType('measure').filter((e) => e.name.startsWith('tv-export:'))
  for (const e of measures) out[e.name.slice(10)] = (out[e.name.slice(10)] ?? 0) + e.duration
  const t0 = window.__tvBenchGaps[0]?.[0] ?? 0
  out.gaps = window.__tvBenchGaps.map(([a, b]) => {
    const within = measures.filter((e) => e.startTime < b && e.startTime + e.duration > a).map((e) => e.name.slice(10))
    return Math.round(b - a) + ' ms at ' + Math.round(a) + ' in ' + ([...new Set(within)].join('+') || '-')
  })
  return out`
// The text of the toasts shown since the export began.
const TOAST = `[...document.querySelectorAll('.tv-toasts > *')].filter((e) => !e.dataset.benchSeen).map((e) => e.textContent).join('')`

// Opens the File menu's item `label` (waiting up to `menuMs` for it and for the picker), confirms
// the picker and waits up to `toastMs` for the toast. Answers the time in ms from the confirm to
// the toast (`total`), the toast's text, the longest gap (`frozen`) and the stage measures.
// Waits first for the toasts of an earlier export to go: a toast asked for again with the same text
// (the same target) restarts the one on screen, which the wait below would take for an old one.
export async function exportThroughMenu(s, label, { menuMs, toastMs }) {
  await s.waitFor(`return document.querySelectorAll('.tv-toasts > *').length === 0`, toastMs)
  await s.click('[data-tv-action="file-menu"]')
  await s.waitFor(`return [...document.querySelectorAll('.tv-menu-item')].some((b) => b.textContent.trim() === arguments[0] && !b.disabled)`, menuMs, label)
  await s.execute(`[...document.querySelectorAll('.tv-menu-item')].find((b) => b.textContent.trim() === arguments[0]).click()`, label)
  // The picker's button is enabled once its folder is listed; a click before that does nothing.
  await s.waitFor(`return document.querySelector('[data-tv-action="picker-confirm"]')?.disabled === false`, menuMs)
  await s.execute(WATCH)
  const t0 = Date.now()
  await s.click('[data-tv-action="picker-confirm"]')
  const toast = await s.waitFor(`return /已导出|导出失败/.test(${TOAST}) && ${TOAST}`, toastMs)
  const total = Date.now() - t0
  return { total, toast, ...(await s.execute(STAGES)) }
}
