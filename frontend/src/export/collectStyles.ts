// The page's own style sheets as one text, with the files they reference inlined as data URLs,
// so that a page rendered outside the application looks as it does here.
import { bytesToBase64 } from '@/lib/base64'

const URL_REF = /url\(\s*(["']?)([^"')]*)\1\s*\)/g

async function asDataUrl(target: string, base: string): Promise<string | null> {
  try {
    const res = await fetch(new URL(target, base).href)
    if (!res.ok) return null
    const type = res.headers.get('content-type') || 'application/octet-stream'
    return `data:${type};base64,${bytesToBase64(new Uint8Array(await res.arrayBuffer()))}`
  } catch {
    return null
  }
}

// Each distinct reference is fetched once, resolved against the sheet's own address (a linked
// sheet's fonts sit beside it); every occurrence of it is replaced.
export async function inlineCssUrls(css: string, base: string = document.baseURI): Promise<string> {
  const key = `${base}\n${css}`
  const known = inlinedSheets.get(key)
  if (known) return known
  const made = inlineCssUrlsOnce(css, base)
  inlinedSheets.set(key, made.then((got) => got.text))
  if (inlinedSheets.size > SHEET_CACHE) inlinedSheets.delete(inlinedSheets.keys().next().value!)
  // A sheet with a reference that could not be had is tried again by the next export.
  const got = await made
  if (!got.complete) inlinedSheets.delete(key)
  return got.text
}

// The page's sheets change only with the theme and the settings: every export after the first
// reuses what was inlined for the same text (the fonts alone are megabytes of Base64).
const SHEET_CACHE = 64
const inlinedSheets = new Map<string, Promise<string>>()

async function inlineCssUrlsOnce(css: string, base: string): Promise<{ text: string; complete: boolean }> {
  const refs = new Map<string, string>()
  for (const m of css.matchAll(URL_REF)) {
    const target = m[2].trim()
    if (!target || /^data:/i.test(target) || target.startsWith('#')) continue
    refs.set(m[0], target)
  }
  const inlined = new Map<string, string>()
  await Promise.all(
    [...refs].map(async ([ref, target]) => {
      const data = await asDataUrl(target, base)
      if (data) inlined.set(ref, `url(${data})`)
    }),
  )
  const text = inlined.size === 0 ? css : css.replace(URL_REF, (ref) => inlined.get(ref) ?? ref)
  return { text, complete: inlined.size === refs.size }
}

// A linked sheet of the page's own build does not change while the page runs: its text is
// fetched once.
const linkedSheets = new Map<string, Promise<string | null>>()

function linkedSheetText(href: string): Promise<string | null> {
  let sheet = linkedSheets.get(href)
  if (!sheet) {
    sheet = fetch(href).then((res) => (res.ok ? res.text() : null))
    linkedSheets.set(href, sheet)
    sheet.then((got) => got === null && linkedSheets.delete(href), () => linkedSheets.delete(href))
  }
  return sheet
}

// The style elements' texts in document order, then the linked sheets'.
export async function collectStyles(): Promise<string> {
  const own = [...document.querySelectorAll('style')]
    .map((el) => el.textContent ?? '')
    .filter((t) => t.trim())
    .map((t) => inlineCssUrls(t))
  const linked = [...document.querySelectorAll<HTMLLinkElement>('link[rel~="stylesheet"]')].map(async (el) => {
    try {
      const href = new URL(el.getAttribute('href') ?? '', document.baseURI).href
      const css = await linkedSheetText(href)
      return css === null ? null : await inlineCssUrls(css, href)
    } catch {
      return null
    }
  })
  const texts = await Promise.all([...own, ...linked])
  // The text goes inside a style element: it must not be able to close it.
  return texts
    .filter((t): t is string => t !== null)
    .join('\n')
    .replace(/<\/style/gi, '<\\/style')
}
