// The page's own style sheets as one text, with the files they reference inlined as data URLs,
// so that a page rendered outside the application looks as it does here.
import { bytesToBase64 } from '@/lib/base64'
import { usedStylesOf } from './usedStyles'

const URL_REF = /url\(\s*(["']?)([^"')]*)\1\s*\)/g

// Each address is fetched once (the page's fonts do not change while it runs); one that could not
// be had is tried again by the next export.
const dataUrls = new Map<string, Promise<string | null>>()

function asDataUrl(target: string, base: string): Promise<string | null> {
  let href: string
  try {
    href = new URL(target, base).href
  } catch {
    return Promise.resolve(null)
  }
  let made = dataUrls.get(href)
  if (!made) {
    made = fetchDataUrl(href)
    dataUrls.set(href, made)
    made.then((got) => got === null && dataUrls.delete(href))
  }
  return made
}

async function fetchDataUrl(href: string): Promise<string | null> {
  try {
    const res = await fetch(href)
    if (!res.ok) return null
    const type = res.headers.get('content-type') || 'application/octet-stream'
    return `data:${type};base64,${bytesToBase64(new Uint8Array(await res.arrayBuffer()))}`
  } catch {
    return null
  }
}

// Every reference of the text resolved against the sheet's own address (a linked sheet's fonts
// sit beside it) and replaced by its data URL.
async function inlineCssUrls(css: string, base: string = document.baseURI): Promise<string> {
  const refs = new Map<string, string>()
  for (const m of css.matchAll(URL_REF)) {
    const target = m[2].trim()
    if (!target || /^data:/i.test(target) || target.startsWith('#')) continue
    refs.set(m[0], target)
  }
  if (refs.size === 0) return css
  const inlined = new Map<string, string>()
  await Promise.all(
    [...refs].map(async ([ref, target]) => {
      const data = await asDataUrl(target, base)
      if (data) inlined.set(ref, `url(${data})`)
    }),
  )
  return inlined.size === 0 ? css : css.replace(URL_REF, (ref) => inlined.get(ref) ?? ref)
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

// The page's sheets with the address each resolves its references against: the style elements'
// texts in document order, then the linked sheets'.
async function pageSheets(): Promise<Array<{ css: string; base: string }>> {
  const own = [...document.querySelectorAll('style')]
    .map((el) => el.textContent ?? '')
    .filter((t) => t.trim())
    .map((css) => ({ css, base: document.baseURI }))
  const linked = await Promise.all(
    [...document.querySelectorAll<HTMLLinkElement>('link[rel~="stylesheet"]')].map(async (el) => {
      try {
        const href = new URL(el.getAttribute('href') ?? '', document.baseURI).href
        const css = await linkedSheetText(href)
        return css === null ? null : { css, base: href }
      } catch {
        return null
      }
    }),
  )
  return [...own, ...linked.filter((s): s is { css: string; base: string } => s !== null)]
}

// The page's styles as one text with their references inlined; given the exported document,
// only the rules and fonts it uses (and of those, with `only`, the rules of matching selectors).
export async function collectStyles(usedBy?: Document, only?: RegExp): Promise<string> {
  const sheets = await pageSheets()
  const texts = usedBy ? usedStylesOf(sheets.map((s) => s.css), usedBy, only) : sheets.map((s) => s.css)
  const inlined = await Promise.all(texts.map((css, i) => inlineCssUrls(css, sheets[i].base)))
  // The text goes inside a style element: it must not be able to close it.
  return inlined
    .filter((t) => t.trim())
    .join('\n')
    .replace(/<\/style/gi, '<\\/style')
}
