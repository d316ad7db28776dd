// Pictures of an export page replaced by data URLs, so that the page needs nothing from outside
// (the headless renderer cannot reach the local-file endpoint).
import { bytesToDataUrl, loadExportImage } from './docxAssets'

// Every img whose source is not already data: or blob: is loaded, local-file addresses
// included; a picture that cannot be had keeps its source and is counted. Answers the count.
export async function inlineExportImages(root: ParentNode): Promise<number> {
  let failedImages = 0
  await Promise.all(
    [...root.querySelectorAll('img')].map(async (img) => {
      const src = (img.getAttribute('src') ?? '').trim()
      if (!src || /^(data|blob):/i.test(src)) return
      const pic = await loadExportImage(src)
      if (pic) img.setAttribute('src', bytesToDataUrl(pic.data, pic.type))
      else failedImages++
    }),
  )
  return failedImages
}
