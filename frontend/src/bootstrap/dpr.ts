// Keeps the CSS variable --tv-dpr equal to the window's device pixel ratio, also when the
// window moves to a monitor with another ratio.
export function watchDevicePixelRatio(win: Window = window): void {
  let query: MediaQueryList | null = null
  const update = () => {
    const ratio = win.devicePixelRatio || 1
    win.document.documentElement.style.setProperty('--tv-dpr', String(ratio))
    query?.removeEventListener('change', update)
    query = win.matchMedia(`(resolution: ${ratio}dppx)`)
    query.addEventListener('change', update)
  }
  update()
}
