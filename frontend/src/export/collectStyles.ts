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
  return inlined.size === 0 ? css : css.replace(URL_REF, (ref) => inlined.get(ref) ?? ref)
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
      const res = await fetch(href)
      return res.ok ? inlineCssUrls(await res.text(), href) : null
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
