// Pictures of an export page replaced by data URLs, so that the page needs nothing from outside
// (the headless renderer cannot reach the local-file endpoint).
import { bytesToDataUrl, loadExportImage } from './docxAssets'

export interface InlinedHtml {
  html: string
  failedImages: number
}

// Every img whose source is not already data: or blob: is loaded, local-file addresses
// included; a picture that cannot be had keeps its source and is counted.
export async function inlineExportImages(html: string, dropSelector?: string): Promise<InlinedHtml> {
  const doc = new DOMParser().parseFromString(html, 'text/html')
  if (dropSelector) doc.querySelectorAll(dropSelector).forEach((el) => el.remove())
  let failedImages = 0
  await Promise.all(
    [...doc.querySelectorAll('img')].map(async (img) => {
      const src = (img.getAttribute('src') ?? '').trim()
      if (!src || /^(data|blob):/i.test(src)) return
      const pic = await loadExportImage(src)
      if (pic) img.setAttribute('src', bytesToDataUrl(pic.data, pic.type))
      else failedImages++
    }),
  )
  return { html: doc.body.innerHTML, failedImages }
}
